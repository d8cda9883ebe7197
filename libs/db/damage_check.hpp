// The full check of the database file (SQLite's quick_check: every page read
// once; no index is compared with its table). It costs time in proportion to
// the file, so it runs at open only when the last run did not stop cleanly (a
// log was left to recover), and otherwise after start, beside the work.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "db/connection.hpp"
#include "db/error.hpp"

namespace vorn_db {

// The check's first finding; none when the file is whole.
std::expected<std::optional<std::string>, DbError> damage_finding(Connection& conn, const std::filesystem::path& path);

// What the human is told of a damaged file, naming it and what to do (the
// seeds can still be taken out); `before_writes` when it was found before
// anything was written.
std::string damaged_file_text(const std::filesystem::path& path, const std::string& finding, bool before_writes);

// `error` with the database's path in its text, unless it names it already.
DbError naming_path(DbError error, const std::filesystem::path& path);

}  // namespace vorn_db
