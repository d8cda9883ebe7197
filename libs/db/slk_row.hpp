// Rows of `slks` and `slk_usage` as read, and their conversions into the key
// records. Conversion failures are Parse errors naming the column.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "core/slk.hpp"
#include "core/slk_usage.hpp"
#include "db/error.hpp"

namespace vorn_db {

struct SlkRow {
  std::string id;
  std::string token;
  std::string name;
  std::string wallet_ids;  // JSON array of UUID texts
  std::int64_t can_balance = 0;
  std::int64_t can_receive = 0;
  std::int64_t can_send = 0;
  std::int64_t can_sign = 0;
  std::int64_t can_send_tokens = 0;
  std::string allowed_tokens;  // JSON array
  std::string denied_tokens;   // JSON array
  std::optional<std::string> max_amount_per_tx;
  std::optional<std::string> total_amount;
  std::string amount_used;
  std::string whitelist;          // JSON array
  std::string token_constraints;  // JSON object mint -> limits
  std::string valid_from;
  std::string valid_until;
  std::int64_t fallback_to_approval = 0;
  std::int64_t revoked = 0;
  std::optional<std::string> revoked_at;
  std::string created_at;
  std::int64_t can_swap = 0;
  std::optional<std::int64_t> max_slippage_bps;
};

struct SlkUsageRow {
  std::string id;
  std::string slk_id;
  std::string timestamp;
  std::string operation;
  std::string wallet_id;
  std::string network;
  std::optional<std::string> amount;
  std::optional<std::string> recipient;
  std::optional<std::string> tx_id;
  std::int64_t success = 0;
  std::optional<std::string> error;
  std::optional<std::string> outcome;
  // While its claim is open its send may still land: the claim, and the
  // signature of the send kept for its request (none before one is kept).
  std::optional<std::string> claim = std::nullopt;
  std::optional<std::string> sent_signature = std::nullopt;
};

// Checks id, wallet_ids, whitelist, allowed_tokens, denied_tokens,
// token_constraints, valid_from, valid_until, created_at, revoked_at in that order.
std::expected<vorn_core::Slk, DbError> to_slk(const SlkRow& row);
// Checks id, slk_id, wallet_id, timestamp in that order.
// A use whose claim is open reads "unknown" (it may have landed), naming its
// send's signature, until its send's end closes the claim.
std::expected<vorn_core::SlkUsage, DbError> to_slk_usage(const SlkUsageRow& row);

// The stored texts of a key's lists.
std::string wallet_ids_text(const std::vector<vorn_codec::Uuid>& ids);
std::string string_list_text(const std::vector<std::string>& items);

}  // namespace vorn_db
