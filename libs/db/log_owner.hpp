// A write-ahead log is replayed only onto the database state it was written on.
//
// Each state of the file carries a stamp in page 1's header: a random number
// in the user_version field and, in the application_id field, the stamp of the
// state it continues. Only the daemon copies the log into the file (at open,
// when the log is long, when the writer is quiet after writes): a new stamp
// goes first, so that the file moves on to a state no copy taken before has,
// and another one right after, so that the new log begins with it. Any other
// vorn process only writes into the log. Every vorn writer puts a stamp into
// its first commit of a log it has not stamped yet (a log that may begin anew
// with that commit, after another program's checkpoint, or one another
// process began), in the same transaction, decided while that transaction
// holds the write lock, so that no write of ours lands in a log without the
// lineage below. A log found beside the file at open is replayed when the
// file holds a state the log passes through: page 1 as it was when the log
// began (the state the log's first copy of page 1 continues, or carries when
// that copy is another write than a stamp of its own), or byte for byte one
// of the log's copies of it, as any checkpoint leaves it (a whole one, or one
// a reader held back, which copies only the pages whose last copy lies inside
// the reader's view). What other programs write into the log (short of a stamp
// of their own, a commit of page 1 alone) never makes it refused. A copy of
// vorn.db put back from a backup, or the file of another database, holds none
// of these and is refused with the log, before SQLite replays it. A log with no copy of page 1 holds no write of ours; it is
// refused only when the index beside it describes another log, and replayed
// otherwise.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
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
// A log not written on the file's state is an error naming both files and
// what to do; a log with committed frames is returned (an unclean stop); none
// otherwise, and none when this process has the file open already.
std::expected<std::optional<LeftoverLog>, DbError> check_leftover_log(const std::filesystem::path& db);

// A log generation as the log index shows it now: its salts (new with every
// log begun anew) and whether all of it is copied into the file already (the
// next commit may then begin a new log). Read through the mapping SQLite keeps
// for `conn`, so no descriptor of the index is opened or closed; none when
// the connection has no index mapped.
struct LogGeneration {
  std::array<std::uint8_t, 8> salts{};
  bool copied_whole = false;
};
std::optional<LogGeneration> log_generation(Connection& conn);

// Writes a new stamp continuing the current one, in a transaction of its own
// (a savepoint inside an open one). Runs on the writer connection.
std::expected<void, DbError> stamp_state(Connection& conn);

// Moves the file on to a state no copy taken before has: a stamp, a
// checkpoint that copies what it can into the file without waiting, and a
// second stamp that then begins the new log. At open, when the log is long,
// and when the writer is quiet after writes.
std::expected<void, DbError> move_file_on(Connection& conn);

// Points on the log's path at which a stop leaves the files in a state of
// their own: a stamp's commit, a checkpoint, a write's commit; and the moment
// a write holds the lock with its stamp decided, before its work runs (where
// another process may try to copy the log). Tests stop the writer at each as
// a crash would (the observer copies the files there).
enum class LogStep : std::uint8_t { StampCommitted, Checkpointed, WriteBegun, WriteCommitted };
// For tests: `observer` is called at each step, on the writer's thread; an
// empty one stops the calls.
void observe_log_steps(std::function<void(LogStep)> observer);
void reach_log_step(LogStep step);

}  // namespace vorn_db
