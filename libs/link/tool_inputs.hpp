// The input record of each bridge tool, as an agent fills it in through the
// tool's arguments. Amounts and budgets stay text; key tokens are shown redacted
// in debug texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "core/json_binding.hpp"
#include "proto/slk_grant_input.hpp"
#include "proto/token_constraint_input.hpp"
#include "proto/tx_filter.hpp"

namespace vorn_link {

using zere_zover::TokenConstraintInput;
using zere_zover::TokenConstraintInputMap;

// The keys with no presence mark in this type's describe table (name, address) are the ones its
// published schema lists as required; network and memo may be absent.
struct AddressBookAddInput {
  std::string name;
  std::string address;
  std::optional<std::string> network;  // "solana" is filled in when the request is built
  std::optional<std::string> memo;
  // Wrapped in secret in this type's field table, as is each slk field in this header.
  std::optional<std::string> slk;
};

struct AddressBookListInput {
  std::optional<std::string> slk;
};

struct GetSlkInfoInput {
  // Here the token is the tool's subject rather than an optional credential, so it is required
  // and, like the slk fields, wrapped in secret.
  std::string token;
};

// The grant's fields are arguments beside the tool's own.
struct RequestSlkInput : zere_zover::SlkGrantInput {
  // name and wallet_names are the type's own required fields; the permissions, budgets and token
  // rules are inherited from SlkGrantInput and reach the field table through base_key.
  std::string name;
  std::vector<std::string> wallet_names;
  // The schema requires this field with minimum 0; the initializer only gives a
  // default-constructed record a defined value. Example from the schema text: 3600 for one hour.
  std::uint64_t duration_secs = 0;
};

struct SlkRevokeInput {
  // Required like GetSlkInfoInput's token, and likewise wrapped in secret in its field table.
  std::string token;
};

// The four tools that only name a wallet share this shape; each has its own type
// so that its schema carries its own title and descriptions.
struct WalletBalanceInput {
  std::string wallet;
  std::optional<std::string> slk;
};
struct WalletDetailsInput {
  std::string wallet;
  std::optional<std::string> slk;
};
struct WalletReceiveInput {
  std::string wallet;
  std::optional<std::string> slk;
};
struct WalletTokenListInput {
  std::string wallet;
  std::optional<std::string> slk;
};

// The schema's slk description says the token narrows the listed wallets to those it permits.
struct WalletListInput {
  std::optional<std::string> slk;
};

struct WalletSendInput {
  std::string wallet;
  std::string recipient;
  // Text such as "1.5", as the schema describes it; this type does no conversion.
  std::string amount;
  std::optional<std::string> slk;
};

struct WalletSwapInput {
  std::string wallet;
  std::string input_mint;
  std::string output_mint;
  std::string amount;
  // Basis points: 50 means 50/10000 = 0.5%. std::uint16_t limits it to 0..65535, the same range
  // the schema publishes.
  std::optional<std::uint16_t> slippage_bps;
  std::optional<std::string> platform;
  std::optional<std::string> slk;
};

struct WalletTokenSendInput {
  std::string wallet;
  std::string mint;
  std::string recipient;
  std::string amount;
  std::optional<std::string> slk;
};

// Every field is optional, here and in the schema, so an empty object is a valid filter.
struct TxFilterInput {
  std::optional<std::string> direction;
  std::optional<std::string> min_amount;
  std::optional<std::string> max_amount;
  std::optional<std::string> counterparty;
  std::optional<std::string> token_mint;
  // Unix timestamps in seconds, lower and upper bound, per the schema descriptions.
  std::optional<std::int64_t> after;
  std::optional<std::int64_t> before;
  // The schema text states a default of 20 and a cap of 100; this type only holds the number or
  // its absence, bounded by nothing beyond uint32.
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

struct WalletTransactionsInput {
  std::string wallet;
  // Published as an anyOf of a reference to the TxFilterInput definition and null; converted field
  // for field by to_tx_filter.
  std::optional<TxFilterInput> filter;
  std::optional<std::string> slk;
};

struct WcConnectInput {
  std::string uri;  // carries the pairing key: never logged
};

struct WcDisconnectInput {
  // Per the schema text, a topic prefix of at least 8 characters or the peer DApp's name; not
  // wrapped in secret, unlike WcConnectInput's uri.
  std::string session;
};

// No arguments: its schema is an object with no properties and no required list.
struct WcSessionsInput {};

// The request filter, field for field.
zere_zover::TxFilter to_tx_filter(const TxFilterInput& f);

// ---- Field tables (drive decoding and debug texts) ----

namespace input_fields {
using vorn_core::json::key;
using vorn_core::json::make_desc;
using vorn_core::json::secret;
// kOpt marks fields the schema types as nullable or as an anyOf with null; each such field
// declared in this header is a std::optional.
inline constexpr auto kOpt = vorn_core::json::Presence::Optional;
// kDef marks fields whose schema publishes a default: false for the permission flags, [] for
// whitelist, allowed_tokens and denied_tokens, {} for token_constraints.
inline constexpr auto kDef = vorn_core::json::Presence::Defaulted;
}  // namespace input_fields

// Each describe overload is picked by a std::type_identity tag, so the table is chosen from the
// type alone with no object at hand, and as constexpr it can be evaluated at compile time.
constexpr auto describe(std::type_identity<AddressBookAddInput>) {
  using namespace input_fields;
  using T = AddressBookAddInput;
  // The key strings match the property names tool_schema.cpp publishes for the same type; they are
  // separate literals, so a rename has to be made in both places.
  return make_desc("AddressBookAddInput", key("name", &T::name), key("address", &T::address),
                   key("network", &T::network, kOpt), key("memo", &T::memo, kOpt), secret(key("slk", &T::slk, kOpt)));
}
constexpr auto describe(std::type_identity<AddressBookListInput>) {
  using namespace input_fields;
  using T = AddressBookListInput;
  return make_desc("AddressBookListInput", secret(key("slk", &T::slk, kOpt)));
}
constexpr auto describe(std::type_identity<GetSlkInfoInput>) {
  using namespace input_fields;
  using T = GetSlkInfoInput;
  return make_desc("GetSlkInfoInput", secret(key("token", &T::token)));
}
constexpr auto describe(std::type_identity<RequestSlkInput>) {
  using namespace input_fields;
  using vorn_core::json::base_key;
  using T = RequestSlkInput;
  // Keys follow the schema's property order, with duration_secs, the type's own field, placed
  // among the inherited ones reached through base_key.
  return make_desc("RequestSlkInput", key("name", &T::name), key("wallet_names", &T::wallet_names),
                   base_key<T>("can_balance", &T::can_balance, kDef),
                   base_key<T>("can_receive", &T::can_receive, kDef),
                   base_key<T>("can_send", &T::can_send, kDef), base_key<T>("can_sign", &T::can_sign, kDef),
                   base_key<T>("max_amount_per_tx", &T::max_amount_per_tx, kOpt),
                   base_key<T>("total_amount", &T::total_amount, kOpt), base_key<T>("whitelist", &T::whitelist, kDef),
                   key("duration_secs", &T::duration_secs), base_key<T>("can_send_tokens", &T::can_send_tokens, kDef),
                   base_key<T>("allowed_tokens", &T::allowed_tokens, kDef),
                   base_key<T>("denied_tokens", &T::denied_tokens, kDef),
                   base_key<T>("token_constraints", &T::token_constraints, kDef),
                   base_key<T>("can_swap", &T::can_swap, kDef), base_key<T>("max_slippage_bps", &T::max_slippage_bps, kOpt));
}
constexpr auto describe(std::type_identity<SlkRevokeInput>) {
  using namespace input_fields;
  using T = SlkRevokeInput;
  return make_desc("SlkRevokeInput", secret(key("token", &T::token)));
}
constexpr auto describe(std::type_identity<WalletBalanceInput>) {
  using namespace input_fields;
  using T = WalletBalanceInput;
  return make_desc("WalletBalanceInput", key("wallet", &T::wallet), secret(key("slk", &T::slk, kOpt)));
}
constexpr auto describe(std::type_identity<WalletDetailsInput>) {
  using namespace input_fields;
  using T = WalletDetailsInput;
  return make_desc("WalletDetailsInput", key("wallet", &T::wallet), secret(key("slk", &T::slk, kOpt)));
}
constexpr auto describe(std::type_identity<WalletReceiveInput>) {
  using namespace input_fields;
  using T = WalletReceiveInput;
  return make_desc("WalletReceiveInput", key("wallet", &T::wallet), secret(key("slk", &T::slk, kOpt)));
}
constexpr auto describe(std::type_identity<WalletTokenListInput>) {
  using namespace input_fields;
  using T = WalletTokenListInput;
  return make_desc("WalletTokenListInput", key("wallet", &T::wallet), secret(key("slk", &T::slk, kOpt)));
}
constexpr auto describe(std::type_identity<WalletListInput>) {
  using namespace input_fields;
  using T = WalletListInput;
  return make_desc("WalletListInput", secret(key("slk", &T::slk, kOpt)));
}
constexpr auto describe(std::type_identity<WalletSendInput>) {
  using namespace input_fields;
  using T = WalletSendInput;
  return make_desc("WalletSendInput", key("wallet", &T::wallet), key("recipient", &T::recipient),
                   key("amount", &T::amount), secret(key("slk", &T::slk, kOpt)));
}
constexpr auto describe(std::type_identity<WalletSwapInput>) {
  using namespace input_fields;
  using T = WalletSwapInput;
  return make_desc("WalletSwapInput", key("wallet", &T::wallet), key("input_mint", &T::input_mint),
                   key("output_mint", &T::output_mint), key("amount", &T::amount),
                   key("slippage_bps", &T::slippage_bps, kOpt), key("platform", &T::platform, kOpt),
                   secret(key("slk", &T::slk, kOpt)));
}
constexpr auto describe(std::type_identity<WalletTokenSendInput>) {
  using namespace input_fields;
  using T = WalletTokenSendInput;
  return make_desc("WalletTokenSendInput", key("wallet", &T::wallet), key("mint", &T::mint),
                   key("recipient", &T::recipient), key("amount", &T::amount), secret(key("slk", &T::slk, kOpt)));
}
// None of these keys is wrapped in secret: the filter carries no token.
constexpr auto describe(std::type_identity<TxFilterInput>) {
  using namespace input_fields;
  using T = TxFilterInput;
  return make_desc("TxFilterInput", key("direction", &T::direction, kOpt), key("min_amount", &T::min_amount, kOpt),
                   key("max_amount", &T::max_amount, kOpt), key("counterparty", &T::counterparty, kOpt),
                   key("token_mint", &T::token_mint, kOpt), key("after", &T::after, kOpt),
                   key("before", &T::before, kOpt), key("limit", &T::limit, kOpt), key("offset", &T::offset, kOpt));
}
constexpr auto describe(std::type_identity<WalletTransactionsInput>) {
  using namespace input_fields;
  using T = WalletTransactionsInput;
  return make_desc("WalletTransactionsInput", key("wallet", &T::wallet), key("filter", &T::filter, kOpt),
                   secret(key("slk", &T::slk, kOpt)));
}
constexpr auto describe(std::type_identity<WcConnectInput>) {
  using namespace input_fields;
  using T = WcConnectInput;
  // The pairing URI is wrapped in secret just like the token fields.
  return make_desc("WcConnectInput", secret(key("uri", &T::uri)));
}
constexpr auto describe(std::type_identity<WcDisconnectInput>) {
  using namespace input_fields;
  using T = WcDisconnectInput;
  return make_desc("WcDisconnectInput", key("session", &T::session));
}
constexpr auto describe(std::type_identity<WcSessionsInput>) {
  // With no keys to take the type from, the record type is given as a template argument.
  return vorn_core::json::make_desc<WcSessionsInput>("WcSessionsInput");
}

}  // namespace vorn_link
