// The blocking workers: set up once each before any job, below the event
// loop's priority, and still usable when the system refuses that.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <latch>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include "service/blocking.hpp"
#include "service/blocking_pool.hpp"
#include "service_fixture.hpp"

namespace vorn_service {
namespace {

// What one worker reports about itself: its kernel thread id, its nice value and its scheduling
// policy as sched_getscheduler returns it.
struct WorkerView {
  pid_t tid = 0;
  int nice = 0;
  int policy = 0;
};

// Since -1 is a valid nice value, errno is cleared first and a failure is counted only when
// getpriority returns -1 and errno was set.
int nice_of(pid_t tid) {
  errno = 0;
  int n = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
  EXPECT_FALSE(n == -1 && errno != 0);
  return n;
}

// What every worker of `pool` looks like: one job per worker, each held until
// all of them run, so no worker answers twice.
std::vector<WorkerView> every_worker(BlockingPool& pool, std::size_t workers) {
  // Every job blocks here until all of them have started, so no thread can finish and pick up a
  // second job. This needs the pool to have exactly `workers` threads; with fewer, the latch never
  // opens and the call hangs.
  std::latch all_running(static_cast<std::ptrdiff_t>(workers));
  // The caller waits on this so that `seen` is complete, and so that the locals captured by
  // reference outlive every job.
  std::latch answered(static_cast<std::ptrdiff_t>(workers));
  std::mutex mu;
  std::vector<WorkerView> seen;  // protected by mu
  for (std::size_t i = 0; i < workers; ++i) {
    boost::asio::post(pool.pool().executor(), [&] {
      all_running.arrive_and_wait();
      // Both calls name the calling thread, which here is the worker, not the test thread.
      WorkerView v{::gettid(), nice_of(::gettid()), ::sched_getscheduler(0)};
      {
        std::lock_guard lock(mu);
        seen.push_back(v);
      }
      answered.count_down();
    });
  }
  answered.wait();
  return seen;
}

// A worker must end up with a strictly higher nice value than the caller, so at nice 19 there is
// nothing to check. The last two checks show that only the workers were lowered.
TEST(BlockingPoolTest, EveryWorkerRunsBelowTheCallersPriorityAndTheCallerKeepsItsOwn) {
  const int caller_nice = nice_of(::gettid());
  if (caller_nice >= 19) GTEST_SKIP() << "the test already runs at the lowest priority";
  constexpr std::size_t kWorkers = 4;
  BlockingPool pool(kWorkers);
  EXPECT_EQ(pool.workers_set_up(), kWorkers);
  auto workers = every_worker(pool, kWorkers);
  ASSERT_EQ(workers.size(), kWorkers);
  std::set<pid_t> tids;
  for (const auto& w : workers) {
    tids.insert(w.tid);
    EXPECT_GT(w.nice, caller_nice);
    EXPECT_EQ(w.policy, SCHED_BATCH);
  }
  // Four distinct thread ids show that four different threads answered.
  EXPECT_EQ(tids.size(), kWorkers);
  EXPECT_EQ(nice_of(::gettid()), caller_nice);
  EXPECT_EQ(::sched_getscheduler(0), SCHED_OTHER);
}

// A multiset keeps duplicates: eight entries with eight distinct ids means each worker ran the
// setup exactly once. No job is posted, so the setup ran before the constructor returned.
TEST(BlockingPoolTest, EachWorkerIsSetUpOnceBeforeTheConstructorReturns) {
  constexpr std::size_t kWorkers = 8;
  std::mutex mu;
  std::multiset<pid_t> set_up;  // protected by mu
  BlockingPool pool(kWorkers, [&] {
    std::lock_guard lock(mu);
    set_up.insert(::gettid());
    return true;
  });
  std::lock_guard lock(mu);
  EXPECT_EQ(set_up.size(), kWorkers);
  EXPECT_EQ(std::set<pid_t>(set_up.begin(), set_up.end()).size(), kWorkers);
  EXPECT_EQ(pool.workers_set_up(), kWorkers);
}

// Both a false return and a throw leave workers_set_up at 0, yet a job run through run_blocking
// still returns its 42.
TEST(BlockingPoolTest, JobsStillRunWhenTheWorkersCannotBeSetUp) {
  struct Case {
    std::string name;
    WorkerSetup setup;
  };
  const std::vector<Case> cases = {
      {"refused", [] { return false; }},
      {"throws", []() -> bool { throw std::runtime_error("no"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own runtime and pool.
    test::Runtime rt;
    BlockingPool pool(2, c.setup);
    EXPECT_EQ(pool.workers_set_up(), 0u);
    auto answer = rt.run(run_blocking(pool, [] { return 42; }));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, 42);
  }
}

}  // namespace
}  // namespace vorn_service
