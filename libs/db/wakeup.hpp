// One coroutine's wait for a signal that another thread gives. Giving it
// (fire) allocates nothing and cannot fail: what the waiter's resumption needs
// was allocated when the wait began, on the waiter's own thread. So a thread
// that finished a job, or gives a connection on to the next holder, hands it
// over even when memory has run out, and no waiter is left hanging.
#pragma once

#include <chrono>
#include <exception>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace vorn_db {

class Wakeup {
 public:
  using Clock = std::chrono::steady_clock;

  // The waiter resumes on `executor`, the executor of the coroutine that waits.
  explicit Wakeup(const boost::asio::any_io_executor& executor) : timer_(executor) {}
  Wakeup(const Wakeup&) = delete;
  Wakeup& operator=(const Wakeup&) = delete;

  // Suspends the calling coroutine until fire() or `deadline`, whichever comes
  // first; the waiter tells which from its own state. `armed` runs once the
  // wait is set up and only then, on this thread: it publishes the wait to
  // the threads that may fire it. When `armed` throws, the wait ends at once
  // and its exception comes out of wait().
  template <class Armed>
  boost::asio::awaitable<void> wait(Clock::time_point deadline, Armed armed);

  // Ends the wait. Called once the wait is armed, by one thread at a time
  // (the one that took the waiter out of a shared queue, under its lock).
  void fire() noexcept { timer_.cancel(); }

 private:
  boost::asio::steady_timer timer_;
};

template <class Armed>
boost::asio::awaitable<void> Wakeup::wait(Clock::time_point deadline, Armed armed) {
  timer_.expires_at(deadline);
  std::exception_ptr failed;
  // Named, not a temporary inside the co_await: g++ 12 destroys such
  // temporaries twice when the coroutine suspends.
  auto initiation = [this, &armed, &failed](auto handler) {
    // The waiter's cancellation does not end the wait early: whoever fires it
    // may still be using what the waiter owns.
    timer_.async_wait([handler = std::move(handler)](boost::system::error_code) mutable { std::move(handler)(); });
    try {
      armed();
    } catch (...) {
      failed = std::current_exception();
      fire();
    }
  };
  co_await boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void()>(initiation,
                                                                                   boost::asio::use_awaitable);
  if (failed) std::rethrow_exception(failed);
}

}  // namespace vorn_db
