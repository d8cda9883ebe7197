#include "daemon/relay_listener.hpp"

#include <atomic>
#include <memory>

#include <fmt/format.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "codec/wipe.hpp"
#include "core/slk_status.hpp"
#include "daemon/agent_listener.hpp"
#include "daemon/relay_socket.hpp"
#include "service/relay_ops.hpp"
#include "telemetry/subscriber.hpp"

namespace dadur::relay_listener {

namespace asio = boost::asio;
using zere_zover::McpResponse;
using zere_zover::RelayMessage;

asio::awaitable<McpResponse> dispatch_envelope(zere_zover::McpRequestEnvelope envelope,
                                               vorn_service::StateHandle state, EventSender events,
                                               agent_listener::WaiterGone gone) {
  // Named, not `{}`: g++ 12 destroys a brace temporary inside a co_await twice,
  // and the options hold a shared clock.
  const agent_listener::AgentOptions options;
  if (std::holds_alternative<zere_zover::McpRequest::RequestSlk>(envelope.request.kind))
    co_return co_await agent_listener::dispatch_pending(std::move(state), std::move(events),
                                                        std::move(envelope.request), options, std::move(gone));
  // An empty token is a key token all the same: one that names no key.
  if (envelope.slk)
    co_return co_await agent_listener::dispatch_with_slk(std::move(state), std::move(events), std::move(*envelope.slk),
                                                         std::move(envelope.request), options, std::move(gone));
  // A frame that names no key runs under no key's authority: the human decides,
  // as for a request without a key on the agent socket.
  co_return co_await agent_listener::dispatch_pending(std::move(state), std::move(events),
                                                      std::move(envelope.request), options, std::move(gone));
}

namespace {

bool cancelled(const asio::cancellation_state& cs) { return cs.cancelled() != asio::cancellation_type::none; }

asio::awaitable<void> answer_request(RelayMessage::Request request, vorn_service::StateHandle state,
                                     EventSender events, relay_socket::Link link,
                                     std::shared_ptr<std::atomic<std::size_t>> in_flight) {
  const bool keyed = request.envelope.slk.has_value() &&
                     !std::holds_alternative<zere_zover::McpRequest::RequestSlk>(request.envelope.request.kind);
  if (keyed && link.open && !link.open()) {
    // The relay closed the connection before this frame was read: nobody
    // waits for it, so it does not run, and the human sees it withdrawn.
    --*in_flight;
    vorn_service::ShownRequest shown{agent_listener::request_action_name(request.envelope.request),
                                     agent_listener::request_description(request.envelope.request),
                                     vorn_json::Value()};
    vorn_service::AnnounceEvent announce;
    if (events) announce = [events](zere_zover::DaemonEvent event) { events->send(event); };
    co_await vorn_service::record_withdrawn_request(std::move(state), std::move(request.envelope.request),
                                                    std::move(shown), std::move(announce));
    co_return;
  }
  auto response = co_await dispatch_envelope(std::move(request.envelope), std::move(state), std::move(events),
                                             link.gone);
  --*in_flight;
  RelayMessage frame{RelayMessage::Response{std::move(request.request_id), std::move(response)}};
  link.send(zere_zover::to_json(frame));
}

// The answer to a frame beyond the connection's bound: nothing is stored.
std::string refusal_frame(const RelayMessage::Request& request) {
  McpResponse refused = zere_zover::error_response(
      zere_zover::request_id(request.envelope.request),
      fmt::format("Too many requests in flight on this relay connection (max {}); try again later",
                  kMaxRequestsInFlight));
  return zere_zover::to_json(RelayMessage{RelayMessage::Response{request.request_id, std::move(refused)}});
}

// What one open connection does with each frame: a request is routed (at most
// kMaxRequestsInFlight at once, beyond that refused at once), a ping answered.
relay_socket::OnOpen frame_handler(vorn_service::StateHandle state, EventSender events) {
  return [state = std::move(state), events = std::move(events)](relay_socket::Link link) {
    // Requests of this connection not answered yet (the human's included).
    auto in_flight = std::make_shared<std::atomic<std::size_t>>(0);
    return [state, events, link = std::move(link), in_flight](std::string text) {
      auto message = zere_zover::relay_message_from_text(text);
      // A frame may carry a key token: only its parsed form is kept.
      vorn_codec::wipe_text(text);
      if (!message) {
        vorn_telemetry::warn(kLogTarget, "Invalid relay message", {{"error", message.error().to_string()}});
        return;
      }
      if (auto* request = std::get_if<RelayMessage::Request>(&message->kind)) {
        if (in_flight->load() >= kMaxRequestsInFlight) {
          link.send(refusal_frame(*request));
          return;
        }
        ++*in_flight;
        asio::co_spawn(link.executor, answer_request(std::move(*request), state, events, link, in_flight),
                       asio::detached);
      } else if (std::holds_alternative<RelayMessage::Ping>(message->kind)) {
        link.send(zere_zover::to_json(RelayMessage{RelayMessage::Pong{}}));
      }
    };
  };
}

}  // namespace

asio::awaitable<void> run(std::string url, vorn_service::StateHandle state, EventSender events) {
  auto executor = co_await asio::this_coro::executor;
  asio::steady_timer timer(executor);
  // The URL carries the relay secret: only its redacted form is logged.
  const std::string shown = vorn_service::redact_relay_url(url);
  const auto parsed = relay_socket::parse_relay_url(url);
  relay_socket::Options options;
  // A frame carries one agent request: no larger than an agent socket line.
  options.max_frame_bytes = agent_listener::kMaxLineBytes;
  options.ping_interval = kPingInterval;
  options.ping_frame = zere_zover::to_json(RelayMessage{RelayMessage::Ping{}});
  int backoff = 1;
  for (;;) {
    vorn_telemetry::info(kLogTarget, "Connecting to relay", {{"url", shown}});
    std::string failure = "invalid relay URL";
    bool connected = false;
    if (parsed)
      connected = co_await relay_socket::connect_and_serve(*parsed, options, frame_handler(state, events), failure);
    if (cancelled(co_await asio::this_coro::cancellation_state)) co_return;
    if (connected) {
      backoff = 1;
    } else {
      vorn_telemetry::error(kLogTarget, "Failed to connect to relay",
                            {{"error", failure}, {"backoff", std::to_string(backoff)}});
    }
    timer.expires_after(std::chrono::seconds(backoff));
    auto [ec] = co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
    if (ec || cancelled(co_await asio::this_coro::cancellation_state)) co_return;
    backoff = next_backoff(backoff);
  }
}

}  // namespace dadur::relay_listener
