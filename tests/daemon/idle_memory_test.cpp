// The daemon's quiet-time memory release: after database work and a quiet
// spell the allocator is trimmed once, on a blocking worker (never an I/O
// thread), and again only after new work.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "../support/temp_dir.hpp"
#include "../support/wait_until.hpp"
#include "daemon/idle_memory.hpp"
#include "db/block_on.hpp"

namespace dadur {
namespace {

using namespace std::chrono_literals;

using vorn_test::wait_until;

TEST(IdleMemoryTest, TrimsOnceAfterEachQuietSpellOnABlockingWorker) {
  vorn_test::TempDir dir("vorn-idle-memory-test");
  auto pool = vorn_db::DbPool::create(dir.path() / "vorn.db");
  auto use = [&] {
    auto r = vorn_db::block_on(pool.run_job([](vorn_db::Connection& c) { return c.exec("SELECT 1"); }));
    ASSERT_TRUE(r.has_value());
  };
  use();

  auto blocking = std::make_shared<vorn_service::BlockingPool>(2);
  std::atomic<int> trims{0};
  std::mutex mu;
  std::thread::id io_thread;            // protected by mu
  std::vector<std::thread::id> trimmed_on;  // protected by mu
  boost::asio::io_context io;
  IdleMemoryOptions options;
  options.check_every = 5ms;
  options.quiet = 20ms;
  boost::asio::co_spawn(io,
                        release_memory_when_quiet(pool, blocking, options,
                                                  [&] {
                                                    std::lock_guard lock(mu);
                                                    trimmed_on.push_back(std::this_thread::get_id());
                                                    ++trims;
                                                  }),
                        boost::asio::detached);
  auto guard = boost::asio::make_work_guard(io);
  std::thread runner([&] {
    {
      std::lock_guard lock(mu);
      io_thread = std::this_thread::get_id();
    }
    io.run();
  });

  ASSERT_TRUE(wait_until([&] { return trims.load() >= 1; }));
  // Quiet without new work: the pool has nothing new to give back, so no
  // further trim; new work brings the next one.
  use();
  ASSERT_TRUE(wait_until([&] { return trims.load() >= 2; }));
  io.stop();
  runner.join();
  blocking->finish();
  pool.shutdown();
  std::lock_guard lock(mu);
  EXPECT_EQ(trims.load(), 2);
  for (auto id : trimmed_on) EXPECT_NE(id, io_thread);
}

}  // namespace
}  // namespace dadur
