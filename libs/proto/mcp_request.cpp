/*
 * Binds each McpRequest kind to its JSON shape and maps the variant to and from its "type" tag.
 * Each describe overload lists one kind's keys in declared order, each with a member pointer and
 * any presence rule, and the json binding uses these lists to read, write and debug-print. kTags
 * holds the tag for each variant index. read_mcp_request and to_value both go through the tagged
 * helpers with this same table, so a kind's tag is the same in both directions.
 */
#include "proto/mcp_request.hpp"

#include <type_traits>

#include "json/write.hpp"

namespace zere_zover {

using vorn_core::json::key;
using vorn_core::json::make_desc;
using vorn_core::json::Presence;
using R = McpRequest;

// AddressBookAdd's member initializer calls this, so a request built in code without a network
// gets "solana".
std::string default_network() { return "solana"; }

// Found by overload on std::type_identity; each key pairs a JSON name with a member pointer, and
// key order here is the order written.
constexpr auto describe(std::type_identity<R::WalletReceive>) {
  using T = R::WalletReceive;
  return make_desc("WalletReceive", key("request_id", &T::request_id), key("wallet_name", &T::wallet_name));
}
constexpr auto describe(std::type_identity<R::WalletSend>) {
  using T = R::WalletSend;
  return make_desc("WalletSend", key("request_id", &T::request_id), key("wallet_name", &T::wallet_name),
                   key("recipient", &T::recipient), key("amount", &T::amount));
}
constexpr auto describe(std::type_identity<R::WalletList>) {
  return make_desc("WalletList", key("request_id", &R::WalletList::request_id));
}
// The grant's fields are inherited from SlkGrantInput, so &T::can_balance has a
// pointer-to-SlkGrantInput-member type. For that reason they use base_key with T named explicitly,
// while the request's own members use key. Most grant keys carry no presence argument, while the
// two limits are Optional and the later token and swap keys are Defaulted.
constexpr auto describe(std::type_identity<R::RequestSlk>) {
  using T = R::RequestSlk;
  using vorn_core::json::base_key;
  constexpr auto def = Presence::Defaulted;
  return make_desc("RequestSlk", key("request_id", &T::request_id), key("name", &T::name),
                   key("wallet_names", &T::wallet_names), base_key<T>("can_balance", &T::can_balance),
                   base_key<T>("can_receive", &T::can_receive), base_key<T>("can_send", &T::can_send),
                   base_key<T>("can_sign", &T::can_sign),
                   base_key<T>("max_amount_per_tx", &T::max_amount_per_tx, Presence::Optional),
                   base_key<T>("total_amount", &T::total_amount, Presence::Optional),
                   base_key<T>("whitelist", &T::whitelist), key("duration_secs", &T::duration_secs),
                   base_key<T>("can_send_tokens", &T::can_send_tokens, def),
                   base_key<T>("allowed_tokens", &T::allowed_tokens, def),
                   base_key<T>("denied_tokens", &T::denied_tokens, def),
                   base_key<T>("token_constraints", &T::token_constraints, def),
                   base_key<T>("can_swap", &T::can_swap, def),
                   base_key<T>("max_slippage_bps", &T::max_slippage_bps, def));
}
constexpr auto describe(std::type_identity<R::GetSlkInfo>) {
  using T = R::GetSlkInfo;
  // secret wraps the token key so the debug printer does not show its value. SlkRevoke's token is
  // wrapped the same way.
  return make_desc("GetSlkInfo", key("request_id", &T::request_id),
                   vorn_core::json::secret(key("token", &T::token)));
}
constexpr auto describe(std::type_identity<R::WalletTokenList>) {
  using T = R::WalletTokenList;
  return make_desc("WalletTokenList", key("request_id", &T::request_id), key("wallet_name", &T::wallet_name));
}
constexpr auto describe(std::type_identity<R::WalletTokenSend>) {
  using T = R::WalletTokenSend;
  return make_desc("WalletTokenSend", key("request_id", &T::request_id), key("wallet_name", &T::wallet_name),
                   key("mint", &T::mint), key("recipient", &T::recipient), key("amount", &T::amount));
}
constexpr auto describe(std::type_identity<R::WalletDetails>) {
  using T = R::WalletDetails;
  return make_desc("WalletDetails", key("request_id", &T::request_id), key("wallet_name", &T::wallet_name));
}
constexpr auto describe(std::type_identity<R::WalletBalance>) {
  using T = R::WalletBalance;
  return make_desc("WalletBalance", key("request_id", &T::request_id), key("wallet_name", &T::wallet_name));
}
constexpr auto describe(std::type_identity<R::WalletTransactions>) {
  using T = R::WalletTransactions;
  return make_desc("WalletTransactions", key("request_id", &T::request_id), key("wallet_name", &T::wallet_name),
                   key("filter", &T::filter, Presence::Defaulted));
}
constexpr auto describe(std::type_identity<R::AddressBookList>) {
  return make_desc("AddressBookList", key("request_id", &R::AddressBookList::request_id));
}
constexpr auto describe(std::type_identity<R::AddressBookAdd>) {
  using T = R::AddressBookAdd;
  return make_desc("AddressBookAdd", key("request_id", &T::request_id), key("name", &T::name),
                   key("address", &T::address), key("network", &T::network, Presence::Defaulted),
                   key("memo", &T::memo, Presence::Optional, vorn_core::json::Emit::SkipWhenNone));
}
constexpr auto describe(std::type_identity<R::SlkRevoke>) {
  using T = R::SlkRevoke;
  return make_desc("SlkRevoke", key("request_id", &T::request_id), vorn_core::json::secret(key("token", &T::token)));
}
constexpr auto describe(std::type_identity<R::WalletSwap>) {
  using T = R::WalletSwap;
  return make_desc("WalletSwap", key("request_id", &T::request_id), key("wallet_name", &T::wallet_name),
                   key("input_mint", &T::input_mint), key("output_mint", &T::output_mint), key("amount", &T::amount),
                   key("slippage_bps", &T::slippage_bps, Presence::Defaulted),
                   key("platform", &T::platform, Presence::Defaulted));
}
constexpr auto describe(std::type_identity<R::WcConnect>) {
  using T = R::WcConnect;
  return make_desc("WcConnect", key("request_id", &T::request_id), key("uri", &T::uri));
}
constexpr auto describe(std::type_identity<R::WcSessions>) {
  return make_desc("WcSessions", key("request_id", &R::WcSessions::request_id));
}
constexpr auto describe(std::type_identity<R::WcDisconnect>) {
  using T = R::WcDisconnect;
  return make_desc("WcDisconnect", key("request_id", &T::request_id), key("session", &T::session));
}

namespace {

// Listed index for index with McpRequest::Kind's alternatives; tag() and write_tagged look tags up
// by variant index. A new kind needs its tag at the same position. The static_assert below catches
// a wrong count but not two tags in the wrong order.
constexpr std::string_view kTags[] = {
    "wallet_receive",  "wallet_send",     "wallet_list",         "request_slk",       "get_slk_info",
    "wallet_token_list", "wallet_token_send", "wallet_details",   "wallet_balance",    "wallet_transactions",
    "address_book_list", "address_book_add", "slk_revoke",        "wallet_swap",       "wc_connect",
    "wc_sessions",     "wc_disconnect",
};
static_assert(std::size(kTags) == std::variant_size_v<McpRequest::Kind>);

// Handed to read_tagged: a description used in its error texts, the name of the tag member, and
// the tags.
constexpr vorn_json::TaggedSpec kTagged{"internally tagged enum McpRequest", "type", kTags};

}  // namespace

std::span<const std::string_view> mcp_request_tags() { return kTags; }

// For example, a WalletSwap request has variant index 13 and so gets "wallet_swap".
std::string_view tag(const McpRequest& r) { return kTags[r.kind.index()]; }

// The requires-expression chooses at compile time for each alternative. WalletSend yields a
// pointer to its wallet_name, and WalletList, which has none, yields nullptr. The pointer refers
// into r and is only good while r keeps that kind.
std::string* named_wallet(McpRequest& r) {
  return std::visit(
      [](auto& kind) -> std::string* {
        if constexpr (requires { kind.wallet_name; })
          return &kind.wallet_name;
        else
          return nullptr;
      },
      r.kind);
}

// Reuses the non-const visitor through const_cast; returning it as const keeps callers from
// writing through it.
const std::string* named_wallet(const McpRequest& r) { return named_wallet(const_cast<McpRequest&>(r)); }

std::optional<std::string> request_id(const McpRequest& r) {
  // Compiles only because every alternative has a request_id member; the value is copied, so the
  // result is always engaged.
  return std::visit([](const auto& k) { return std::optional<std::string>(k.request_id); }, r.kind);
}

vorn_json::Value to_value(const McpRequest& r) { return vorn_core::json::write_tagged(r.kind, "type", kTags); }

std::string to_json(const McpRequest& r) { return vorn_json::to_compact(to_value(r)); }

std::expected<McpRequest, vorn_json::Error> read_mcp_request(vorn_json::In in) {
  // The alternative is chosen by the "type" member through kTagged; on failure the reader's error
  // is passed on as is.
  auto kind = vorn_core::json::read_tagged<McpRequest::Kind>(in, kTagged, "struct variant McpRequest::");
  if (!kind) return std::unexpected(std::move(kind.error()));
  return McpRequest{std::move(*kind)};
}

std::expected<McpRequest, vorn_json::Error> mcp_request_from_text(std::string_view text) {
  // Parses the text and hands it to read_mcp_request.
  return vorn_json::from_secret_text(text, read_mcp_request);
}

std::string debug_text(const McpRequest& r) {
  std::string out;
  // Appends the tagged debug form of the kind into out.
  vorn_core::json::debug_tagged(out, r.kind);
  return out;
}

}  // namespace zere_zover
