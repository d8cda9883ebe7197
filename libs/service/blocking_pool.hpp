// The worker threads that run blocking engine work (RPC calls, Argon2), so
// that it never occupies the I/O threads. Use run_blocking (blocking.hpp).
//
// The workers run below the event loop's scheduling priority: a burst of
// Argon2id derivations fills every core, and the I/O threads that answer
// status and agent requests must still get the CPU at once.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

namespace vorn_db {
class WorkerThreads;
}

namespace vorn_service {

// Sets up the calling worker thread before its first job; false when the
// system refused (the thread then keeps the priority it inherited).
using WorkerSetup = std::function<bool()>;

// Lowers the calling thread's priority below the event loop's: batch
// scheduling and a nice value 10 above the process's.
bool lower_worker_priority();

class BlockingPool {
 public:
  explicit BlockingPool(std::size_t threads = 8, WorkerSetup setup = lower_worker_priority);
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  vorn_db::WorkerThreads& pool() const { return *pool_; }

  // How many workers the setup succeeded on (each worker was set up once,
  // before the constructor returned).
  std::size_t workers_set_up() const { return set_up_; }

  // Lets every job handed over so far finish (each answers into its caller's
  // event loop), then ends the threads: for an event loop that stopped and is
  // about to be destroyed. Jobs handed over later never run.
  void finish() const;

  // For a process that stops: jobs not yet begun never begin (they fail as
  // not begun), and the network requests of jobs under way are cut (every
  // request made with abandon_flag()). Work still under way then ends within
  // about a second, whatever the network does.
  void abandon() const { abandon_->store(true); }
  bool abandoned() const { return abandon_->load(); }
  // For HttpOptions::abandon of the requests the jobs make.
  std::shared_ptr<const std::atomic<bool>> abandon_flag() const { return abandon_; }

 private:
  std::shared_ptr<std::atomic<bool>> abandon_ = std::make_shared<std::atomic<bool>>(false);
  std::unique_ptr<vorn_db::WorkerThreads> pool_;
  std::size_t set_up_ = 0;
};

}  // namespace vorn_service
