// A request with an optional key token, and the frames of the agent relay connection.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "core/json_binding.hpp"
#include "proto/mcp_request.hpp"
#include "proto/mcp_response.hpp"

namespace zere_zover {

struct McpRequestEnvelope {
  std::optional<std::string> slk;  // key token; left out of the JSON when none
  McpRequest request;
  friend bool operator==(const McpRequestEnvelope&, const McpRequestEnvelope&) = default;
};

constexpr auto describe(std::type_identity<McpRequestEnvelope>) {
  using vorn_core::json::key;
  using T = McpRequestEnvelope;
  return vorn_core::json::make_desc(
      "McpRequestEnvelope",
      vorn_core::json::secret(key("slk", &T::slk, vorn_core::json::Presence::Optional,
                                  vorn_core::json::Emit::SkipWhenNone)),
      key("request", &T::request));
}

// `vorn link`'s line for a call that pays: the envelope, and that an
// AnswerReceipt line follows the answer. Only a receipt that the answer was
// handed on makes the sender count as answered.
struct BridgedRequest {
  McpRequestEnvelope envelope;
  bool receipt_follows = true;
  friend bool operator==(const BridgedRequest&, const BridgedRequest&) = default;
};

constexpr auto describe(std::type_identity<BridgedRequest>) {
  using vorn_core::json::key;
  using T = BridgedRequest;
  return vorn_core::json::make_desc("BridgedRequest", key("envelope", &T::envelope),
                                    key("receipt_follows", &T::receipt_follows));
}

// What `vorn link` says back on an answer it asked a receipt for: whether it
// handed the answer on to its agent (written to the agent's output or stream).
struct AnswerReceipt {
  bool handed_on = false;
  friend bool operator==(const AnswerReceipt&, const AnswerReceipt&) = default;
};

constexpr auto describe(std::type_identity<AnswerReceipt>) {
  return vorn_core::json::make_desc("AnswerReceipt", vorn_core::json::key("handed_on", &AnswerReceipt::handed_on));
}

std::string to_json(const AnswerReceipt& r);
std::expected<AnswerReceipt, vorn_json::Error> answer_receipt_from_text(std::string_view text);

std::string to_json(const McpRequestEnvelope& e);
std::expected<McpRequestEnvelope, vorn_json::Error> envelope_from_text(std::string_view text);
std::expected<McpRequestEnvelope, vorn_json::Error> read_envelope(vorn_json::In in);
// The token is redacted.
std::string debug_text(const McpRequestEnvelope& e);

// One agent socket line: an envelope, else a bare request (then without token).
// The error is that of reading the line as a bare request.
std::expected<McpRequestEnvelope, vorn_json::Error> agent_line_from_text(std::string_view line);

std::string to_json(const BridgedRequest& r);
// One agent socket line, a bridge's request included (a plain agent's line:
// no receipt follows). The error is that of agent_line_from_text.
std::expected<BridgedRequest, vorn_json::Error> bridged_line_from_text(std::string_view line);

struct RelayMessage {
  struct Request {
    std::string request_id;  // pairs the response frame with this one
    McpRequestEnvelope envelope;
    bool operator==(const Request&) const = default;
  };
  struct Response {
    std::string request_id;
    McpResponse response;
    bool operator==(const Response&) const = default;
  };
  struct Ping {
    bool operator==(const Ping&) const = default;
  };
  struct Pong {
    bool operator==(const Pong&) const = default;
  };

  using Kind = std::variant<Request, Response, Ping, Pong>;
  Kind kind;

  bool operator==(const RelayMessage&) const = default;
};

std::span<const std::string_view> relay_message_tags();
std::string to_json(const RelayMessage& m);
std::expected<RelayMessage, vorn_json::Error> relay_message_from_text(std::string_view text);
std::string debug_text(const RelayMessage& m);

}  // namespace zere_zover
