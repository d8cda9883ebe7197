/*
 * Binds each McpResponse kind to a JSON description and links the kinds to their "type" tags. Each
 * describe overload takes a kind's type and lists its members with their JSON keys. kTags is
 * indexed by the variant's alternative index, so its order has to follow Kind's alternative order
 * exactly. Writing goes through to_value, which both to_json forms format. Reading goes from text
 * through read_mcp_response back into a McpResponse.
 */
#include "proto/mcp_response.hpp"

#include <type_traits>

#include "json/write.hpp"

namespace zere_zover {

using vorn_core::json::key;
using vorn_core::json::make_desc;
using vorn_core::json::Presence;
using R = McpResponse;

namespace mcp_response {

// Applied here only to members that the structs declare as std::optional.
constexpr auto kOpt = Presence::Optional;

constexpr auto describe(std::type_identity<R::AuthResult>) {
  using T = R::AuthResult;
  // The only kind without a "request_id" key; its identifier goes out under "id".
  return make_desc("AuthResult", key("id", &T::id), key("approved", &T::approved));
}
constexpr auto describe(std::type_identity<R::WalletAddress>) {
  using T = R::WalletAddress;
  return make_desc("WalletAddress", key("request_id", &T::request_id), key("address", &T::address),
                   key("network", &T::network));
}
constexpr auto describe(std::type_identity<R::TransactionResult>) {
  using T = R::TransactionResult;
  // code differs from signature and error only by Emit::SkipWhenNone, which the header documents
  // as leaving code out when it is none; TokenTransactionResult repeats the same three keys.
  return make_desc("TransactionResult", key("request_id", &T::request_id), key("success", &T::success),
                   key("signature", &T::signature, kOpt), key("error", &T::error, kOpt),
                   key("code", &T::code, kOpt, vorn_core::json::Emit::SkipWhenNone));
}
constexpr auto describe(std::type_identity<R::WalletList>) {
  using T = R::WalletList;
  return make_desc("WalletList", key("request_id", &T::request_id), key("wallets", &T::wallets));
}
constexpr auto describe(std::type_identity<R::Error>) {
  using T = R::Error;
  // One of two kinds, with SlkValidationError, whose request_id carries kOpt.
  return make_desc("Error", key("request_id", &T::request_id, kOpt), key("message", &T::message));
}
constexpr auto describe(std::type_identity<R::SlkCreated>) {
  using T = R::SlkCreated;
  // The token is the only member in this file wrapped in secret, the marking that goes with
  // debug_text's note about redacted key tokens; it is also optional, since a denial or a
  // tokenless approval carries none.
  return make_desc("SlkCreated", key("request_id", &T::request_id),
                   vorn_core::json::secret(key("token", &T::token, kOpt)), key("approved", &T::approved),
                   key("message", &T::message));
}
constexpr auto describe(std::type_identity<R::SlkValidationError>) {
  using T = R::SlkValidationError;
  return make_desc("SlkValidationError", key("request_id", &T::request_id, kOpt), key("error", &T::error));
}
constexpr auto describe(std::type_identity<R::SlkInfo>) {
  using T = R::SlkInfo;
  return make_desc("SlkInfo", key("request_id", &T::request_id), key("found", &T::found),
                   key("info", &T::info, kOpt));
}
constexpr auto describe(std::type_identity<R::TokenList>) {
  using T = R::TokenList;
  return make_desc("TokenList", key("request_id", &T::request_id), key("tokens", &T::tokens));
}
constexpr auto describe(std::type_identity<R::TokenTransactionResult>) {
  using T = R::TokenTransactionResult;
  return make_desc("TokenTransactionResult", key("request_id", &T::request_id), key("success", &T::success),
                   key("signature", &T::signature, kOpt), key("error", &T::error, kOpt), key("mint", &T::mint),
                   key("code", &T::code, kOpt, vorn_core::json::Emit::SkipWhenNone));
}
constexpr auto describe(std::type_identity<R::WalletDetails>) {
  using T = R::WalletDetails;
  return make_desc("WalletDetails", key("request_id", &T::request_id), key("name", &T::name),
                   key("short_id", &T::short_id), key("address", &T::address), key("network", &T::network));
}
constexpr auto describe(std::type_identity<R::WalletBalance>) {
  using T = R::WalletBalance;
  return make_desc("WalletBalance", key("request_id", &T::request_id), key("sol_balance", &T::sol_balance),
                   key("tokens", &T::tokens));
}
constexpr auto describe(std::type_identity<R::WalletTransactions>) {
  using T = R::WalletTransactions;
  return make_desc("WalletTransactions", key("request_id", &T::request_id), key("transactions", &T::transactions),
                   key("total_count", &T::total_count));
}
constexpr auto describe(std::type_identity<R::AddressBookEntries>) {
  using T = R::AddressBookEntries;
  return make_desc("AddressBookEntries", key("request_id", &T::request_id), key("contacts", &T::contacts));
}
constexpr auto describe(std::type_identity<R::AddressBookEntry>) {
  using T = R::AddressBookEntry;
  return make_desc("AddressBookEntry", key("request_id", &T::request_id), key("id", &T::id), key("name", &T::name),
                   key("address", &T::address), key("network", &T::network), key("memo", &T::memo, kOpt));
}
constexpr auto describe(std::type_identity<R::SlkRevoked>) {
  using T = R::SlkRevoked;
  return make_desc("SlkRevoked", key("request_id", &T::request_id), key("revoked", &T::revoked),
                   key("message", &T::message));
}
constexpr auto describe(std::type_identity<R::SwapResult>) {
  using T = R::SwapResult;
  // platform_fee_bps is the only member here marked Presence::Defaulted instead of kOpt; its
  // struct field is a plain integer that starts at 0.
  return make_desc("SwapResult", key("request_id", &T::request_id), key("success", &T::success),
                   key("signature", &T::signature, kOpt), key("error", &T::error, kOpt),
                   key("input_mint", &T::input_mint), key("output_mint", &T::output_mint),
                   key("input_amount", &T::input_amount), key("output_amount", &T::output_amount, kOpt),
                   key("price_impact", &T::price_impact, kOpt), key("platform", &T::platform, kOpt),
                   key("platform_fee_bps", &T::platform_fee_bps, Presence::Defaulted));
}
constexpr auto describe(std::type_identity<R::WcConnectResult>) {
  using T = R::WcConnectResult;
  return make_desc("WcConnectResult", key("request_id", &T::request_id), key("success", &T::success),
                   key("message", &T::message));
}
constexpr auto describe(std::type_identity<R::WcSessionList>) {
  using T = R::WcSessionList;
  return make_desc("WcSessionList", key("request_id", &T::request_id), key("sessions", &T::sessions));
}
constexpr auto describe(std::type_identity<R::WcDisconnectResult>) {
  using T = R::WcDisconnectResult;
  return make_desc("WcDisconnectResult", key("request_id", &T::request_id), key("success", &T::success),
                   key("message", &T::message));
}

}  // namespace mcp_response

namespace {

// Indexed by Kind's alternative index, so entry i must name the i-th alternative: a
// TransactionResult, index 2, is tagged "transaction_result". Reordering either this list or Kind
// without the other mislabels every kind after the change.
constexpr std::string_view kTags[] = {
    "auth_result",   "wallet_address", "transaction_result", "wallet_list",  "error",
    "slk_created",   "slk_validation_error", "slk_info",      "token_list",   "token_transaction_result",
    "wallet_details", "wallet_balance", "wallet_transactions", "address_book_entries", "address_book_entry",
    "slk_revoked",   "swap_result",    "wc_connect_result",  "wc_session_list", "wc_disconnect_result",
};
// Catches a count mismatch only; the order of the names is not checked.
static_assert(std::size(kTags) == std::variant_size_v<McpResponse::Kind>);

// The tag key given here is the same "type" that to_value passes to write_tagged, so what is
// written can be read back.
constexpr vorn_json::TaggedSpec kTagged{"internally tagged enum McpResponse", "type", kTags};

}  // namespace

// Moves both arguments into an Error kind; pass std::nullopt when no request id is known.
McpResponse error_response(std::optional<std::string> request_id, std::string message) {
  return McpResponse{McpResponse::Error{std::move(request_id), std::move(message)}};
}

std::span<const std::string_view> mcp_response_tags() { return kTags; }

// There is no lookup by name: the active alternative's index selects the entry directly, and the
// returned view points into the static table, so it stays valid.
std::string_view tag(const McpResponse& r) { return kTags[r.kind.index()]; }

// The single writer that both to_json and to_json_pretty format, so the two texts carry the same
// keys.
vorn_json::Value to_value(const McpResponse& r) { return vorn_core::json::write_tagged(r.kind, "type", kTags); }

std::string to_json(const McpResponse& r) { return vorn_json::to_compact(to_value(r)); }

std::string to_json_pretty(const McpResponse& r) { return vorn_json::to_pretty(to_value(r)); }

std::expected<McpResponse, vorn_json::Error> read_mcp_response(vorn_json::In in) {
  // Decodes straight into the variant; on failure the reader's error is moved out unchanged.
  auto kind = vorn_core::json::read_tagged<McpResponse::Kind>(in, kTagged, "struct variant McpResponse::");
  if (!kind) return std::unexpected(std::move(kind.error()));
  return McpResponse{std::move(*kind)};
}

std::expected<McpResponse, vorn_json::Error> mcp_response_from_text(std::string_view text) {
  // Parses through from_secret_text, as envelope and bridged lines do, while relay frames and
  // receipts use from_text.
  return vorn_json::from_secret_text(text, read_mcp_response);
}

std::string debug_text(const McpResponse& r) {
  std::string out;
  // Appends to an empty string, so the result holds only this response's text.
  vorn_core::json::debug_tagged(out, r.kind);
  return out;
}

}  // namespace zere_zover
