/*
 * Starts the worker threads, each running the shared io_context with failures logged and
 * contained. They stop when join() releases the work guard that keeps run() from returning on an
 * empty queue.
 */
#include "db/worker_threads.hpp"

#include <algorithm>

#include "db/contained_failure.hpp"

namespace vorn_db {

WorkerThreads::WorkerThreads(std::size_t threads, std::string log_target)
    : log_target_(std::move(log_target)), work_(io_.get_executor()) {
  // A request for 0 threads gets 1.
  const std::size_t count = std::max<std::size_t>(threads, 1);
  threads_.reserve(count);
  try {
    for (std::size_t i = 0; i < count; ++i)
      threads_.emplace_back([this] { run_contained(io_, log_target_, "A worker's job failed; the worker goes on"); });
  } catch (...) {
    join();  // the threads already started end before their members go
    throw;
  }
}

WorkerThreads::~WorkerThreads() { join(); }

void WorkerThreads::join() {
  work_.reset();
  for (auto& thread : threads_)
    if (thread.joinable()) thread.join();
}

}  // namespace vorn_db
