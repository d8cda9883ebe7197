// A database file, write-ahead log or log index reached by more than one name
// (hard links, as `cp -al` and snapshot tools make) is refused. SQLite finds a
// database's log and its index beside the name the file was opened by: one
// file opened by two names gets two logs, whose checkpoints overwrite each
// other's pages; a log shared by two database files is copied into the wrong
// one, and its shared index then tells the other that its writes are in its
// file.
#pragma once

#include <expected>
#include <filesystem>

#include "db/error.hpp"

namespace vorn_db {

// Fine when `db`, its "-wal" and its "-shm" are missing or have one name each;
// else an error naming each shared one, why, and the commands that give each
// its own file. Looks at the files by their paths only (opens no descriptor).
std::expected<void, DbError> refuse_many_names(const std::filesystem::path& db);

}  // namespace vorn_db
