// The asynchronous pool of one SQLite writer connection and a few read-only
// ones. Callers wait for the writer in order of arrival, at most 30 s; the work
// itself runs on the pool's own worker thread, never on the caller's I/O
// thread. Reads that need no writer (read) run on their own threads, each with
// its own connection: the write-ahead log lets them go on while a commit syncs.
// A connection is closed after 600 s idle or 1800 s of life and reopened with
// the same settings on the next use; an idle connection is checked before it
// is handed out. Writes on the hot path share commits (run_write).
//
// DbPool is a cheap handle: copies share one pool and its connection.
//
// Calling a store from a coroutine with g++ 12: build brace-initialised
// records and capturing lambdas as named values before the co_await; the
// compiler destroys such temporaries twice when the coroutine suspends.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "db/connection.hpp"
#include "db/error.hpp"

namespace vorn_db {

// Who copies the write-ahead log into the file and begins it anew. One process
// per file does: the daemon (Owner). Every other vorn process (Guest) only
// writes into the log, also when it closes, so that each new log begins with
// the stamp of the state it continues (see log_owner.hpp).
enum class LogRole : std::uint8_t { Owner, Guest };

struct PoolOptions {
  std::chrono::milliseconds acquire_timeout{std::chrono::seconds(30)};
  std::chrono::milliseconds idle_timeout{std::chrono::seconds(600)};
  std::chrono::milliseconds max_lifetime{std::chrono::seconds(1800)};
  std::chrono::milliseconds slow_acquire{std::chrono::seconds(2)};
  // Read-only connections, each used by one reader thread at a time.
  std::size_t readers = 4;
  LogRole log_role = LogRole::Owner;
  // The file is opened for reading only, as it is (Connection::open_unwritable):
  // its directory or the file cannot be written.
  bool unwritable = false;
  // With `unwritable`: a log beside the file holds writes not yet in it, which
  // are read through it (Connection::open_unwritable).
  bool unwritable_log = false;
};

class PoolState;

class DbPool {
 public:
  using Job = std::function<std::expected<void, DbError>(Connection&)>;

  // Makes the pool; no connection is opened until the first job.
  static DbPool create(std::filesystem::path path, PoolOptions options = {});

  const std::filesystem::path& path() const;
  LogRole log_role() const;
  // Whether writes are refused (refuse_writes) and why.
  std::optional<DbError> writes_refused() const;

  // Waits for the connection (FIFO, bounded), then runs `job` on the worker,
  // inside a transaction that holds the write lock from its start (the job's
  // own transactions are savepoints of it; a file that cannot be locked for
  // writing is still read).
  boost::asio::awaitable<std::expected<void, DbError>> run_job(Job job) const;

  // The same for a job with a result: F is callable as
  // std::expected<T, DbError>(Connection&).
  template <class F>
  auto run(F job) const -> boost::asio::awaitable<std::invoke_result_t<F&, Connection&>> {
    using Result = std::invoke_result_t<F&, Connection&>;
    std::optional<Result> out;
    // A named Job: g++ 12 may destroy closure temporaries inside a co_await twice.
    Job wrapped = [&out, &job](Connection& conn) -> std::expected<void, DbError> {
      out.emplace(job(conn));
      return {};
    };
    auto done = co_await run_job(std::move(wrapped));
    if (!done) co_return Result(std::unexpect, std::move(done.error()));
    co_return std::move(*out);
  }

  // A job that only reads, on a read-only connection of its own: it sees every
  // commit that ended before it started, and never waits for the writer.
  boost::asio::awaitable<std::expected<void, DbError>> run_read(Job job) const;

  // The same for a read with a result, as run() is for run_job().
  template <class F>
  auto read(F job) const -> boost::asio::awaitable<std::invoke_result_t<F&, Connection&>> {
    using Result = std::invoke_result_t<F&, Connection&>;
    std::optional<Result> out;
    Job wrapped = [&out, &job](Connection& conn) -> std::expected<void, DbError> {
      out.emplace(job(conn));
      return {};
    };
    auto done = co_await run_read(std::move(wrapped));
    if (!done) co_return Result(std::unexpect, std::move(done.error()));
    co_return std::move(*out);
  }

  // A write that shares its commit: the writes that arrive while a commit is
  // running run together in the next transaction, each in its own savepoint
  // (a failing job undoes only its own work), and each caller hears only after
  // the COMMIT that made its work durable. One fdatasync then serves them all.
  boost::asio::awaitable<std::expected<void, DbError>> run_write(Job job) const;

  // The same for a write with a result, as run() is for run_job().
  template <class F>
  auto write(F job) const -> boost::asio::awaitable<std::invoke_result_t<F&, Connection&>> {
    using Result = std::invoke_result_t<F&, Connection&>;
    std::optional<Result> out;
    // The job's own failure rolls its savepoint back; its value is kept.
    Job wrapped = [&out, &job](Connection& conn) -> std::expected<void, DbError> {
      out.emplace(job(conn));
      if (!*out) return std::unexpected(out->error());
      return {};
    };
    auto done = co_await run_write(std::move(wrapped));
    if (!done) co_return Result(std::unexpect, std::move(done.error()));
    co_return std::move(*out);
  }

  // Ends the pool's work for an event loop that is about to go, after its
  // threads have stopped and before it is destroyed: callers still waiting for
  // the writer are dropped unanswered (their handlers belong to that loop),
  // jobs already handed to the pool's threads finish, and every later job fails
  // at once. Copies of the pool see the same.
  void shutdown() const;

  // From now on every job that needs the writer (run_job, run_write) fails at
  // once with `why`, those waiting for it included; reads go on. For a file
  // found damaged after start. Copies of the pool see the same.
  void refuse_writes(DbError why) const;

  // For a daemon gone quiet: when no connection is in use or was used within
  // `quiet`, gives back the page cache of each one used since its last
  // release. Each connection is held as a job holds it, on the pool's threads.
  // How many connections gave theirs back; 0 when the pool is not quiet.
  boost::asio::awaitable<std::size_t> release_idle_memory(std::chrono::milliseconds quiet) const;

  // The log's owner at open: the file moved on to a state no copy taken
  // before has (see log_owner.hpp), on the writer, outside any transaction.
  boost::asio::awaitable<std::expected<void, DbError>> move_file_on() const;

  // For tests and diagnostics: whether any connection is open right now.
  bool has_open_connection() const;
  // For tests and diagnostics: how many callers wait for the writer connection.
  std::size_t waiting_for_writer() const;

 private:
  explicit DbPool(std::shared_ptr<PoolState> state) : state_(std::move(state)) {}
  std::shared_ptr<PoolState> state_;
};

}  // namespace vorn_db
