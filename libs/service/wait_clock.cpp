#include "service/wait_clock.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace vorn_service {

namespace {

class SteadyWaitClock final : public WaitClock {
 public:
  time_point now() const override { return std::chrono::steady_clock::now(); }
  boost::asio::awaitable<void> sleep_until(time_point deadline) const override {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, deadline);
    (void)co_await timer.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
  }
};

}  // namespace

const WaitClock* steady_wait_clock() {
  static const SteadyWaitClock clock;
  return &clock;
}

}  // namespace vorn_service
