// Giving the connections' page caches back when the pool is quiet: once per
// use, only after the quiet time, and never on a connection a job holds.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <sqlite3.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "db_test_support.hpp"
#include "db/pool.hpp"

namespace {

using namespace vorn_db;
using namespace std::chrono_literals;
using vorn_db_test::block_on;
using vorn_db_test::TempDir;
using Clock = std::chrono::steady_clock;

constexpr int kRows = 2000;

int cache_bytes(Connection& c) {
  int now = 0, high = 0;
  EXPECT_EQ(sqlite3_db_status(c.raw(), SQLITE_DBSTATUS_CACHE_USED, &now, &high, 0), SQLITE_OK);
  return now;
}

std::expected<void, DbError> read_every_row(Connection& c) { return c.exec("SELECT sum(length(b)) FROM t"); }

// The cache of the connection a job gets, as seen by a job that loads nothing.
int writer_cache(const DbPool& pool) {
  auto v = block_on(pool.run([](Connection& c) -> std::expected<int, DbError> { return cache_bytes(c); }));
  EXPECT_TRUE(v.has_value());
  return v ? *v : -1;
}
int reader_cache(const DbPool& pool) {
  auto v = block_on(pool.read([](Connection& c) -> std::expected<int, DbError> { return cache_bytes(c); }));
  EXPECT_TRUE(v.has_value());
  return v ? *v : -1;
}

// A pool of one writer and two readers whose used connections hold a table's pages.
DbPool filled_pool(const TempDir& dir) {
  PoolOptions options;
  options.readers = 2;
  auto pool = DbPool::create(dir.path() / "vorn.db", options);
  auto made = block_on(pool.run_job([](Connection& c) {
    return c.exec("CREATE TABLE t (b BLOB); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                  std::to_string(kRows) + ") INSERT INTO t SELECT randomblob(300) FROM n");
  }));
  EXPECT_TRUE(made.has_value());
  EXPECT_TRUE(block_on(pool.run_job(read_every_row)).has_value());
  EXPECT_TRUE(block_on(pool.run_read(read_every_row)).has_value());
  return pool;
}

constexpr int kFull = 300 * kRows / 2;  // well below what a read of every row keeps

TEST(PoolMemory, QuietConnectionsGiveTheirCacheBackOnceAfterEachUse) {
  TempDir dir;
  auto pool = filled_pool(dir);
  ASSERT_GT(writer_cache(pool), kFull);
  ASSERT_GT(reader_cache(pool), kFull);

  // Just used: not quiet yet, and nothing goes.
  EXPECT_EQ(block_on(pool.release_idle_memory(1h)), 0u);
  EXPECT_GT(writer_cache(pool), kFull);
  EXPECT_GT(reader_cache(pool), kFull);

  // The writer and the one reader that was used; the unused reader has no connection.
  EXPECT_EQ(block_on(pool.release_idle_memory(0ms)), 2u);
  EXPECT_LT(writer_cache(pool), kFull / 10);
  EXPECT_LT(reader_cache(pool), kFull / 10);

  // The checks above were uses; with none since the next release, nothing is given back twice.
  EXPECT_EQ(block_on(pool.release_idle_memory(0ms)), 2u);
  EXPECT_EQ(block_on(pool.release_idle_memory(0ms)), 0u);

  // Used again: given back again, and the data is all still there.
  auto count = block_on(pool.read([](Connection& c) -> std::expected<int, DbError> {
    if (auto r = read_every_row(c); !r) return std::unexpected(r.error());
    return cache_bytes(c);
  }));
  ASSERT_TRUE(count.has_value());
  EXPECT_GT(*count, kFull);
  EXPECT_EQ(block_on(pool.release_idle_memory(0ms)), 1u);
}

// A job holds one connection until the release has finished: the pool is
// not quiet, so the release gives nothing back (and does not wait for the
// job); the job still sees its cache.
TEST(PoolMemory, AConnectionAJobHoldsIsSkippedAndKeepsItsCache) {
  for (bool hold_writer : {true, false}) {
    SCOPED_TRACE(hold_writer ? "writer held" : "reader held");
    TempDir dir;
    auto pool = filled_pool(dir);
    std::atomic<bool> holding{false}, released{false};
    std::atomic<int> cache_after = -1;
    DbPool::Job hold = [&](Connection& c) -> std::expected<void, DbError> {
      holding = true;
      auto deadline = Clock::now() + 60s;
      while (!released && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
      cache_after = cache_bytes(c);
      return {};
    };
    boost::asio::io_context io;
    boost::asio::co_spawn(
        io,
        [&]() -> boost::asio::awaitable<void> {
          if (hold_writer)
            co_await pool.run_job(hold);
          else
            co_await pool.run_read(hold);
        },
        boost::asio::detached);
    std::thread runner([&] { io.run(); });
    auto deadline = Clock::now() + 60s;
    while (!holding && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(holding.load());

    EXPECT_EQ(block_on(pool.release_idle_memory(0ms)), 0u);
    released = true;
    runner.join();
    EXPECT_GT(cache_after.load(), kFull);
    // Free again: the held one goes at the next quiet moment (the other one
    // too when the pass reached it before the busy one stopped it).
    EXPECT_GE(block_on(pool.release_idle_memory(0ms)), 1u);
    EXPECT_LT(hold_writer ? writer_cache(pool) : reader_cache(pool), kFull / 10);
  }
}

TEST(PoolMemory, AShutDownPoolReleasesNothingAndReturns) {
  TempDir dir;
  auto pool = filled_pool(dir);
  pool.shutdown();
  EXPECT_EQ(block_on(pool.release_idle_memory(0ms)), 0u);
}

}  // namespace
