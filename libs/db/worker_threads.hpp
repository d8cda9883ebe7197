// Threads that run blocking work (SQLite, key derivation, RPC calls) beside
// an event loop. A handler that throws on them loses its own work only: the
// failure is logged and the thread goes on (Asio's thread_pool would end the
// process). run_on hands a job to them and its result back without anything
// on the worker's side that can fail for want of memory.
#pragma once

#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>

#include "db/wakeup.hpp"

namespace vorn_db {

class WorkerThreads {
 public:
  // `threads` threads (at least one); failures are logged on `log_target`.
  WorkerThreads(std::size_t threads, std::string log_target);
  // Waits as join() does.
  ~WorkerThreads();
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;

  boost::asio::io_context::executor_type executor() noexcept { return io_.get_executor(); }
  std::size_t size() const noexcept { return threads_.size(); }

  // Lets every job handed over so far finish, then ends the threads. Jobs
  // handed over later never run.
  void join();

 private:
  boost::asio::io_context io_;
  std::string log_target_;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
  std::vector<std::thread> threads_;
};

// Runs `job` on `workers` and resumes the caller on its own executor with the
// job's result, or with the exception the job threw. Whatever fails for want
// of memory fails on the caller's side, before the job is handed over; the
// worker only runs the job and fires a wake-up allocated beforehand. Nothing
// the job uses may be destroyed before it ends: the caller waits for it.
template <class F>
boost::asio::awaitable<std::invoke_result_t<F&>> run_on(WorkerThreads& workers, F& job) {
  using R = std::invoke_result_t<F&>;
  struct Handoff {
    explicit Handoff(const boost::asio::any_io_executor& ex) : done(ex) {}
    Wakeup done;
    // Written by the worker before it fires done, read by the caller after.
    std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> value;
    std::exception_ptr failure;
    // Held by the worker while it fires done. The caller takes it once woken,
    // before the hand-off goes: the wake-up's timer belongs to the caller's
    // event loop and must not be touched, nor destroyed, by the worker after
    // that (the loop may be gone by then).
    std::mutex firing;
  };
  // Owned by the caller alone; the worker only borrows it until it has fired.
  const auto handoff = std::make_unique<Handoff>(co_await boost::asio::this_coro::executor);
  Handoff* const borrowed = handoff.get();
  auto hand_over = [&workers, &job, borrowed] {
    boost::asio::post(workers.executor(), [&job, borrowed] {
      try {
        if constexpr (std::is_void_v<R>) {
          job();
          borrowed->value.emplace(true);
        } else {
          borrowed->value.emplace(job());
        }
      } catch (...) {
        borrowed->failure = std::current_exception();
      }
      const std::lock_guard lock(borrowed->firing);
      borrowed->done.fire();
    });
  };
  co_await handoff->done.wait(Wakeup::Clock::time_point::max(), hand_over);
  { const std::lock_guard worker_gone(handoff->firing); }
  if (handoff->failure) std::rethrow_exception(handoff->failure);
  if constexpr (!std::is_void_v<R>) co_return std::move(*handoff->value);
}

}  // namespace vorn_db
