#include "service/blocking_pool.hpp"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <latch>
#include <string>

#include <boost/asio/post.hpp>

#include "db/worker_threads.hpp"

#include "telemetry/subscriber.hpp"

namespace vorn_service {

namespace {

constexpr std::string_view kLogTarget = "vorn_service::blocking_pool";
// How far below the process the workers run: enough that a woken I/O thread
// takes a core from a deriving worker at once, while the workers still get
// every idle core.
constexpr int kWorkerNiceStep = 10;
constexpr int kMaxNice = 19;

}  // namespace

bool lower_worker_priority() {
  // Batch scheduling: a worker that wakes does not preempt a running thread.
  sched_param param{};
  const bool batch = ::sched_setscheduler(0, SCHED_BATCH, &param) == 0;
  // Linux keeps a nice value per thread: PRIO_PROCESS with the thread's id.
  const auto tid = static_cast<id_t>(::gettid());
  errno = 0;
  const int now = ::getpriority(PRIO_PROCESS, tid);
  if (now == -1 && errno != 0) return false;
  const bool niced = ::setpriority(PRIO_PROCESS, tid, std::min(now + kWorkerNiceStep, kMaxNice)) == 0;
  return batch && niced;
}

BlockingPool::BlockingPool(std::size_t threads, WorkerSetup setup) {
  const std::size_t count = threads == 0 ? 1 : threads;
  pool_ = std::make_unique<vorn_db::WorkerThreads>(count, std::string(kLogTarget));
  // One setup job per worker: each waits until all have started, so no worker
  // takes two of them, and every worker is set up before any other job.
  auto all_started = std::make_shared<std::latch>(static_cast<std::ptrdiff_t>(count));
  auto done = std::make_shared<std::latch>(static_cast<std::ptrdiff_t>(count));
  auto succeeded = std::make_shared<std::atomic<std::size_t>>(0);
  for (std::size_t i = 0; i < count; ++i) {
    boost::asio::post(pool_->executor(), [all_started, done, succeeded, setup] {
      all_started->arrive_and_wait();
      bool ok = false;
      try {
        ok = setup && setup();
      } catch (...) {
        // A setup that fails in any way leaves a worker as it was: still usable.
      }
      if (ok) succeeded->fetch_add(1);
      done->count_down();
    });
  }
  done->wait();
  set_up_ = succeeded->load();
  if (setup && set_up_ < count)
    vorn_telemetry::warn(kLogTarget, "some blocking workers run at the event loop's priority",
                         {{"lowered", std::to_string(set_up_)}, {"workers", std::to_string(count)}});
}

BlockingPool::~BlockingPool() {
  pool_->join();
}

void BlockingPool::finish() const { pool_->join(); }

}  // namespace vorn_service
