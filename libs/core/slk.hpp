// Short-lived keys: what the human lets agents do without asking each time.
// Plain records with their JSON forms; nothing here checks a field.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/time.hpp"
#include "codec/uuid.hpp"
#include "json/error.hpp"
#include "json/read.hpp"
#include "json/value.hpp"

namespace vorn_core {

// Limits of a key for one token mint. Amounts are decimal texts.
struct TokenConstraints {
  std::optional<std::string> max_amount_per_tx;
  std::optional<std::string> total_budget;
  std::string amount_used;  // empty when never set; reads as zero
  std::vector<std::string> recipient_whitelist;

  friend bool operator==(const TokenConstraints&, const TokenConstraints&) = default;
};

// Mint address to its limits.
using TokenConstraintsMap = std::map<std::string, TokenConstraints>;

struct SlkPermissions {
  bool can_balance = false;
  bool can_receive = false;
  bool can_send = false;
  bool can_sign = false;
  bool can_send_tokens = false;
  std::vector<std::string> allowed_tokens;
  std::vector<std::string> denied_tokens;
  bool can_swap = false;

  friend bool operator==(const SlkPermissions&, const SlkPermissions&) = default;
};

struct SlkConstraints {
  std::optional<std::string> max_amount_per_tx;  // SOL per transaction
  std::optional<std::string> total_amount;       // SOL over the key's life
  std::vector<std::string> whitelist;            // empty: any recipient
  TokenConstraintsMap token_constraints;
  std::optional<std::uint16_t> max_slippage_bps;

  friend bool operator==(const SlkConstraints&, const SlkConstraints&) = default;
};

struct Slk {
  vorn_codec::Uuid id;
  std::string token;  // the credential an agent presents; never logged
  std::string name;
  std::vector<vorn_codec::Uuid> wallet_ids;
  SlkPermissions permissions;
  SlkConstraints constraints;
  std::string amount_used = "0";  // SOL
  vorn_codec::UtcTime valid_from{};
  vorn_codec::UtcTime valid_until{};
  bool fallback_to_approval = false;
  bool revoked = false;
  std::optional<vorn_codec::UtcTime> revoked_at;
  vorn_codec::UtcTime created_at{};

  friend bool operator==(const Slk&, const Slk&) = default;
};

// ---- JSON values (object keys sorted once printed, as every in-memory value) ----

vorn_json::Value to_value(const SlkPermissions& p);
vorn_json::Value to_value(const SlkConstraints& c);
vorn_json::Value to_value(const TokenConstraints& t);
vorn_json::Value to_value(const Slk& k);

std::expected<SlkPermissions, vorn_json::Error> read_slk_permissions(vorn_json::In in);
std::expected<SlkConstraints, vorn_json::Error> read_slk_constraints(vorn_json::In in);
std::expected<TokenConstraints, vorn_json::Error> read_token_constraints(vorn_json::In in);
// A missing `fallback_to_approval` reads as false, so key lists that leave it out
// (the daemon's key records) still read.
std::expected<Slk, vorn_json::Error> read_slk(vorn_json::In in);
// A JSON array of keys; the first bad element fails the whole list.
std::expected<std::vector<Slk>, vorn_json::Error> read_slk_list(vorn_json::In in);

// One line for diagnostic logs; the token is redacted.
std::string debug_text(const Slk& k);

// ---- Per-mint limits as stored text ----

// One compact object, keys in declared order, absent amounts as null.
std::string token_constraints_to_text(const TokenConstraints& t);
// The whole map as one compact object ("{}" when empty).
std::string token_constraints_map_to_text(const TokenConstraintsMap& m);
std::expected<TokenConstraintsMap, vorn_json::Error> token_constraints_map_from_text(std::string_view text);

}  // namespace vorn_core
