// The records the daemon returns as "data" of its listing and status replies.
// Every field always present (absent values as null) unless said otherwise,
// object keys in ascending byte order, times as RFC 3339 in UTC with "+00:00".
// Their readers are in proto/daemon_records_read.hpp.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "codec/time.hpp"
#include "codec/uuid.hpp"
#include "core/slk.hpp"
#include "json/value.hpp"
#include "proto/daemon_status.hpp"
#include "proto/request_outcome.hpp"
#include "proto/response_records.hpp"

namespace zere_zover {

struct WalletResponse {
  vorn_codec::Uuid id;
  std::string name;
  std::string address;
  std::string network;  // "solana", "bitcoin", "ethereum"
  std::uint64_t balance = 0;  // lamports
  std::string balance_sol;    // sol_text(balance)
  std::string protection_level;  // "cleartext", "password", "keyfile"
  std::optional<std::string> custom_cluster;
  std::optional<std::string> custom_rpc_url;
  std::uint64_t auto_refresh_secs = 0;
  std::optional<std::string> key_file_path;
  bool pinned = false;
  vorn_codec::UtcTime created_at{};
  std::uint64_t unlock_timeout_secs = 0;
};

// The wallet WalletImport stored.
struct ImportedWalletResponse {
  vorn_codec::Uuid id;
  std::string name;
  std::string address;
};

struct BalanceResponse {
  vorn_codec::Uuid wallet_id;
  std::string name;
  std::uint64_t balance_lamports = 0;
  std::string balance_sol;
};

// A balance as WalletBalance answers it: the figure, and whether it was read
// from the chain just now or is the stored one standing in for a failed read.
struct WalletBalanceResponse : BalanceResponse {
  bool from_chain = false;
  std::optional<vorn_codec::UtcTime> read_at;  // written only when read from the chain
  std::optional<std::string> chain_error;      // why not, written only when not
};

struct TokenBalanceResponse {
  std::string mint;
  std::string token_account;
  std::uint64_t amount = 0;  // smallest units
  std::string balance;       // whole tokens, decimal text
  std::uint8_t decimals = 0;
  std::optional<std::string> symbol;
  std::optional<std::string> name;
};

struct SlkResponse {
  vorn_codec::Uuid id;
  std::string name;
  std::string token;   // the key's credential, shown to the human who owns it
  std::string status;  // "Active", "Expired", "Revoked", "Pending"
  std::vector<vorn_codec::Uuid> wallet_ids;
  vorn_core::SlkPermissions permissions;
  vorn_core::SlkConstraints constraints;
  std::string amount_used;
  vorn_codec::UtcTime valid_from{};
  vorn_codec::UtcTime valid_until{};
  vorn_codec::UtcTime created_at{};
  bool revoked = false;
  // When it was revoked; written only for a revoked key (the Keys tab shows it).
  std::optional<vorn_codec::UtcTime> revoked_at;
};

struct RequestResponse {
  std::string id;
  std::string action;
  std::string description;
  std::string status;  // "Pending", "Approved", "Denied"
  vorn_codec::UtcTime received_at{};
  std::optional<vorn_codec::UtcTime> decided_at;
  std::optional<std::string> tx_signature;
  // How the approved execution ended; none until it ran.
  std::optional<ExecutionOutcome> outcome;
  // What the request does, while it still waits for a decision.
  std::optional<vorn_json::Value> details;
};

// The answer to an approval: the request was approved, and how its execution ended.
struct ApprovalResponse {
  bool approved = true;
  ExecutionOutcome outcome;
  std::string request_id;
};

struct AddressBookResponse {
  std::int64_t id = 0;
  std::string name;
  std::string address;
  std::string network;
  std::optional<std::string> memo;
};

// Lamports as SOL with exactly nine decimals: 1 -> "0.000000001".
std::string sol_text(std::uint64_t lamports);
// Reply timestamps: "2024-05-01T12:00:00+00:00", fractions only when not zero.
std::string reply_time_text(vorn_codec::UtcTime t);

// A key as listed, its status computed at `now`.
SlkResponse slk_response(const vorn_core::Slk& key, vorn_codec::UtcTime now);

vorn_json::Value to_value(const WalletResponse& r);
vorn_json::Value to_value(const ImportedWalletResponse& r);
vorn_json::Value to_value(const BalanceResponse& r);
vorn_json::Value to_value(const WalletBalanceResponse& r);
vorn_json::Value to_value(const TokenBalanceResponse& r);
vorn_json::Value to_value(const SlkResponse& r);
vorn_json::Value to_value(const RequestResponse& r);
vorn_json::Value to_value(const ApprovalResponse& r);
vorn_json::Value to_value(const AddressBookResponse& r);
// One stored WalletConnect session, as WcSessionList answers it.
vorn_json::Value to_value(const WcSessionData& r);

// A list reply: the JSON array of the records, empty when there are none.
template <class T>
vorn_json::Value to_list_value(std::span<const T> records) {
  vorn_json::Value array = vorn_json::Value::array();
  for (const auto& r : records) array.push(to_value(r));
  return array;
}

}  // namespace zere_zover
