#include "daemon/unsure_sends.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "daemon/send_announce.hpp"
#include "proto/request_outcome.hpp"
#include "service/operations.hpp"
#include "service/rw_lock.hpp"
#include "telemetry/subscriber.hpp"

namespace dadur {

namespace {

constexpr std::string_view kLogTarget = "dadur";

// One pass over every send that may still land; a node that does not answer
// leaves them for the next pass. Only a request the human saw (a stored one)
// is told resolved: a keyed request that ran at once was never on screen.
boost::asio::awaitable<void> settle_once(const vorn_service::StateHandle& state, const EventSender& events) {
  auto ops = co_await vorn_service::Operations::open(state);
  auto unsure = co_await ops.send_db().unsure();
  if (!unsure) {
    vorn_telemetry::warn(kLogTarget, "Could not read the sends that may still land: " + unsure.error().to_string());
    co_return;
  }
  if (unsure->empty()) co_return;
  auto settled = co_await ops.settle_sends(std::move(*unsure));
  if (!settled) {
    vorn_telemetry::warn(kLogTarget,
                         "Could not ask the chain about sends that may have landed: " + settled.error().to_string());
    co_return;
  }
  if (!events) co_return;
  for (const auto& send : *settled) {
    if (send.shown_request_id)
      events->send(zere_zover::request_resolved_event(*send.shown_request_id, "Approved", send.outcome));
    co_await announce_send_end(ops, events, send.signature);
  }
}

}  // namespace

boost::asio::awaitable<void> settle_unsure_sends(std::weak_ptr<vorn_service::Shared<vorn_service::ServiceState>> state,
                                                 EventSender events, std::chrono::milliseconds period) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  for (;;) {
    {
      auto held = state.lock();
      if (!held) co_return;
      co_await settle_once(held, events);
    }
    timer.expires_after(period);
    co_await timer.async_wait(boost::asio::use_awaitable);
  }
}

}  // namespace dadur
