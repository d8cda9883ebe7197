// The agent relay connection: a WebSocket to the relay service that carries
// agent requests in and their responses out, each routed like a local agent
// request (key route, or the human's approval).
#pragma once

#include <chrono>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "daemon/agent_listener.hpp"
#include "daemon/event_bus.hpp"
#include "proto/relay_message.hpp"
#include "service/state_handle.hpp"

namespace dadur::relay_listener {

inline constexpr std::string_view kLogTarget = "dadur::relay_listener";
inline constexpr std::chrono::seconds kPingInterval{30};
inline constexpr int kMaxBackoffSecs = 60;
// Requests of one relay connection that may wait for their answer at once, as
// many as the agent socket's connections (each of which carries one); a frame
// beyond is answered with an error at once. All routes together park at most
// vorn_service::kMaxParkedRequests.
inline constexpr std::size_t kMaxRequestsInFlight = 512;

// Connects to `url` ("ws://" or "wss://"), serves the connection, and
// reconnects after a doubling back-off (1 s up to 60 s) until cancelled.
boost::asio::awaitable<void> run(std::string url, vorn_service::StateHandle state, EventSender events);

// The route of a relayed request: a key request always goes to the human; a
// token uses the key route; without one the human decides. A request still
// waiting for the human when `gone` completes (its relay connection ended) is
// withdrawn.
boost::asio::awaitable<zere_zover::McpResponse> dispatch_envelope(zere_zover::McpRequestEnvelope envelope,
                                                                  vorn_service::StateHandle state,
                                                                  EventSender events,
                                                                  agent_listener::WaiterGone gone = {});

// The next back-off after waiting `secs`.
inline int next_backoff(int secs) { return secs * 2 > kMaxBackoffSecs ? kMaxBackoffSecs : secs * 2; }

}  // namespace dadur::relay_listener
