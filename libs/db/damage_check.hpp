// The check at open that refuses a damaged database file before anything is
// written into it, naming the file and what to do.
#pragma once

#include <expected>
#include <filesystem>

#include "db/connection.hpp"
#include "db/error.hpp"

namespace vorn_db {

// SQLite's quick_check over the whole file (every page read once; no index
// is compared with its table). Runs on the writer connection before the
// migration.
std::expected<void, DbError> refuse_damaged_file(Connection& conn, const std::filesystem::path& path);

// `error` with the database's path in its text, unless it names it already.
DbError naming_path(DbError error, const std::filesystem::path& path);

}  // namespace vorn_db
