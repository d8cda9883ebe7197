// Where the database file lies, and how it is created: the data directory and
// its missing ancestors 0700, the file itself 0600, never through a symbolic link.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>

#include "db/error.hpp"

namespace vorn_db {

inline constexpr const char* kDbFileName = "vorn.db";

// With a directory: that directory joined with "vorn.db". Without: the data
// directory (VORN_DATA_DIR, else the per-user default) joined with "vorn.db".
// NoDataDir when no home directory can be found. Touches nothing on disk.
std::expected<std::filesystem::path, DbError> default_db_path(
    const std::optional<std::filesystem::path>& dir = std::nullopt);

// Creates the parent directory of `file` and every missing ancestor with mode
// 0700 (existing directories are left as they are). CreateDir on failure.
std::expected<void, DbError> create_parent_dirs(const std::filesystem::path& file);

// Refuses a database whose directory another user owns or others may write,
// and a database file or journal ("-wal", "-shm", "-journal") that is a
// symbolic link, another user's, or writable by others. Changes nothing. The
// text names the path, its owner and mode, and what to do.
std::expected<void, DbError> check_db_place(const std::filesystem::path& file);

// Checks the file's place (check_db_place), narrows the file and journals of
// ours that others may read to 0600 (by path), then creates the database file
// with mode 0600 when it is missing. SQLite gives its journal files the mode
// of the database file. It never opens an existing file, so it may run while
// this process has connections to it.
std::expected<void, DbError> prepare_db_file(const std::filesystem::path& file);

}  // namespace vorn_db
