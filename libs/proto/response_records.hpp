// Records carried inside agent responses. Every key is always written; empty
// optionals as null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "core/json_binding.hpp"
#include "proto/token_constraint_input.hpp"

namespace zere_zover {

// A wallet as listed to an agent: all five keys are text, so the balance reaches the agent as
// formatted text, not as a number. The defaulted == compares every member.
struct WalletInfo {
  std::string id;  // short id: first four characters of the wallet's UUID text
  std::string name;
  std::string address;
  std::string network;  // "Solana", "Bitcoin", "Ethereum"
  std::string balance;  // SOL with nine places
  friend bool operator==(const WalletInfo&, const WalletInfo&) = default;
};

// A token held by a wallet; symbol and name may be unknown and are then written as null.
struct TokenInfo {
  std::string mint;
  std::optional<std::string> symbol;
  std::optional<std::string> name;
  std::string balance;  // raw amount shifted by `decimals` places
  // With the default of 0, the balance text is the raw amount unshifted.
  std::uint8_t decimals = 0;
  friend bool operator==(const TokenInfo&, const TokenInfo&) = default;
};

// A saved recipient; the id is a signed 64-bit number and the memo is written as null when absent.
struct AddressBookContact {
  std::int64_t id = 0;
  std::string name;
  std::string address;
  std::string network;
  std::optional<std::string> memo;
  friend bool operator==(const AddressBookContact&, const AddressBookContact&) = default;
};

// A connected session as listed to an agent; both times default to 0.
struct WcSessionData {
  std::string topic;
  std::string peer_name;
  std::string peer_url;
  std::string wallet_address;
  std::uint64_t expiry = 0;      // Unix seconds
  std::uint64_t created_at = 0;  // Unix seconds
  friend bool operator==(const WcSessionData&, const WcSessionData&) = default;
};

// One history entry. tx_records_from_history builds these either from this table's JSON or from a
// stored row, and a stored row never sets the token fields or the memo.
struct TxRecord {
  std::string signature;
  std::int64_t timestamp = 0;  // block time, Unix seconds; 0 when unknown
  std::string direction;       // "Sent", "Received", "Unknown"
  std::string amount;          // base units / 10^9, nine places; empty when unknown
  std::optional<std::string> counterparty;
  std::optional<std::string> token_mint;
  std::optional<std::string> token_symbol;
  std::optional<std::string> memo;
  // Defaults to false, so a record counts as failed unless the source says otherwise.
  bool success = false;
  friend bool operator==(const TxRecord&, const TxRecord&) = default;
};

// A wallet in a key's scope. slk_info_data always sets the id and takes the name and address from
// its lookup, leaving them empty when the wallet is not found.
struct SlkWalletInfo {
  std::string id;  // full hyphenated UUID
  std::string name;
  std::string address;
  friend bool operator==(const SlkWalletInfo&, const SlkWalletInfo&) = default;
};

// Everything an agent is told about a short-lived key, as filled by slk_info_data; the two budgets
// are written as null when the key has none.
struct SlkInfoData {
  std::string name;
  std::string status;
  std::optional<std::string> remaining_budget;
  std::optional<std::string> total_budget;
  std::string amount_used;
  std::string valid_until;  // RFC 3339 with "+00:00"
  std::string valid_from;
  std::vector<SlkWalletInfo> wallets;
  bool can_balance = false;
  bool can_receive = false;
  bool can_send = false;
  bool can_sign = false;
  bool can_swap = false;
  bool can_send_tokens = false;
  std::vector<std::string> allowed_tokens;
  std::vector<std::string> denied_tokens;
  TokenConstraintInputMap token_constraints;
  // Held in 16 bits, so at most 65535 basis points.
  std::optional<std::uint16_t> max_slippage_bps;
  std::optional<std::string> max_amount_per_tx;
  std::vector<std::string> whitelist;
  friend bool operator==(const SlkInfoData&, const SlkInfoData&) = default;
};

// ---- Field tables ----

constexpr auto describe(std::type_identity<WalletInfo>) {
  using vorn_core::json::key;
  using T = WalletInfo;
  // Each key string is the member's own name, and the table lists members in declaration order,
  // which is the order the keys follow.
  return vorn_core::json::make_desc("WalletInfo", key("id", &T::id), key("name", &T::name),
                                    key("address", &T::address), key("network", &T::network),
                                    key("balance", &T::balance));
}

constexpr auto describe(std::type_identity<TokenInfo>) {
  using vorn_core::json::key;
  using vorn_core::json::Presence;
  using T = TokenInfo;
  // symbol and name are marked Optional; with no Emit given, the file's rule applies and an empty
  // one is written as null.
  return vorn_core::json::make_desc("TokenInfo", key("mint", &T::mint),
                                    key("symbol", &T::symbol, Presence::Optional),
                                    key("name", &T::name, Presence::Optional), key("balance", &T::balance),
                                    key("decimals", &T::decimals));
}

constexpr auto describe(std::type_identity<AddressBookContact>) {
  using vorn_core::json::key;
  using vorn_core::json::Presence;
  using T = AddressBookContact;
  // Only the memo is marked Optional; every other key must hold a value.
  return vorn_core::json::make_desc("AddressBookContact", key("id", &T::id), key("name", &T::name),
                                    key("address", &T::address), key("network", &T::network),
                                    key("memo", &T::memo, Presence::Optional));
}

constexpr auto describe(std::type_identity<WcSessionData>) {
  using vorn_core::json::key;
  using T = WcSessionData;
  // Every field is required, including both Unix-second times.
  return vorn_core::json::make_desc("WcSessionData", key("topic", &T::topic), key("peer_name", &T::peer_name),
                                    key("peer_url", &T::peer_url), key("wallet_address", &T::wallet_address),
                                    key("expiry", &T::expiry), key("created_at", &T::created_at));
}

constexpr auto describe(std::type_identity<TxRecord>) {
  using vorn_core::json::key;
  using vorn_core::json::Presence;
  using T = TxRecord;
  // opt only shortens the four Optional markings below.
  constexpr auto opt = Presence::Optional;
  // The four optional text fields carry Presence::Optional; signature, timestamp, direction,
  // amount and success do not.
  return vorn_core::json::make_desc("TxRecord", key("signature", &T::signature), key("timestamp", &T::timestamp),
                                    key("direction", &T::direction), key("amount", &T::amount),
                                    key("counterparty", &T::counterparty, opt),
                                    key("token_mint", &T::token_mint, opt),
                                    key("token_symbol", &T::token_symbol, opt), key("memo", &T::memo, opt),
                                    key("success", &T::success));
}

constexpr auto describe(std::type_identity<SlkWalletInfo>) {
  using vorn_core::json::key;
  using T = SlkWalletInfo;
  // The same three keys as the struct, all required.
  return vorn_core::json::make_desc("SlkWalletInfo", key("id", &T::id), key("name", &T::name),
                                    key("address", &T::address));
}

constexpr auto describe(std::type_identity<SlkInfoData>) {
  using vorn_core::json::key;
  using vorn_core::json::Presence;
  using T = SlkInfoData;
  constexpr auto opt = Presence::Optional;
  // def marks the five grant fields below that carry Presence::Defaulted.
  constexpr auto def = Presence::Defaulted;
  // can_swap, can_send_tokens, the two token lists and token_constraints are marked Defaulted,
  // while can_balance, can_receive, can_send, can_sign, wallets and whitelist carry no marking.
  return vorn_core::json::make_desc(
      "SlkInfoData", key("name", &T::name), key("status", &T::status),
      key("remaining_budget", &T::remaining_budget, opt), key("total_budget", &T::total_budget, opt),
      key("amount_used", &T::amount_used), key("valid_until", &T::valid_until), key("valid_from", &T::valid_from),
      key("wallets", &T::wallets), key("can_balance", &T::can_balance), key("can_receive", &T::can_receive),
      key("can_send", &T::can_send), key("can_sign", &T::can_sign), key("can_swap", &T::can_swap, def),
      key("can_send_tokens", &T::can_send_tokens, def), key("allowed_tokens", &T::allowed_tokens, def),
      key("denied_tokens", &T::denied_tokens, def), key("token_constraints", &T::token_constraints, def),
      key("max_slippage_bps", &T::max_slippage_bps, opt), key("max_amount_per_tx", &T::max_amount_per_tx, opt),
      key("whitelist", &T::whitelist));
}

}  // namespace zere_zover
