// A database file reached by more than one name (hard links, as `cp -al` and
// snapshot tools make) is refused. SQLite finds a database's write-ahead log
// and the index of it beside the name the file was opened by: two processes
// opening one file by two names keep two logs over it, and their checkpoints
// overwrite each other's pages.
#pragma once

#include <expected>
#include <filesystem>

#include "db/error.hpp"

namespace vorn_db {

// Fine when `db` is missing or has one name; else an error that says why and
// what to do. Looks at the file by its path only (opens no descriptor of it).
std::expected<void, DbError> refuse_many_names(const std::filesystem::path& db);

}  // namespace vorn_db
