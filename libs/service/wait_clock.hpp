// The clock that a request's wait for the human is measured with: the steady
// clock in the daemon; tests put in one they move by hand.
#pragma once

#include <chrono>

namespace vorn_service {

class WaitClock {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  virtual ~WaitClock() = default;
  virtual time_point now() const = 0;
  // When a wait for `deadline` looks at now() again, on the steady clock: the
  // deadline itself, or sooner for a clock that moves by other means.
  virtual std::chrono::steady_clock::time_point recheck_at(time_point deadline) const = 0;
};

// The steady clock; lives as long as the process.
const WaitClock* steady_wait_clock();

}  // namespace vorn_service
