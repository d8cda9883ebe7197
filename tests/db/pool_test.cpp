// The connection pool: order of waiters, the acquire limit, work off the
// caller's thread, recycling with settings re-applied, and another process
// holding the file's lock.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <sqlite3.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "db_test_support.hpp"
#include "telemetry/subscriber.hpp"

namespace {

using namespace vorn_db;
using namespace std::chrono_literals;
using vorn_db_test::block_on;
using vorn_db_test::DbFixture;
using vorn_db_test::TempDir;
using Clock = std::chrono::steady_clock;

std::int64_t pragma(const DbPool& pool, const std::string& name) {
  auto v = block_on(pool.run([&](Connection& c) {
    return query_optional(c, "PRAGMA " + name, [](Statement&) {}, [](const Statement& s) { return s.integer_at(0); });
  }));
  // The outer check is the job's error, the inner one is whether a row came back.
  return v && *v ? **v : -1;
}

// Eight jobs each queue for a connection; job 0 holds its connection for 50 ms, so the other seven
// are waiting by then, and the recorded order 0..7 shows they were served in the order they asked.
TEST(Pool, WaitersAreServedInOrderOfArrivalOffTheCallersThread) {
  TempDir dir;
  auto pool = DbPool::create(dir.path() / "vorn.db");
  boost::asio::io_context io;
  std::mutex m;
  std::vector<int> order;
  std::atomic<bool> on_caller_thread{false};
  auto caller = std::this_thread::get_id();
  // Spawned in index order on one io_context, so the index is the arrival order the expectation
  // below relies on.
  for (int i = 0; i < 8; ++i) {
    boost::asio::co_spawn(
        io,
        [&, i]() -> boost::asio::awaitable<void> {
          co_await pool.run_job([&, i](Connection&) -> std::expected<void, DbError> {
            if (std::this_thread::get_id() == caller) on_caller_thread = true;
            if (i == 0) std::this_thread::sleep_for(50ms);  // the others queue up meanwhile
            // Jobs run on the pool's threads, not on the thread running io, so pushes to the
            // shared vector need the mutex.
            std::lock_guard lock(m);
            order.push_back(i);
            return {};
          });
        },
        boost::asio::detached);
  }
  // Returns only after all eight detached coroutines have finished, since they are the
  // io_context's only work.
  io.run();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_FALSE(on_caller_thread.load());
}

// Writes that arrive while a commit runs share the next one (one COMMIT, so
// one sync, for all of them); each caller hears its own result, and a failing
// write undoes only its own work.
TEST(Pool, WritesThatArriveDuringACommitShareTheNextOne) {
  TempDir dir;
  auto pool = DbPool::create(dir.path() / "vorn.db");
  // Static because the commit hook takes a plain function pointer, and a capturing lambda cannot
  // convert to one; returning 0 from the hook lets each commit go ahead.
  static std::atomic<int> commits{0};
  ASSERT_TRUE(block_on(pool.run_job([](Connection& c) -> std::expected<void, DbError> {
    sqlite3_commit_hook(
        c.raw(), [](void*) { ++commits; return 0; }, nullptr);
    return c.exec("CREATE TABLE t (n INTEGER)");
  })));
  // Taken after the table's own commit, so only commits made by the writes below are counted.
  const int before = commits.load();

  constexpr int kWrites = 21;
  constexpr int kFailing = 7;
  std::atomic<int> arrived{0};
  // Each slot stays empty until its coroutine resumes, so an assertion below tells a missing
  // result apart from an error.
  std::vector<std::optional<std::expected<void, DbError>>> results(kWrites);
  boost::asio::io_context io;
  for (int i = 0; i < kWrites; ++i) {
    boost::asio::co_spawn(
        io,
        [&, i]() -> boost::asio::awaitable<void> {
          DbPool::Job job = [&, i](Connection& c) -> std::expected<void, DbError> {
            // The first commit is held until every other write has queued.
            if (i == 0) {
              auto deadline = Clock::now() + 60s;
              while (arrived.load() < kWrites && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
            }
            // The failing job inserts before it fails, so the row count afterwards shows whether
            // only its work was undone.
            if (auto r = c.exec("INSERT INTO t VALUES (" + std::to_string(i) + ")"); !r) return r;
            if (i == kFailing) return std::unexpected(DbError::database("refused"));
            return {};
          };
          // Counted before the write is queued; job 0 waits for all 21, so writes 1 to 20 are
          // queued while the first commit is still open.
          ++arrived;
          results[static_cast<std::size_t>(i)] = co_await pool.run_write(std::move(job));
        },
        boost::asio::detached);
  }
  io.run();

  // Expects two commits: job 0 alone, then the other 20 together in one.
  EXPECT_EQ(commits.load() - before, 2);
  for (int i = 0; i < kWrites; ++i) {
    ASSERT_TRUE(results[static_cast<std::size_t>(i)].has_value()) << i;
    EXPECT_EQ(results[static_cast<std::size_t>(i)]->has_value(), i != kFailing) << i;
  }
  auto rows = block_on(pool.run([](Connection& c) {
    // `n = ?` is 1 only for the failing job's value 7, so the sum counts that job's rows; 0 means
    // its insert was undone.
    return query_optional(c, "SELECT COUNT(*), SUM(n = ?) FROM t",
                          [](Statement& s) { s.bind(1, std::int64_t{kFailing}); },
                          [](const Statement& s) -> std::expected<std::pair<std::int64_t, std::int64_t>, DbError> {
                            VORN_DB_TRY(count, s.integer_at(0));
                            VORN_DB_TRY(failed, s.integer_at(1));
                            return std::pair{count, failed};
                          });
  }));
  ASSERT_TRUE(rows && *rows);
  // 21 writes minus the one that failed gives 20 rows.
  EXPECT_EQ((*rows)->first, kWrites - 1);
  EXPECT_EQ((*rows)->second, 0);
}

// A write alone in its commit that fails keeps nothing it did; the writer
// goes on with the next one.
TEST(Pool, AWriteAloneInItsCommitThatFailsKeepsNothing) {
  TempDir dir;
  auto pool = DbPool::create(dir.path() / "vorn.db");
  ASSERT_TRUE(block_on(pool.run_job([](Connection& c) { return c.exec("CREATE TABLE t (n INTEGER)"); })));
  // The job inserts 1 and then fails, so if the pool kept the insert, row 1 would still be there
  // below.
  auto failed = block_on(pool.run_write([](Connection& c) -> std::expected<void, DbError> {
    if (auto r = c.exec("INSERT INTO t VALUES (1)"); !r) return r;
    return std::unexpected(DbError::database("refused"));
  }));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().to_string(), "database error: refused");
  // The writer must still take the next write after the failed one.
  ASSERT_TRUE(block_on(pool.run_write([](Connection& c) { return c.exec("INSERT INTO t VALUES (2)"); })));
  auto rows = block_on(pool.run([](Connection& c) {
    return query_optional(c, "SELECT group_concat(n) FROM t", [](Statement&) {},
                          [](const Statement& s) { return s.text_at(0); });
  }));
  ASSERT_TRUE(rows && *rows);
  // Only "2" is left, so the failed write's row 1 was rolled back.
  EXPECT_EQ(**rows, "2");
}

// Captures the pool's log lines as JSON text and checks the level and target fields of the
// slow-acquire warning.
TEST(Pool, SlowAcquireWarningPassesTheDaemonsDefaultFilter) {
  vorn_db_test::LogLines log;
  TempDir dir;
  PoolOptions options;
  // With a zero threshold, the single job below produces exactly one warning line.
  options.slow_acquire = 0ms;  // every acquire counts as slow
  auto pool = DbPool::create(dir.path() / "vorn.db", options);
  ASSERT_TRUE(block_on(pool.run_job([](Connection&) -> std::expected<void, DbError> { return {}; })));
  const auto lines = log.taken();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("\"level\":\"WARN\""), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("\"target\":\"vorn_db::pool\""), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("above the slow-acquire threshold"), std::string::npos) << lines[0];
}

// The first job holds the connection for 400 ms; the second waits for that same connection past
// the 100 ms limit and fails with the pool's timeout error.
TEST(Pool, WaitingPastTheLimitFails) {
  TempDir dir;
  PoolOptions options;
  options.acquire_timeout = 100ms;
  auto pool = DbPool::create(dir.path() / "vorn.db", options);
  boost::asio::io_context io;
  std::optional<std::expected<void, DbError>> late;
  boost::asio::co_spawn(
      io,
      [&]() -> boost::asio::awaitable<void> {
        co_await pool.run_job([](Connection&) -> std::expected<void, DbError> {
          std::this_thread::sleep_for(400ms);
          return {};
        });
      },
      boost::asio::detached);
  boost::asio::co_spawn(
      io,
      [&]() -> boost::asio::awaitable<void> {
        late = co_await pool.run_job([](Connection&) -> std::expected<void, DbError> { return {}; });
      },
      boost::asio::detached);
  io.run();
  ASSERT_TRUE(late);
  ASSERT_FALSE(*late);
  EXPECT_EQ(late->error().kind, DbErrorKind::Database);
  EXPECT_EQ(late->error().to_string(), "database error: pool timed out while waiting for an open connection");
  // The pool is usable again afterwards.
  EXPECT_TRUE(block_on(pool.run_job([](Connection&) -> std::expected<void, DbError> { return {}; })));
}

TEST(Pool, RecycledConnectionGetsItsSettingsAgain) {
  TempDir dir;
  PoolOptions options;
  options.idle_timeout = 30ms;
  auto pool = DbPool::create(dir.path() / "vorn.db", options);
  // Before the first use no connection is open: connections are opened when a job first needs one.
  EXPECT_FALSE(pool.has_open_connection());
  ASSERT_TRUE(block_on(pool.run([](Connection& c) { return c.exec("CREATE TEMP TABLE marker (x)"); })));
  EXPECT_TRUE(pool.has_open_connection());
  // 100 ms is well past the 30 ms idle timeout.
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(pool.has_open_connection());  // closed while idle, not only at the next use
  // A connection-local table is gone: this is a new connection.
  auto marker = block_on(pool.run([](Connection& c) { return c.exec("SELECT * FROM temp.marker"); }));
  EXPECT_FALSE(marker);
  EXPECT_EQ(pragma(pool, "foreign_keys"), 1);
  EXPECT_EQ(pragma(pool, "busy_timeout"), 5000);
}

// A child process that takes the file's exclusive lock, says so on a pipe, and
// keeps it for `hold`.
pid_t hold_exclusive_lock(const std::filesystem::path& file, std::chrono::milliseconds hold) {
  // The pipe lets the parent block until the child actually holds the lock, not merely until it
  // has been forked.
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    auto conn = Connection::open(file);
    // `_exit` ends the child without running the parent's atexit handlers or flushing stdio
    // buffers copied into it by fork; status 2 marks a failed open or lock.
    if (!conn || !conn->exec("BEGIN EXCLUSIVE")) ::_exit(2);
    char ok = 'x';
    (void)::write(fds[1], &ok, 1);
    std::this_thread::sleep_for(hold);
    (void)conn->exec("COMMIT");
    ::_exit(0);
  }
  ::close(fds[1]);
  char c = 0;
  // If the child exits before writing, the write end it held closes, so read returns 0 and the
  // caller gets -1.
  if (::read(fds[0], &c, 1) != 1) pid = -1;
  ::close(fds[0]);
  return pid;
}

using LockedByAnotherProcess = DbFixture;

// The child holds the lock for 2 s, less than the 5000 ms busy timeout, so the insert waits and
// then succeeds; at least 1500 ms spent shows it really waited. Exit status 0 shows the child
// reached its COMMIT.
TEST_F(LockedByAnotherProcess, ShortLockIsWaitedOut) {
  auto start = Clock::now();
  pid_t child = hold_exclusive_lock(pool().path(), 2s);
  ASSERT_GT(child, 0);
  auto r = block_on(db->insert_request("r", "a", "d"));
  auto waited = Clock::now() - start;
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_TRUE(*r);
  EXPECT_GE(waited, 1500ms);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The child holds the lock for 7 s, past the 5000 ms busy timeout, so the insert must fail
// somewhere between 4.5 s and 6.9 s, before the lock is let go.
TEST_F(LockedByAnotherProcess, LongLockFailsAfterTheBusyTimeout) {
  pid_t child = hold_exclusive_lock(pool().path(), 7s);
  ASSERT_GT(child, 0);
  auto start = Clock::now();
  auto r = block_on(db->insert_request("r", "a", "d"));
  auto waited = Clock::now() - start;
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // SIGKILL ends the child, and its file lock goes with it, which lets the insert at the end of
  // this test go through.
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, DbErrorKind::Database);
  // It says whose the lock is, and that nothing was written or paid.
  EXPECT_EQ(r.error().to_string(), "database error: database is locked (" + pool().path().string() +
                                       "): another program holds the database's write lock; nothing was written or "
                                       "paid, try again once that program lets it go");
  EXPECT_GE(waited, 4500ms);
  EXPECT_LT(waited, 6900ms);
  // Once the other process is gone the same pool works again.
  EXPECT_TRUE(block_on(db->insert_request("r", "a", "d")));
}

}  // namespace
