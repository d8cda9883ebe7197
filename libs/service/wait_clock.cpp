/*
 * Supplies one process-wide WaitClock whose now() is the steady clock and whose recheck instant is
 * exactly the deadline.
 */
#include "service/wait_clock.hpp"

namespace vorn_service {

namespace {

class SteadyWaitClock final : public WaitClock {
 public:
  time_point now() const override { return std::chrono::steady_clock::now(); }
  std::chrono::steady_clock::time_point recheck_at(time_point deadline) const override { return deadline; }
};

}  // namespace

const WaitClock* steady_wait_clock() {
  static const SteadyWaitClock clock;
  return &clock;
}

}  // namespace vorn_service
