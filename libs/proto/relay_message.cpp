/*
 * Gives JSON forms to the request envelope, the bridge's request and receipt, and the relay
 * frames, and reads agent socket lines with fallbacks. The envelope, BridgedRequest and
 * AnswerReceipt go through their Codec specializations, while RelayMessage is tagged under "type"
 * with kTags. The line readers try the fullest form first and fall back to plainer ones, filling
 * what the plainer form lacks with fixed values.
 */
#include "proto/relay_message.hpp"

#include "json/write.hpp"

namespace zere_zover {

using vorn_core::json::key;
using vorn_core::json::make_desc;

constexpr auto describe(std::type_identity<RelayMessage::Request>) {
  using T = RelayMessage::Request;
  return make_desc("Request", key("request_id", &T::request_id), key("envelope", &T::envelope));
}
constexpr auto describe(std::type_identity<RelayMessage::Response>) {
  using T = RelayMessage::Response;
  return make_desc("Response", key("request_id", &T::request_id), key("response", &T::response));
}
// Ping and Pong carry no members beyond their tag.
constexpr auto describe(std::type_identity<RelayMessage::Ping>) { return make_desc<RelayMessage::Ping>("Ping"); }
constexpr auto describe(std::type_identity<RelayMessage::Pong>) { return make_desc<RelayMessage::Pong>("Pong"); }

namespace {

// Indexed by Kind's alternative index, so the order must stay Request, Response, Ping, Pong.
constexpr std::string_view kTags[] = {"request", "response", "ping", "pong"};
constexpr vorn_json::TaggedSpec kTagged{"internally tagged enum RelayMessage", "type", kTags};

std::expected<RelayMessage, vorn_json::Error> read_relay_message(vorn_json::In in) {
  auto kind = vorn_core::json::read_tagged<RelayMessage::Kind>(in, kTagged, "struct variant RelayMessage::");
  if (!kind) return std::unexpected(std::move(kind.error()));
  return RelayMessage{std::move(*kind)};
}

}  // namespace

std::string to_json(const McpRequestEnvelope& e) {
  return vorn_json::to_compact(vorn_core::json::Codec<McpRequestEnvelope>::write(e));
}

std::expected<McpRequestEnvelope, vorn_json::Error> read_envelope(vorn_json::In in) {
  return vorn_core::json::Codec<McpRequestEnvelope>::read(in);
}

std::expected<McpRequestEnvelope, vorn_json::Error> envelope_from_text(std::string_view text) {
  return vorn_json::from_secret_text(text, read_envelope);
}

std::string debug_text(const McpRequestEnvelope& e) { return vorn_core::json::debug_text(e); }

// Falls back to a bare request whenever the envelope parse fails, discarding that error; the
// result then has no key token.
std::expected<McpRequestEnvelope, vorn_json::Error> agent_line_from_text(std::string_view line) {
  if (auto envelope = envelope_from_text(line)) return envelope;
  auto bare = mcp_request_from_text(line);
  if (!bare) return std::unexpected(std::move(bare.error()));
  return McpRequestEnvelope{std::nullopt, std::move(*bare)};
}

std::string to_json(const BridgedRequest& r) {
  return vorn_json::to_compact(vorn_core::json::Codec<BridgedRequest>::write(r));
}

// Tries three forms in turn: BridgedRequest, envelope, bare request. Only the first keeps
// receipt_follows as read; either fallback sets it false, so a plain agent's line is marked as
// having no receipt to follow.
std::expected<BridgedRequest, vorn_json::Error> bridged_line_from_text(std::string_view line) {
  auto bridged = vorn_json::from_secret_text(
      line, [](vorn_json::In in) { return vorn_core::json::Codec<BridgedRequest>::read(in); });
  if (bridged) return bridged;
  auto plain = agent_line_from_text(line);
  if (!plain) return std::unexpected(std::move(plain.error()));
  return BridgedRequest{std::move(*plain), false};
}

std::string to_json(const AnswerReceipt& r) {
  return vorn_json::to_compact(vorn_core::json::Codec<AnswerReceipt>::write(r));
}

std::expected<AnswerReceipt, vorn_json::Error> answer_receipt_from_text(std::string_view text) {
  // Unlike envelope lines, a receipt is parsed with from_text.
  return vorn_json::from_text(text, [](vorn_json::In in) { return vorn_core::json::Codec<AnswerReceipt>::read(in); });
}

std::span<const std::string_view> relay_message_tags() { return kTags; }

std::string to_json(const RelayMessage& m) {
  return vorn_json::to_compact(vorn_core::json::write_tagged(m.kind, "type", kTags));
}

std::expected<RelayMessage, vorn_json::Error> relay_message_from_text(std::string_view text) {
  return vorn_json::from_text(text, read_relay_message);
}

std::string debug_text(const RelayMessage& m) {
  std::string out;
  vorn_core::json::debug_tagged(out, m.kind);
  return out;
}

}  // namespace zere_zover
