// One recorded use of a short-lived key.
#pragma once

#include <expected>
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

struct SlkUsage {
  vorn_codec::Uuid id;
  vorn_codec::Uuid slk_id;
  vorn_codec::UtcTime timestamp{};
  std::string operation;
  vorn_codec::Uuid wallet_id;
  std::string network;  // "solana" gets explorer links
  std::optional<std::string> amount;
  std::optional<std::string> recipient;
  std::optional<std::string> tx_id;
  bool success = false;
  std::optional<std::string> error;
  // How the use ended: kUseSucceeded, kUseFailed or kUseUnknown (a transaction
  // went out and whether it landed is not known). Absent on records written
  // before it was kept: `success` then says it.
  std::optional<std::string> outcome;

  friend bool operator==(const SlkUsage&, const SlkUsage&) = default;
};

inline constexpr std::string_view kUseSucceeded = "success";
inline constexpr std::string_view kUseFailed = "failed";
inline constexpr std::string_view kUseUnknown = "unknown";

// The use's outcome, from `success` when the record has none.
std::string_view use_outcome(const SlkUsage& u);

// How a use's amount names the priority fee it set, as its last part
// ("0.1 + 0.05 SOL priority fee"): the fee, SOL text, and the part of it.
std::string priority_fee_part(std::string_view sol);
// The fee `amount` names so, as written; none when it names none. Read back
// for a swap kept before its fee had a column of its own.
std::optional<std::string> priority_fee_named(std::string_view amount);

// All 12 keys, absent values as null; keys sorted once printed.
vorn_json::Value to_value(const SlkUsage& u);
std::expected<SlkUsage, vorn_json::Error> read_slk_usage(vorn_json::In in);
// A JSON array of usage records; the first bad element fails the whole list.
std::expected<std::vector<SlkUsage>, vorn_json::Error> read_slk_usage_list(vorn_json::In in);

}  // namespace vorn_core
