// Telling a database's own write-ahead log from another's. Each database
// carries a random tag in its header (the user_version field, which nothing
// else here uses), written again at every open so that a log holds a copy of
// the header page with the tag from the first commit on. A log found beside
// the file at open whose last committed copy of that page has another tag (or
// another page size) belongs to another database: replaying it would put that
// database's pages into this file.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>

#include "db/connection.hpp"
#include "db/error.hpp"

namespace vorn_db {

struct LeftoverLog {
  std::filesystem::path path;
  std::uint64_t committed_frames = 0;  // frames SQLite will replay
};

// Looks at `db` and the "-wal" file beside it, before this process opens a
// connection. The database file is read through SQLite's own file layer only.
// A log that belongs to another database is an error naming both files; a log
// with committed frames is returned (an unclean stop); none otherwise.
std::expected<std::optional<LeftoverLog>, DbError> check_leftover_log(const std::filesystem::path& db);

// Gives the database its tag when it has none, and writes the header page in
// any case (see above). Runs on the writer connection.
std::expected<void, DbError> tag_database(Connection& conn);

}  // namespace vorn_db
