#include "service/swap_gate.hpp"

#include <chrono>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace vorn_service {

namespace {
// How often a waiting swap looks again: the one in flight is bounded by its
// own network waits, so the wait is too.
constexpr std::chrono::milliseconds kRecheck{10};
}  // namespace

bool SwapGate::try_take(const vorn_codec::Uuid& wallet_id) {
  std::lock_guard lock(mu_);
  return in_flight_.insert(wallet_id).second;
}

void SwapGate::release(const vorn_codec::Uuid& wallet_id) {
  std::lock_guard lock(mu_);
  in_flight_.erase(wallet_id);
}

boost::asio::awaitable<SwapGate::Hold> SwapGate::enter(vorn_codec::Uuid wallet_id) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  while (!try_take(wallet_id)) {
    timer.expires_after(kRecheck);
    co_await timer.async_wait(boost::asio::use_awaitable);
  }
  // The hold keeps the gate alive: a swap may outlast the state that made it.
  std::shared_ptr<SwapGate> self = shared_from_this();
  co_return Hold(static_cast<const void*>(self.get()), [self, wallet_id](const void*) { self->release(wallet_id); });
}

}  // namespace vorn_service
