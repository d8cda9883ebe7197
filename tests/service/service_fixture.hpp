// A service state over a fresh migrated database, and a small runtime to drive
// its coroutines from tests.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include "db/block_on.hpp"
#include "db/request_db.hpp"
#include "db/schema.hpp"
#include "service/operations.hpp"
#include "service/service_state.hpp"

#include "../support/temp_dir.hpp"

namespace vorn_service::test {

// Each test's scratch directory.
class TempDir : public vorn_test::TempDir {
 public:
  // Passes the prefix for the scratch directory's name.
  TempDir() : vorn_test::TempDir("vorn-service-test") {}
};

// Four I/O threads, as the daemon's runtime has several.
class Runtime {
 public:
  // The work guard keeps io_.run() from returning while idle, so all four threads stay up until
  // the destructor.
  Runtime() : work_(boost::asio::make_work_guard(io_)) {
    for (int i = 0; i < 4; ++i) threads_.emplace_back([this] { io_.run(); });
  }
  // stop() makes run() return even if handlers are still queued; the threads are then joined.
  ~Runtime() {
    work_.reset();
    io_.stop();
    for (auto& t : threads_) t.join();
  }
  boost::asio::io_context& io() { return io_; }

  // Blocks the calling thread until the coroutine ends; an exception thrown inside it is rethrown
  // by get().
  template <class T>
  T run(boost::asio::awaitable<T> op) {
    return boost::asio::co_spawn(io_, std::move(op), boost::asio::use_future).get();
  }
  // A separate overload for void, whose future yields no value.
  void run(boost::asio::awaitable<void> op) {
    boost::asio::co_spawn(io_, std::move(op), boost::asio::use_future).get();
  }

 private:
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  std::vector<std::thread> threads_;
};

// A short confirm poll and a no-op sleep keep retry waits from slowing the tests. The relay
// timeouts bound the cases with an unreachable service.
inline ServiceOptions fast_options() {
  ServiceOptions o;
  o.rpc_tuning.confirm_poll = std::chrono::milliseconds(20);
  o.rpc_tuning.http.connect_timeout = std::chrono::milliseconds(5000);
  o.rpc_tuning.http.total_timeout = std::chrono::milliseconds(10000);
  o.rpc_tuning.sleep = [](std::chrono::milliseconds) {};
  o.relay_connect_timeout = std::chrono::milliseconds(2000);
  o.relay_total_timeout = std::chrono::milliseconds(3000);
  return o;
}

class ServiceFixture : public ::testing::Test {
 protected:
  void SetUp() override { open(); }

  // Resets the old state first so it lets go of vorn.db before the same file in the same directory
  // is reopened and migrated. Every store shares one pool. A failed ASSERT returns early and
  // leaves handle null.
  void open(vorn_config::Config config = {}, std::optional<std::string> credential = std::nullopt,
            ServiceOptions options = fast_options()) {
    handle.reset();
    auto db = vorn_db::block_on(vorn_db::RequestDb::open(dir.path() / "vorn.db"));
    ASSERT_TRUE(db.has_value()) << db.error().to_string();
    auto migrated = vorn_db::block_on(vorn_db::run_all_migrations(db->pool()));
    ASSERT_TRUE(migrated.has_value()) << migrated.error().to_string();
    vorn_db::DbPool pool = db->pool();
    handle = std::make_shared<Shared<ServiceState>>(
        std::move(config), std::move(*db), vorn_db::WalletDb(pool), vorn_db::SlkDb(pool), vorn_db::DeviceDb(pool),
        vorn_db::ConfigDb(pool), vorn_db::TransactionDb(pool), vorn_db::AddressBookDb(pool), std::move(credential),
        vorn_codec::uuid_v4(), "test-device", (dir.path() / "vorn.sock").string(), std::move(options));
  }

  // The state without taking the lock: tests that do not race use it directly.
  ServiceState& state() { return *handle->try_write().value(); }
  // The read guard is released on return, so the reference outlives the lock; like state(), this
  // is only for tests that do not race.
  const ServiceState& cstate() {
    auto g = handle->try_read();
    return *g.value();
  }

  // The operation layer over the state, as the daemon uses it.
  Operations ops() { return Operations(cstate()); }

  template <class T>
  T run(boost::asio::awaitable<T> op) {
    return rt.run(std::move(op));
  }

  // Members are destroyed in reverse order: the state goes first while the runtime still runs, and
  // the directory outlives both.
  TempDir dir;
  Runtime rt;
  StateHandle handle;
};

}  // namespace vorn_service::test
