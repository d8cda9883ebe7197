// The clock that a request's wait for the human is measured with: the steady
// clock in the daemon; tests put in one they move by hand.
#pragma once

#include <chrono>

#include <boost/asio/awaitable.hpp>

namespace vorn_service {

class WaitClock {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  virtual ~WaitClock() = default;
  virtual time_point now() const = 0;
  // Resumes at `deadline`, or earlier (the caller looks at now() again);
  // may be cancelled.
  virtual boost::asio::awaitable<void> sleep_until(time_point deadline) const = 0;
};

// The steady clock with an Asio timer; lives as long as the process.
const WaitClock* steady_wait_clock();

}  // namespace vorn_service
