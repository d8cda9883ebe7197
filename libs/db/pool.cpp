#include "db/pool.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include <sqlite3.h>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include "db/contained_failure.hpp"
#include "db/db_file.hpp"
#include "db/log_owner.hpp"
#include "db/log_write_gathering.hpp"
#include "db/wakeup.hpp"
#include "db/worker_threads.hpp"
#include "telemetry/subscriber.hpp"

namespace vorn_db {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

// Under the component's own target, so the services' default filter (vorn_db=warn) lets it through.
constexpr std::string_view kLogTarget = "vorn_db::pool";
// How long the connection must have been idle before it is checked again.
constexpr auto kRestBeforeCheck = std::chrono::seconds(1);

namespace {

DbError closed_error() { return DbError::database("the database pool is shut down"); }

}  // namespace

class PoolState : public std::enable_shared_from_this<PoolState> {
 public:
  PoolState(std::filesystem::path path, PoolOptions options)
      : path_(std::move(path)),
        options_(options),
        worker_(1, std::string(kLogTarget)),
        reaper_(worker_.executor()),
        readers_(std::max<std::size_t>(options.readers, 1), std::string(kLogTarget)),
        reader_conns_(std::max<std::size_t>(options.readers, 1)),
        reader_released_use_(reader_conns_.size()) {
    for (std::size_t i = 0; i < reader_conns_.size(); ++i) free_readers_.push_back(i);
  }

  ~PoolState() { close_connections(); }

  const std::filesystem::path& path() const { return path_; }
  LogRole log_role() const { return options_.log_role; }

  asio::awaitable<std::expected<void, DbError>> run_job(DbPool::Job job);

  asio::awaitable<std::expected<void, DbError>> run_write(DbPool::Job job);

  asio::awaitable<std::expected<void, DbError>> run_read(DbPool::Job job);

  bool has_open_connection() {
    {
      std::lock_guard lock(conn_mutex_);
      if (conn_) return true;
    }
    std::lock_guard lock(read_mutex_);
    return std::any_of(reader_conns_.begin(), reader_conns_.end(), [](const auto& c) { return c.has_value(); });
  }

  void start_reaper() { schedule_reaper(); }

  asio::awaitable<std::size_t> release_idle_memory(std::chrono::milliseconds quiet);

  asio::awaitable<std::expected<void, DbError>> move_file_on();

  void shutdown();

  void refuse_writes(DbError why);

  std::optional<DbError> writes_refused() {
    std::lock_guard lock(mutex_);
    return writes_refused_;
  }

  std::size_t waiting_for_writer() {
    std::lock_guard lock(mutex_);
    return waiters_.size();
  }

 private:
  // Closes the writer on its thread, lets running jobs end, then closes the readers.
  void close_connections();

  struct Waiter {
    explicit Waiter(const asio::any_io_executor& ex) : wake(ex) {}
    Wakeup wake;           // fired under PoolState::mutex_ by whoever takes it off waiters_
    bool granted = false;  // protected by PoolState::mutex_: the writer is its holder's now
  };

  // Hands the connection to the caller: at once when free and nobody waits,
  // else after the waiters that came first, or a Database error after the limit.
  asio::awaitable<std::expected<void, DbError>> acquire();
  // Never fails: it runs as a holder lets go, in a destructor.
  void release() noexcept;
  // Gives the writer back (release()) when the holder that acquired it is done.
  struct WriterRelease {
    PoolState* self;
    ~WriterRelease() { self->release(); }
  };

  // A new connection to the file, as the options say.
  std::expected<Connection, DbError> open_connection() const;
  // On the worker thread: a usable connection, opened or recycled as needed.
  std::expected<void, DbError> ensure_connection();
  std::expected<void, DbError> execute(DbPool::Job& job);
  // On the writer's thread, after a job: the file moved on when its commit
  // left a long log, a stamp when it began a new log without one.
  void after_writer_job(Connection& conn);
  // On the writer's thread: whether the next commit must carry a stamp. It
  // may begin a new log (all of the log is in the file), or it goes into a
  // log this pool has put no stamp into yet (another process began it).
  bool needs_stamp(Connection& conn) const;
  // A stamp (or the file moved on, for the log's owner), remembering the log
  // it went into.
  std::expected<void, DbError> stamp(Connection& conn);
  void move_on(Connection& conn);
  void remember_stamped_log(Connection& conn);
  // A guest's connection, or any once writes are refused (a damaged file gets
  // nothing more), closes without SQLite's own checkpoint.
  void keep_log_at_close(Connection& conn) const;
  // Closes an open connection, on the thread that holds it.
  void close(std::optional<Connection>& conn);
  // On a reader thread: the job on a free read-only connection.
  std::expected<void, DbError> execute_read(DbPool::Job& job);
  // Puts a reader slot taken off free_readers_ back when its holder is done.
  struct ReaderSlotReturn {
    PoolState* self;
    std::size_t slot;
    ~ReaderSlotReturn() {
      std::lock_guard lock(self->read_mutex_);
      self->free_readers_.push_back(slot);
    }
  };
  // Whether an open connection is to be closed before (or instead of) its next use.
  bool worn_out(Connection& conn, Clock::time_point now, bool check_liveness) const;
  void schedule_reaper();

  // The writer at once when it is free and nobody waits for it, else false.
  bool try_acquire();
  enum class Quiet { Busy, Unchanged, Released };
  // On a reader thread: the slot's connection released as a read job would hold it.
  Quiet release_reader(std::size_t slot, std::chrono::milliseconds quiet);
  // Frees the page cache of a connection idle for `quiet` and used since its
  // last release; `released_use` remembers which use it was released after.
  static Quiet release_if_quiet(Connection& conn, Clock::time_point& released_use, std::chrono::milliseconds quiet);

  // One queued write of the group commit.
  struct PendingWrite {
    explicit PendingWrite(const asio::any_io_executor& ex) : turn(ex) {}
    DbPool::Job job;
    std::optional<std::expected<void, DbError>> result;  // set when its commit is done
    std::exception_ptr thrown;                           // or what its job or its commit threw
    bool lead = false;                                   // it runs the next commit
    Wakeup turn;  // fired under write_mutex_ once answered or made the lead, while its caller waits
  };
  using Batch = std::vector<std::shared_ptr<PendingWrite>>;
  // Queues the write, then waits until it is answered or must lead the next commit.
  asio::awaitable<void> wait_for_turn(const std::shared_ptr<PendingWrite>& write);
  // Runs every queued write in one transaction, answers them, and hands the
  // lead to the first write that arrived meanwhile.
  asio::awaitable<void> lead_commit();
  // On the worker: BEGIN IMMEDIATE, each job in a savepoint, COMMIT. A job
  // that throws is undone as one that failed; what it threw goes to its writer.
  std::vector<std::expected<void, DbError>> commit_batch(Batch& batch);
  std::expected<void, DbError> run_batched(PendingWrite& write, Connection& conn);

  std::filesystem::path path_;
  PoolOptions options_;
  WorkerThreads worker_;
  asio::steady_timer reaper_;
  bool stopping_ = false;  // worker thread only

  // Lock order: mutex_ before conn_mutex_ (the reaper holds both, so no holder
  // of the writer swaps the connection under it). write_mutex_ and read_mutex_
  // are taken alone, never with another of the pool's mutexes held.

  // Protected by mutex_: in_use_, closed_, writes_refused_, waiters_ and each
  // Waiter's granted and wake.
  std::mutex mutex_;
  bool in_use_ = false;  // the writer connection has a holder
  bool closed_ = false;  // shut down: no job starts any more
  std::optional<DbError> writes_refused_;  // why no job gets the writer any more
  // Set with writes_refused_, read where connections close (the reaper holds mutex_ then).
  std::atomic<bool> refused_{false};
  std::deque<std::shared_ptr<Waiter>> waiters_;

  // Protected by write_mutex_: writes_, committing_ and every PendingWrite
  // field but job and thrown (which only the commit's leader touches before
  // the write is answered).
  std::mutex write_mutex_;
  Batch writes_;             // arrived, not yet in a commit
  bool committing_ = false;  // a caller leads a commit now

  // Protected by conn_mutex_: whether conn_ is open (it is opened, recycled
  // and closed under it). The Connection itself is used only by the writer's
  // holder, on the worker thread, without this mutex.
  std::mutex conn_mutex_;
  std::optional<Connection> conn_;
  Clock::time_point writer_released_use_{};  // used by the writer's holder only
  bool opened_before_ = false;               // used by the writer's holder only
  std::int64_t writer_settled_changes_ = 0;  // used by the writer's holder only: rows changed when last moved on
  // Used by the writer's holder only: the salts of the log this pool last put a stamp into.
  std::optional<std::array<std::uint8_t, 8>> stamped_log_;

  WorkerThreads readers_;
  // Protected by read_mutex_: free_readers_ and whether the connections of
  // free slots are open. A taken slot's connection is its holder's alone.
  std::mutex read_mutex_;
  // One slot per reader thread, so a job always finds a free one.
  std::vector<std::optional<Connection>> reader_conns_;
  std::vector<std::size_t> free_readers_;
  std::vector<Clock::time_point> reader_released_use_;  // one per slot, used by the slot's holder only
};

asio::awaitable<std::expected<void, DbError>> PoolState::acquire() {
  {
    std::lock_guard lock(mutex_);
    if (closed_) co_return std::unexpected(closed_error());
    if (writes_refused_) co_return std::unexpected(*writes_refused_);
    if (!in_use_ && waiters_.empty()) {
      in_use_ = true;
      co_return std::expected<void, DbError>{};
    }
  }
  auto waiter = std::make_shared<Waiter>(co_await asio::this_coro::executor);
  auto enqueue = [this, &waiter] {
    std::lock_guard lock(mutex_);
    if (closed_ || writes_refused_) {
      waiter->wake.fire();
    } else if (!in_use_ && waiters_.empty()) {
      // Released meanwhile.
      in_use_ = true;
      waiter->granted = true;
      waiter->wake.fire();
    } else {
      waiters_.push_back(waiter);
    }
  };
  co_await waiter->wake.wait(Clock::now() + options_.acquire_timeout, enqueue);
  {
    std::lock_guard lock(mutex_);
    if (waiter->granted) co_return std::expected<void, DbError>{};
    std::erase(waiters_, waiter);  // the limit passed
    if (closed_) co_return std::unexpected(closed_error());
    if (writes_refused_) co_return std::unexpected(*writes_refused_);
  }
  co_return std::unexpected(DbError::database("pool timed out while waiting for an open connection"));
}

void PoolState::release() noexcept {
  std::lock_guard lock(mutex_);
  if (waiters_.empty()) {
    in_use_ = false;
    return;
  }
  // The connection passes straight to the first waiter; in_use_ stays set.
  // The waiter holds its own reference until it has taken mutex_ after us.
  Waiter& next = *waiters_.front();
  next.granted = true;
  next.wake.fire();
  waiters_.pop_front();
}

std::expected<Connection, DbError> PoolState::open_connection() const {
  if (options_.unwritable) return Connection::open_unwritable(path_, options_.unwritable_log);
  // The file may have gone since the last connection: create it 0600 again.
  if (auto r = prepare_db_file(path_); !r) return std::unexpected(r.error());
  return Connection::open(path_);
}

bool PoolState::worn_out(Connection& conn, Clock::time_point now, bool check_liveness) const {
  bool expired = now - conn.opened_at() >= options_.max_lifetime;
  bool idle_too_long = now - conn.last_used() >= options_.idle_timeout;
  // The liveness check is for a connection that sat idle; one in steady use
  // has just answered and needs no extra statement per job.
  bool rested = now - conn.last_used() >= kRestBeforeCheck;
  return expired || idle_too_long || (check_liveness && rested && !conn.ping());
}

std::expected<void, DbError> PoolState::ensure_connection() {
  auto now = Clock::now();
  std::lock_guard lock(conn_mutex_);
  if (conn_ && worn_out(*conn_, now, true)) close(conn_);
  if (conn_) return {};
  auto opened = open_connection();
  if (!opened) return std::unexpected(opened.error());
  keep_log_at_close(*opened);
  conn_.emplace(std::move(*opened));
  // Every connection may have been closed meanwhile, the last one emptying
  // the log: the next log begins with a stamp. Not at the first open, which
  // checks the file before anything is written (and stamps it then).
  if (opened_before_) (void)stamp(*conn_);
  opened_before_ = true;
  return {};
}

void PoolState::keep_log_at_close(Connection& conn) const {
  if (options_.log_role == LogRole::Guest || refused_)
    (void)sqlite3_db_config(conn.raw(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

void PoolState::close(std::optional<Connection>& conn) {
  if (conn) keep_log_at_close(*conn);
  conn.reset();
}

bool PoolState::needs_stamp(Connection& conn) const {
  const auto log = log_generation(conn);
  return !log || log->copied_whole || stamped_log_ != log->salts;
}

void PoolState::remember_stamped_log(Connection& conn) {
  if (const auto log = log_generation(conn)) stamped_log_ = log->salts;
}

std::expected<void, DbError> PoolState::stamp(Connection& conn) {
  if (auto r = stamp_state(conn); !r) return r;
  remember_stamped_log(conn);
  return {};
}

void PoolState::move_on(Connection& conn) {
  if (options_.log_role != LogRole::Owner) return;
  if (vorn_db::move_file_on(conn)) remember_stamped_log(conn);
}

void PoolState::after_writer_job(Connection& conn) {
  if (sqlite3_get_autocommit(conn.raw()) == 0) return;  // only between transactions
  // A long log goes into the file. Or a new log began (another program's
  // commit raced the stamp) without naming the state it continues.
  const bool long_log = conn.take_long_log() && options_.log_role == LogRole::Owner;
  const bool unnamed_log = take_log_begun_without_page_one();
  if (long_log)
    move_on(conn);
  else if (unnamed_log)
    (void)stamp(conn);
}

std::expected<void, DbError> PoolState::execute_read(DbPool::Job& job) {
  std::size_t slot = 0;
  {
    std::lock_guard lock(read_mutex_);
    slot = free_readers_.back();
    free_readers_.pop_back();
  }
  ReaderSlotReturn give_back{this, slot};
  // The slot is this thread's until it is given back; only the reaper and
  // has_open_connection look at it meanwhile, under read_mutex_.
  std::optional<Connection>& conn = reader_conns_[slot];
  if (conn && worn_out(*conn, Clock::now(), true)) {
    std::lock_guard lock(read_mutex_);
    close(conn);
  }
  if (!conn) {
    auto opened = open_connection();
    if (!opened) return std::unexpected(opened.error());
    keep_log_at_close(*opened);
    // A job sent here by mistake fails instead of writing beside the writer.
    // No memory map: a reader that sees another connection's commit drops its
    // map, and unmapping on every keyed request costs more than it saves.
    if (auto r = opened->exec("PRAGMA query_only = 1; PRAGMA mmap_size = 0"); !r) return r;
    std::lock_guard lock(read_mutex_);
    conn.emplace(std::move(*opened));
  }
  auto result = job(*conn);
  conn->touch();
  return result;
}

std::expected<void, DbError> PoolState::execute(DbPool::Job& job) {
  if (auto r = ensure_connection(); !r) return r;
  Connection& conn = *conn_;
  const std::int64_t changes_before = sqlite3_total_changes64(conn.raw());
  // The job runs inside a transaction of the pool's, begun with the write
  // lock: whether its commit may begin a new log is decided under that lock,
  // so no other process's checkpoint comes between the decision and the
  // commit, and the stamp goes into the job's own commit. The job's own
  // transactions are savepoints of it; its statements keep their effects
  // (each failing one undoes only itself), as they would on their own. A file
  // that cannot be written (read-only) is still read by the job, without a
  // stamp; a lock another process holds past the busy timeout fails the job.
  bool wrapped = false;
  if (sqlite3_get_autocommit(conn.raw()) != 0) {
    auto begun = conn.exec("BEGIN IMMEDIATE");
    if (!begun && begun.error().code != SQLITE_READONLY) {
      conn.touch();
      return begun;
    }
    wrapped = begun.has_value();
  }
  const bool stamped = wrapped && needs_stamp(conn) && stamp_state(conn).has_value();
  if (wrapped) reach_log_step(LogStep::WriteBegun);
  std::optional<std::expected<void, DbError>> ran;
  try {
    ran.emplace(job(conn));
  } catch (...) {
    // Memory ran out in the job: nothing of it is kept, and the connection
    // is left between transactions for the next one. (The plain C call: it
    // needs no memory of ours.)
    if (wrapped) (void)sqlite3_exec(conn.raw(), "ROLLBACK", nullptr, nullptr, nullptr);
    conn.touch();
    throw;
  }
  auto result = std::move(*ran);
  if (wrapped && sqlite3_get_autocommit(conn.raw()) == 0) {
    if (auto committed = conn.exec("COMMIT"); !committed) {
      (void)conn.exec("ROLLBACK");
      if (result) result = std::unexpected(committed.error());
    } else if (stamped) {
      remember_stamped_log(conn);
    }
  }
  if (sqlite3_get_autocommit(conn.raw()) != 0 && sqlite3_total_changes64(conn.raw()) != changes_before)
    reach_log_step(LogStep::WriteCommitted);
  after_writer_job(conn);
  conn.touch();
  return result;
}

void PoolState::schedule_reaper() {
  auto period = std::min<std::chrono::milliseconds>(options_.idle_timeout, std::chrono::seconds(60));
  reaper_.expires_after(period);
  // Runs on the worker; the destructor waits for the worker to finish (the
  // cancelled wait included) before members go, so `this` outlives every run.
  // A failure here (memory ran out) ends this round and the reaper with it, not
  // the worker: connections are still checked on each use.
  reaper_.async_wait([this](boost::system::error_code ec) {
    if (ec || stopping_) return;
    {
      std::lock_guard busy(mutex_);
      if (!in_use_) {
        std::lock_guard lock(conn_mutex_);
        if (conn_ && worn_out(*conn_, Clock::now(), false)) close(conn_);
      }
    }
    {
      // Only the connections of free slots: the others are in use right now.
      std::lock_guard lock(read_mutex_);
      for (std::size_t slot : free_readers_) {
        auto& conn = reader_conns_[slot];
        if (conn && worn_out(*conn, Clock::now(), false)) close(conn);
      }
    }
    schedule_reaper();
  });
}

asio::awaitable<std::expected<void, DbError>> PoolState::run_job(DbPool::Job job) {
  auto started = Clock::now();
  auto acquired = co_await acquire();
  if (!acquired) co_return acquired;
  WriterRelease release_guard{this};
  auto waited = Clock::now() - started;
  if (waited > options_.slow_acquire) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(waited).count();
    vorn_telemetry::warn(kLogTarget, "acquired the database connection after " + std::to_string(ms) +
                                         " ms, above the slow-acquire threshold");
  }
  auto on_worker = [this, &job] { return execute(job); };
  co_return co_await run_on(worker_, on_worker);
}

void PoolState::shutdown() {
  std::deque<std::shared_ptr<Waiter>> waiting;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    closed_ = true;
    waiting.swap(waiters_);
  }
  Batch queued;
  {
    std::lock_guard lock(write_mutex_);
    queued.swap(writes_);
  }
  // The running jobs finish and post their answers into the stopped loop,
  // which still exists; then the threads end.
  close_connections();
}

void PoolState::close_connections() {
  // The readers first, so that the writer is this process's last connection
  // and its checkpoint copies the whole log into the file and empties it.
  readers_.join();
  {
    std::lock_guard lock(read_mutex_);
    for (auto& conn : reader_conns_) close(conn);
  }
  // The writer is closed on its own thread, never on a caller's.
  asio::post(worker_.executor(), [this] {
    stopping_ = true;
    reaper_.cancel();
    bool refused = false;
    {
      std::lock_guard lock(mutex_);
      refused = writes_refused_.has_value();
    }
    std::lock_guard lock(conn_mutex_);
    if (conn_ && !refused && options_.log_role == LogRole::Owner) {
      // Another process may have the file open; its own close checkpoints then.
      if (auto done = conn_->checkpoint_truncate(); !done)
        vorn_telemetry::warn(kLogTarget, "Could not empty the write-ahead log at close: " + done.error().to_string(),
                             {{"database", path_.string()}});
    }
    close(conn_);
  });
  worker_.join();
}

void PoolState::refuse_writes(DbError why) {
  std::lock_guard lock(mutex_);
  if (closed_ || writes_refused_) return;
  writes_refused_ = std::move(why);
  refused_ = true;
  // Those already waiting hear it now rather than after 30 s.
  for (auto& w : waiters_) w->wake.fire();
  waiters_.clear();
}

bool PoolState::try_acquire() {
  std::lock_guard lock(mutex_);
  if (closed_ || writes_refused_ || in_use_ || !waiters_.empty()) return false;
  in_use_ = true;
  return true;
}

PoolState::Quiet PoolState::release_if_quiet(Connection& conn, Clock::time_point& released_use,
                                             std::chrono::milliseconds quiet) {
  if (Clock::now() - conn.last_used() < quiet) return Quiet::Busy;
  if (conn.last_used() == released_use) return Quiet::Unchanged;
  sqlite3_db_release_memory(conn.raw());
  released_use = conn.last_used();
  return Quiet::Released;
}

PoolState::Quiet PoolState::release_reader(std::size_t slot, std::chrono::milliseconds quiet) {
  {
    // This job holds one reader thread, so the other threads still find a free slot.
    std::lock_guard lock(read_mutex_);
    auto it = std::find(free_readers_.begin(), free_readers_.end(), slot);
    if (it == free_readers_.end()) return Quiet::Busy;  // in use right now
    free_readers_.erase(it);
  }
  ReaderSlotReturn give_back{this, slot};
  auto& conn = reader_conns_[slot];
  return conn ? release_if_quiet(*conn, reader_released_use_[slot], quiet) : Quiet::Unchanged;
}

asio::awaitable<std::size_t> PoolState::release_idle_memory(std::chrono::milliseconds quiet) {
  // Each connection is held as a job holds it, on its own threads. The pass
  // stops at the first one in use or used lately: the pool is not quiet.
  if (!try_acquire()) co_return 0;
  std::size_t released = 0;
  {
    WriterRelease release_guard{this};
    auto on_writer = [this, quiet] {
      std::lock_guard lock(conn_mutex_);
      if (!conn_) return Quiet::Unchanged;
      const Quiet state = release_if_quiet(*conn_, writer_released_use_, quiet);
      // A quiet spell after writes: the log goes into the file (as far
      // as no reader holds it back), so that the file alone holds what
      // was written, and a copy of it taken before no longer fits the log.
      const std::int64_t changes = sqlite3_total_changes64(conn_->raw());
      if (state == Quiet::Released && changes != writer_settled_changes_) {
        writer_settled_changes_ = changes;
        move_on(*conn_);
      }
      return state;
    };
    auto writer = co_await run_on(worker_, on_writer);
    if (writer == Quiet::Busy) co_return 0;
    if (writer == Quiet::Released) ++released;
  }
  for (std::size_t slot = 0; slot < reader_conns_.size(); ++slot) {
    {
      std::lock_guard lock(mutex_);
      if (closed_) co_return 0;
    }
    auto on_reader = [this, slot, quiet] { return release_reader(slot, quiet); };
    auto reader = co_await run_on(readers_, on_reader);
    if (reader == Quiet::Busy) co_return 0;
    if (reader == Quiet::Released) ++released;
  }
  co_return released;
}

asio::awaitable<std::expected<void, DbError>> PoolState::move_file_on() {
  auto acquired = co_await acquire();
  if (!acquired) co_return acquired;
  WriterRelease release_guard{this};
  // Outside any transaction: the checkpoint cannot run inside one.
  auto on_writer = [this]() -> std::expected<void, DbError> {
    if (auto r = ensure_connection(); !r) return r;
    if (auto r = vorn_db::move_file_on(*conn_); !r) return r;
    remember_stamped_log(*conn_);
    conn_->touch();
    return {};
  };
  co_return co_await run_on(worker_, on_writer);
}

asio::awaitable<std::expected<void, DbError>> PoolState::run_read(DbPool::Job job) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) co_return std::unexpected(closed_error());
  }
  auto on_reader = [this, &job] { return execute_read(job); };
  co_return co_await run_on(readers_, on_reader);
}

asio::awaitable<void> PoolState::wait_for_turn(const std::shared_ptr<PendingWrite>& write) {
  auto queue = [this, &write] {
    std::lock_guard lock(write_mutex_);
    writes_.push_back(write);
    if (!committing_) {
      // The last commit ended meanwhile: this write leads the next.
      committing_ = true;
      write->lead = true;
      write->turn.fire();
    }
  };
  co_await write->turn.wait(Wakeup::Clock::time_point::max(), queue);
}

std::expected<void, DbError> PoolState::run_batched(PendingWrite& write, Connection& conn) {
  try {
    return write.job(conn);
  } catch (...) {
    write.thrown = std::current_exception();
    return std::unexpected(DbError::database("the write failed"));
  }
}

std::vector<std::expected<void, DbError>> PoolState::commit_batch(Batch& batch) {
  std::vector<std::expected<void, DbError>> results(batch.size());
  auto fail_all = [&](const DbError& e) {
    for (auto& r : results) r = std::unexpected(e);
  };
  if (auto r = ensure_connection(); !r) {
    fail_all(r.error());
    return results;
  }
  Connection& conn = *conn_;
  if (auto r = conn.exec("BEGIN IMMEDIATE"); !r) {
    fail_all(r.error());
    return results;
  }
  // This commit may begin a new log (checked under the write lock, so no
  // other commit comes between): it carries the stamp itself.
  const bool stamped = needs_stamp(conn);
  if (stamped) {
    if (auto r = stamp_state(conn); !r) {
      (void)conn.exec("ROLLBACK");
      fail_all(r.error());
      conn.touch();
      return results;
    }
  }
  reach_log_step(LogStep::WriteBegun);
  try {
    // A write alone in its commit needs no savepoint: if it fails, the whole
    // transaction is rolled back.
    const bool alone = batch.size() == 1;
    for (std::size_t i = 0; i < batch.size(); ++i) {
      if (alone) {
        results[i] = run_batched(*batch[i], conn);
        if (!results[i]) {
          (void)conn.exec("ROLLBACK");
          conn.touch();
          return results;
        }
      } else {
        if (auto r = conn.exec("SAVEPOINT vorn_write"); !r) {
          results[i] = std::unexpected(r.error());
          continue;
        }
        results[i] = run_batched(*batch[i], conn);
        if (results[i]) {
          if (auto r = conn.exec("RELEASE vorn_write"); !r) results[i] = std::unexpected(r.error());
        }
        if (!results[i]) (void)conn.exec("ROLLBACK TO vorn_write; RELEASE vorn_write");
      }
      if (sqlite3_get_autocommit(conn.raw()) != 0) {
        // SQLite ended the whole transaction (disk full, I/O error): nothing in
        // it was kept, and the writes after it are not run.
        DbError lost = results[i] ? DbError::database("the transaction was rolled back") : results[i].error();
        fail_all(lost);
        conn.touch();
        return results;
      }
    }
    if (auto r = conn.exec("COMMIT"); !r) {
      (void)conn.exec("ROLLBACK");
      fail_all(r.error());
    } else {
      if (stamped) remember_stamped_log(conn);
      reach_log_step(LogStep::WriteCommitted);
    }
  } catch (...) {
    // Memory ran out between the jobs: nothing of the batch is kept. (The
    // plain C call: it needs no memory of ours.)
    (void)sqlite3_exec(conn.raw(), "ROLLBACK", nullptr, nullptr, nullptr);
    conn.touch();
    throw;
  }
  // Housekeeping after the commit: when memory runs out it is skipped, and the commit stands.
  try {
    after_writer_job(conn);
  } catch (const std::exception& e) {
    log_contained_failure(kLogTarget, "Could not tend the database file after a commit", e);
  }
  conn.touch();
  return results;
}

asio::awaitable<void> PoolState::lead_commit() {
  Batch batch;
  {
    std::lock_guard lock(write_mutex_);
    batch.swap(writes_);
  }
  // Whatever happens here, every write of the batch is answered and the lead
  // handed on: a failure (memory ran out) fails this batch's writes only.
  std::vector<std::expected<void, DbError>> results;
  std::exception_ptr failed;
  try {
    if (auto acquired = co_await acquire(); !acquired) {
      results.assign(batch.size(), std::unexpected(acquired.error()));
    } else {
      WriterRelease release_guard{this};
      auto on_writer = [this, &batch] { return commit_batch(batch); };
      results = co_await run_on(worker_, on_writer);
    }
  } catch (...) {
    failed = std::current_exception();
  }
  std::lock_guard lock(write_mutex_);
  for (std::size_t i = 0; i < batch.size(); ++i) {
    auto& write = *batch[i];
    if (failed) write.thrown = failed;
    if (!write.thrown) write.result = std::move(results[i]);
    write.turn.fire();
  }
  if (writes_.empty()) {
    committing_ = false;
  } else {
    auto& next = *writes_.front();
    next.lead = true;
    next.turn.fire();
  }
}

asio::awaitable<std::expected<void, DbError>> PoolState::run_write(DbPool::Job job) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) co_return std::unexpected(closed_error());
  }
  auto write = std::make_shared<PendingWrite>(co_await asio::this_coro::executor);
  write->job = std::move(job);
  bool lead = false;
  {
    std::lock_guard lock(write_mutex_);
    if (!committing_) {
      writes_.push_back(write);
      committing_ = true;
      lead = true;
    }
  }
  if (!lead) {
    co_await wait_for_turn(write);
    std::lock_guard lock(write_mutex_);
    lead = !write->result && !write->thrown;
  }
  if (lead) co_await lead_commit();
  std::lock_guard lock(write_mutex_);
  if (write->thrown) std::rethrow_exception(write->thrown);
  co_return std::move(*write->result);
}

DbPool DbPool::create(std::filesystem::path path, PoolOptions options) {
  auto state = std::make_shared<PoolState>(std::move(path), options);
  state->start_reaper();
  return DbPool(std::move(state));
}

const std::filesystem::path& DbPool::path() const { return state_->path(); }

LogRole DbPool::log_role() const { return state_->log_role(); }

std::optional<DbError> DbPool::writes_refused() const { return state_->writes_refused(); }

asio::awaitable<std::expected<void, DbError>> DbPool::run_job(Job job) const {
  // Keep the pool alive for the whole call, whatever happens to the caller's copy.
  auto state = state_;
  co_return co_await state->run_job(std::move(job));
}

asio::awaitable<std::expected<void, DbError>> DbPool::run_write(Job job) const {
  auto state = state_;
  co_return co_await state->run_write(std::move(job));
}

asio::awaitable<std::expected<void, DbError>> DbPool::run_read(Job job) const {
  auto state = state_;
  co_return co_await state->run_read(std::move(job));
}

asio::awaitable<std::size_t> DbPool::release_idle_memory(std::chrono::milliseconds quiet) const {
  auto state = state_;
  co_return co_await state->release_idle_memory(quiet);
}

asio::awaitable<std::expected<void, DbError>> DbPool::move_file_on() const {
  auto state = state_;
  co_return co_await state->move_file_on();
}

bool DbPool::has_open_connection() const { return state_->has_open_connection(); }

void DbPool::shutdown() const { state_->shutdown(); }

void DbPool::refuse_writes(DbError why) const { state_->refuse_writes(std::move(why)); }

std::size_t DbPool::waiting_for_writer() const { return state_->waiting_for_writer(); }

}  // namespace vorn_db
