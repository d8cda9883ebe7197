// Frames the WalletConnect relay sends over the WebSocket: JSON-RPC replies to
// our requests and irn_subscription pushes, read as the relay connection reads
// them; then the session layer's own readers of the decrypted JSON-RPC texts
// (requests, responses, settled namespaces) with their round trips.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "json/parse.hpp"
#include "json/read.hpp"
#include "support/fuzz_check.hpp"
#include "wc/relay.hpp"
#include "wc/types.hpp"

namespace {

using vorn_fuzz::check;

// Reads one relay frame. An irn_subscription push has its params.data read as subscription data,
// and any frame that reads as a JSON-RPC response must give the same compact text after being
// written, parsed and read again.
void frame(std::string_view text) {
  auto parsed = vorn_json::parse(text);
  if (!parsed) return;
  const auto* method = parsed->find("method");
  // Only a string method equal to irn_subscription counts as a push; a missing or non-string
  // method goes straight to the response reader.
  if (method != nullptr && method->is_string() && method->as_string() == "irn_subscription") {
    const auto* params = parsed->find("params");
    const auto* data = params ? params->find("data") : nullptr;
    if (data != nullptr) (void)vorn_wc::parse_subscription_data(*data);
  }
  if (auto r = vorn_json::from_value(*parsed, vorn_wc::read_json_rpc_response)) {
    const std::string once = vorn_wc::to_compact_text(*r);
    auto again = vorn_json::from_value(*vorn_json::parse(once), vorn_wc::read_json_rpc_response);
    check(again.has_value() && vorn_wc::to_compact_text(*again) == once, "a response writes back to itself", once);
  }
}

// Reads the input as decrypted JSON-RPC text. A request must come back unchanged after writing and
// reading, and its params are also offered to the proposal and request readers.
void decrypted(std::string_view text) {
  if (auto r = vorn_wc::json_rpc_request_from_text(text)) {
    const std::string once = vorn_wc::to_compact_text(*r);
    auto again = vorn_wc::json_rpc_request_from_text(once);
    check(again.has_value() && vorn_wc::to_compact_text(*again) == once, "a request writes back to itself", once);
    (void)vorn_json::from_value(r->params, vorn_wc::read_session_proposal);
    (void)vorn_json::from_value(r->params, vorn_wc::read_session_request_params);
  }
  // Not an else: one text may be read both as a request and as settled namespaces.
  if (auto ns = vorn_wc::settled_namespaces_from_text(text)) {
    const std::string once = vorn_wc::settled_namespaces_to_text(*ns);
    auto again = vorn_wc::settled_namespaces_from_text(once);
    check(again.has_value() && *again == *ns, "settled namespaces write back to themselves", once);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = vorn_fuzz::as_text(data, size);
  frame(text);
  decrypted(text);
  const std::string redacted = vorn_wc::redact_relay_url(text);
  if (const auto at = text.find("auth="); at != std::string_view::npos) {
    check(redacted.substr(at + 5).starts_with("[redacted]"), "the relay URL's token is redacted", redacted);
  }
  return 0;
}
