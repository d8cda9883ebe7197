// Memory that runs out on a worker thread (the database pool's writer and
// readers, the blocking pool) ends only the job it happens in: the caller gets
// its answer, the worker goes on, and the daemon answers the human.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <thread>

#include "daemon_fixture.hpp"
#include "db/block_on.hpp"
#include "service/blocking.hpp"
#include "service/blocking_pool.hpp"

namespace worker_failure_test {

// The one thread whose every allocation fails, until the test clears it: a
// job sets it to its own worker thread.
std::atomic<std::thread::id> starved_thread{};

bool starved() noexcept { return starved_thread.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

}  // namespace worker_failure_test

// Every allocation of this test executable passes here: C++'s (operator new)
// and Asio's (aligned_alloc, for its operations and executor bookkeeping).
void* operator new(std::size_t size) {
  if (!worker_failure_test::starved()) {
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  }
  throw std::bad_alloc();
}

extern "C" void* __libc_memalign(std::size_t alignment, std::size_t size);

extern "C" void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
  return worker_failure_test::starved() ? nullptr : __libc_memalign(alignment, size);
}

namespace dadur::test {
namespace worker_failure_test {

using ::worker_failure_test::starved_thread;
using vorn_db::Connection;
using vorn_db::DbError;

// From here on, nothing more can be allocated on the calling thread.
void starve_this_thread() { starved_thread.store(std::this_thread::get_id()); }

// Ends the starvation once the job's caller has its answer.
struct Fed {
  ~Fed() { starved_thread.store(std::thread::id()); }
};

std::expected<void, DbError> starve(Connection&) {
  starve_this_thread();
  return {};
}

std::expected<void, DbError> starve_then_allocate(Connection&) {
  starve_this_thread();
  std::string grows(64, 'x');
  grows.append(std::string(4096, 'y'));
  return {};
}

struct PoolCase {
  const char* name;
  // The job's answer as the caller sees it: run on the pool, with `job`.
  std::function<std::expected<void, DbError>(vorn_db::DbPool&, vorn_db::DbPool::Job)> call;
  vorn_db::DbPool::Job job;
  bool answered_ok;  // the job itself ran to its end
};

std::vector<PoolCase> pool_cases() {
  auto on_writer = [](vorn_db::DbPool& pool, vorn_db::DbPool::Job job) { return vorn_db::block_on(pool.run(job)); };
  auto on_reader = [](vorn_db::DbPool& pool, vorn_db::DbPool::Job job) { return vorn_db::block_on(pool.read(job)); };
  auto in_commit = [](vorn_db::DbPool& pool, vorn_db::DbPool::Job job) { return vorn_db::block_on(pool.write(job)); };
  return {
      {"writer, after its job", on_writer, starve, true},
      {"reader, after its job", on_reader, starve, true},
      {"shared commit, after its job", in_commit, starve, true},
      {"writer, inside its job", on_writer, starve_then_allocate, false},
      {"reader, inside its job", on_reader, starve_then_allocate, false},
      {"shared commit, inside its job", in_commit, starve_then_allocate, false},
  };
}

class WorkerFailureTest : public DaemonFixture {};

TEST_F(WorkerFailureTest, MemoryThatRunsOutOnADatabaseWorkerEndsOnlyItsJob) {
  auto pool = db_pool();
  for (const auto& c : pool_cases()) {
    SCOPED_TRACE(c.name);
    std::expected<void, DbError> answer;
    bool threw = false;
    {
      Fed fed;
      try {
        answer = c.call(pool, c.job);
      } catch (const std::bad_alloc&) {
        threw = true;
      }
    }
    // A job that ran to its end is answered as it ended; one that ran out of
    // memory is answered with that failure.
    EXPECT_EQ(answer.has_value() && !threw, c.answered_ok);
    // The same workers serve the next job, and the daemon its human.
    auto after = [](Connection& conn) { return conn.exec("SELECT 1"); };
    EXPECT_TRUE(c.call(pool, after).has_value());
    EXPECT_EQ(command(Action{Action::DaemonStatus{}}).status, zere_zover::DaemonResponseStatus::Ok);
  }
}

TEST(WorkerFailure, MemoryThatRunsOutOnABlockingWorkerEndsOnlyItsJob) {
  vorn_service::BlockingPool pool(2, {});
  for (bool allocates_after : {false, true}) {
    SCOPED_TRACE(allocates_after ? "inside its job" : "after its job");
    auto job = [allocates_after] {
      starve_this_thread();
      if (allocates_after) return std::string(4096, 'x').size();
      return std::size_t{7};
    };
    std::expected<std::size_t, vorn_service::ServiceError> answer;
    {
      Fed fed;
      answer = vorn_db::block_on(vorn_service::run_blocking(pool, job));
    }
    if (allocates_after) {
      ASSERT_FALSE(answer.has_value());
      EXPECT_EQ(answer.error().kind, vorn_service::ServiceErrorKind::TaskFailed);
    } else {
      EXPECT_EQ(answer.value_or(0), 7u);
    }
    auto next = vorn_db::block_on(vorn_service::run_blocking(pool, [] { return std::size_t{8}; }));
    EXPECT_EQ(next.value_or(0), 8u);
  }
}

}  // namespace worker_failure_test
}  // namespace dadur::test
