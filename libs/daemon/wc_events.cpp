/*
 * Turns each WalletConnect actor event into a sorted JSON daemon event. It also runs the loop that
 * reads the actor's event channel until a receive fails. Every SessionRequest is answered with
 * RejectRequest on the command channel: try_send first, and when the channel is full but open, a
 * detached coroutine waits for room so the loop never stalls. The loop passes whether a rejection
 * went out into wc_session_event. It copies every SessionProposed announcement into the shared
 * PendingProposals and clears them all when the channel ends.
 */
#include "daemon/wc_events.hpp"

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "json/write.hpp"
#include "telemetry/subscriber.hpp"
#include "wc/pairing.hpp"

namespace dadur {

namespace asio = boost::asio;
using vorn_json::Value;
namespace ev = vorn_wc::events;

namespace {

constexpr std::string_view kLogTarget = "dadur::walletconnect";
// Each wait gives back its error code in a tuple instead of throwing, so a closed channel is an
// ordinary value to test.
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

Value texts(const std::vector<std::string>& items) {
  Value out = Value::array();
  for (const auto& item : items) out.push(Value(item));
  return out;
}

void set_peer(Value& data, const vorn_wc::AppMetadata& peer) {
  data.set("peer_name", Value(peer.name));
  data.set("peer_url", Value(peer.url));
  data.set("peer_description", Value(peer.description));
  data.set("peer_icons", texts(peer.icons));
}

// Waits for room in the command queue on its own, so the drain never stops
// while the actor is busy.
asio::awaitable<void> queue_command(std::shared_ptr<vorn_wc::WcCommandChannel> commands,
                                    zere_zover::WcCommand command) {
  // Suspends until the queue has room or the channel is closed or cancelled, which comes back as
  // `ec`.
  auto [ec] = co_await commands->async_send(boost::system::error_code{}, std::move(command), kTuple);
  if (ec) vorn_telemetry::warn(kLogTarget, "WalletConnect actor gone: a DApp request stays unanswered");
}

}  // namespace

zere_zover::DaemonEvent wc_session_event(const vorn_wc::WcEvent& event, bool refused) {
  Value data = Value::object();
  data.set("kind", Value(vorn_wc::event_name(event)));
  std::visit(
      [&](const auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, ev::SessionProposed>) {
          data.set("proposal_id", Value(e.proposal_id));
          data.set("pairing_topic", Value(e.pairing_topic));
          set_peer(data, e.proposer_metadata);
          data.set("required_chains", texts(e.required_chains));
          data.set("required_methods", texts(e.required_methods));
          data.set("optional_methods", texts(e.optional_methods));
          data.set("optional_chains", texts(e.optional_chains));
          // A zero expiry is left out, so PendingProposals::list keeps offering such a proposal
          // until it is removed or cleared.
          if (e.expiry_timestamp != 0) data.set("expiry_timestamp", Value(e.expiry_timestamp));
        } else if constexpr (std::is_same_v<T, ev::SessionRequest>) {
          data.set("topic", Value(e.topic));
          data.set("request_id", Value(e.request_id));
          data.set("method", Value(e.method));
          data.set("chain_id", Value(e.chain_id));
          data.set("peer_name", Value(e.peer_metadata.name));
          data.set("peer_url", Value(e.peer_metadata.url));
          // Only a request whose rejection was sent or queued carries the answer and reason.
          if (refused) {
            data.set("answer", Value("rejected"));
            data.set("reason", Value("DApps cannot ask this wallet for signatures"));
          }
        } else if constexpr (std::is_same_v<T, ev::SessionDeleted>) {
          data.set("topic", Value(e.topic));
          data.set("peer_name", Value(e.peer_name));
          data.set("reason", Value(e.reason));
        } else if constexpr (std::is_same_v<T, ev::SessionPinged>) {
          data.set("topic", Value(e.topic));
        } else if constexpr (std::is_same_v<T, ev::SessionSettled>) {
          data.set("topic", Value(e.topic));
          data.set("pairing_topic", Value(e.pairing_topic));
          set_peer(data, e.peer_metadata);
        } else if constexpr (std::is_same_v<T, ev::PairingSubscribed>) {
          data.set("uri_topic", Value(e.uri_topic));
          data.set("topic", Value(e.topic));
        } else if constexpr (std::is_same_v<T, ev::PairingFailed>) {
          data.set("topic", Value(e.topic));
          data.set("error", Value(vorn_wc::without_uri_query(e.error)));
        } else {
          // A new WcEvent alternative fails to compile until it gets its own branch above.
          static_assert(std::is_same_v<T, ev::Log>, "every WcEvent kind is told");
          data.set("level", Value(e.level));
          data.set("message", Value(vorn_wc::without_uri_query(e.message)));
        }
      },
      event);
  // Sorting gives the object one key order whatever order the branches set the keys in.
  vorn_json::sort_keys(data);
  return zere_zover::DaemonEvent{zere_zover::DaemonEventType::WcSessionEvent, std::move(data)};
}

asio::awaitable<void> drain_wc_events(std::shared_ptr<vorn_wc::WcEventChannel> events,
                                      std::shared_ptr<vorn_wc::WcCommandChannel> commands, EventSender bus,
                                      std::shared_ptr<PendingProposals> proposals) {
  // Taken once, for the queue_command coroutines spawned below.
  auto executor = co_await asio::this_coro::executor;
  while (true) {
    auto [ec, event] = co_await events->async_receive(kTuple);
    // Any receive error, cancellation included, ends the drain.
    if (ec) {
      // The actor is gone, and with it every proposal it held.
      if (proposals) proposals->clear();
      co_return;
    }
    bool refused = false;
    if (const auto* request = std::get_if<ev::SessionRequest>(&event)) {
      // Commands move only: each attempt gets its own.
      auto reject = [id = request->request_id] { return zere_zover::WcCommand{zere_zover::wc_command::RejectRequest{id}}; };
      // Set before sending, so both the immediate and the queued path report the request as
      // refused.
      refused = true;
      // try_send only succeeds when there is room now; it never waits.
      if (!commands->try_send(boost::system::error_code{}, reject())) {
        if (commands->is_open()) {
          // Full but open: the rejection is queued, and the event already says rejected before the
          // actor receives the command.
          asio::co_spawn(executor, queue_command(commands, reject()), asio::detached);
        } else {
          // A closed channel cannot carry the rejection to the actor, so the event goes out
          // without answer or reason.
          refused = false;
        }
      }
    }
    zere_zover::DaemonEvent told = wc_session_event(event, refused);
    // The data is copied into the table before `told` is moved to the bus, so the kept
    // announcement matches the broadcast one.
    if (const auto* proposed = std::get_if<ev::SessionProposed>(&event); proposed && proposals)
      proposals->add(proposed->proposal_id, told.data);
    // With no bus the event is dropped, but a proposal is still kept above.
    if (bus) bus->send(std::move(told));
  }
}

}  // namespace dadur
