// Registration with the agent relay service: records, defaults and helpers
// (the operations, relay_register and relay_unregister, are in service_state.hpp).
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vorn_service {

inline constexpr std::string_view kDefaultRelayBaseUrl = "https://relay.vorn.app";
inline constexpr std::string_view kDefaultRelayWsBaseUrl = "wss://relay.vorn.app";

struct RelayRegistration {
  std::string relay_code;
  std::string relay_secret;  // never logged; redact URLs with redact_relay_url
  std::string ws_url;
};

// A command to the relay-control task.
struct RelayControl {
  struct Start {
    std::string url;  // may carry the relay secret
  };
  struct Stop {};
  std::variant<Start, Stop> kind;
};

// Non-blocking send to the relay-control task: false when its queue is full or closed.
using RelayControlSender = std::function<bool(RelayControl)>;

// The URL with the value of every "secret" query parameter (and any user
// information) replaced by "[REDACTED]", for logs and debug texts.
std::string redact_relay_url(std::string_view url);
// "Start([url redacted])" or "Stop".
std::string debug_text(const RelayControl& c);

// The WebSocket URL for a reply: its own "relay_url", else the default WebSocket
// base + "/v1/ws?secret=" + secret; then "https://" -> "wss://", "http://" -> "ws://".
std::string relay_ws_url(const std::optional<std::string>& reply_url, std::string_view ws_base,
                         std::string_view secret);

}  // namespace vorn_service
