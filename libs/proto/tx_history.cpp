/*
 * Turns raw history entries into TxRecords and filters them. Each entry is first read as a full
 * TxRecord; failing that, it is read as a stored row whose integer amount of base units becomes
 * nine-place text. An entry neither reading accepts is dropped. Amount bounds are compared exactly
 * as decimal text through decimal_parts and compare_decimal, so no floating point is involved.
 * bad_amount_bound lets a caller report an unreadable bound first, since tx_matches rejects every
 * record against such a bound.
 */
#include "proto/tx_history.hpp"

#include <cstdint>
#include <compare>
#include <optional>
#include <string_view>
#include <utility>

#include "codec/ascii.hpp"
#include "proto/amount_text.hpp"

namespace zere_zover {

namespace {

// A stored row carries its amount as base units; it reaches agents in the same
// nine-place text as chain entries.
std::optional<TxRecord> from_stored_row(const vorn_json::Value& v) {
  if (!v.is_object()) return std::nullopt;
  const auto* signature = v.find("signature");
  const auto* direction = v.find("direction");
  const auto* success = v.find("success");
  // A stored row needs a string signature, a string direction and a bool success; anything less
  // drops the row.
  if (signature == nullptr || !signature->is_string() || direction == nullptr || !direction->is_string() ||
      success == nullptr || !success->is_bool()) {
    return std::nullopt;
  }
  TxRecord record;
  record.signature = signature->as_string();
  record.direction = direction->as_string();
  record.success = success->as_bool();

  const auto* amount = v.find("amount");
  // Only an unsigned integer is read as an amount; absent or null leaves the amount empty, and any
  // other kind, such as a negative number or a string, drops the row. For example, 1500000000
  // becomes "1.500000000".
  if (amount != nullptr && amount->kind() == vorn_json::Kind::UInt) {
    record.amount = sol_amount_text(amount->as_uint());
  } else if (amount != nullptr && !amount->is_null()) {
    return std::nullopt;
  }
  const auto* timestamp = v.find("timestamp");
  if (timestamp != nullptr && timestamp->kind() == vorn_json::Kind::UInt) {
    // An unsigned value above INT64_MAX cannot fit the signed field, so the row is dropped rather
    // than wrapped; a negative Int is kept as it is.
    if (timestamp->as_uint() > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    record.timestamp = static_cast<std::int64_t>(timestamp->as_uint());
  } else if (timestamp != nullptr && timestamp->kind() == vorn_json::Kind::Int) {
    record.timestamp = timestamp->as_int();
  } else if (timestamp != nullptr && !timestamp->is_null()) {
    return std::nullopt;
  }
  const auto* counterparty = v.find("counterparty");
  if (counterparty != nullptr && counterparty->is_string()) {
    record.counterparty = counterparty->as_string();
  } else if (counterparty != nullptr && !counterparty->is_null()) {
    return std::nullopt;
  }
  // token_mint, token_symbol and memo are never read from a stored row and stay none.
  return record;
}

// A plain non-negative decimal text split into its whole part without leading
// zeros and its fraction without trailing zeros; none for anything else.
std::optional<std::pair<std::string_view, std::string_view>> decimal_parts(std::string_view text) {
  const auto dot = text.find('.');
  std::string_view whole = text.substr(0, dot);
  std::string_view fraction = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  // "" and "." have no digits and are rejected. "5." gives ("5", "") and ".5" gives ("", "5").
  // "007.250" gives ("7", "25"), and "0" gives ("", "").
  if (whole.empty() && fraction.empty()) return std::nullopt;
  for (std::string_view part : {whole, fraction})
    for (char c : part)
      if (c < '0' || c > '9') return std::nullopt;
  while (!whole.empty() && whole.front() == '0') whole.remove_prefix(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  return std::pair{whole, fraction};
}

// Exact order of two decimal texts that decimal_parts reads.
std::strong_ordering compare_decimal(std::pair<std::string_view, std::string_view> a,
                                     std::pair<std::string_view, std::string_view> b) {
  // With leading zeros gone, a longer whole part means a larger number; equal lengths compare
  // digit by digit.
  if (a.first.size() != b.first.size()) return a.first.size() <=> b.first.size();
  if (auto c = a.first.compare(b.first); c != 0) return c <=> 0;
  // With trailing zeros gone, fractions compare as text: "25" is before "3", matching 0.25 < 0.3.
  return a.second.compare(b.second) <=> 0;
}

}  // namespace

std::optional<std::string> bad_amount_bound(const TxFilter& filter) {
  for (const auto* bound : {&filter.min_amount, &filter.max_amount})
    if (*bound && !decimal_parts(**bound)) return **bound;
  return std::nullopt;
}

bool tx_matches(const TxRecord& record, const TxFilter& filter) {
  // Direction compares ASCII case-insensitively, so "sent" matches "Sent".
  if (filter.direction && vorn_codec::ascii_lower(*filter.direction) != vorn_codec::ascii_lower(record.direction))
    return false;
  if (filter.min_amount || filter.max_amount) {
    auto amount = decimal_parts(record.amount);
    // Under any amount bound, a record whose amount is empty or not plain decimal never matches.
    if (!amount) return false;
    if (filter.min_amount) {
      auto min = decimal_parts(*filter.min_amount);
      if (!min || compare_decimal(*amount, *min) < 0) return false;
    }
    if (filter.max_amount) {
      auto max = decimal_parts(*filter.max_amount);
      if (!max || compare_decimal(*amount, *max) > 0) return false;
    }
  }
  // Both values are optionals compared exactly, so a record without a counterparty fails any
  // counterparty filter.
  if (filter.counterparty && record.counterparty != filter.counterparty) return false;
  if (filter.token_mint && record.token_mint != filter.token_mint) return false;
  // Both ends are inclusive; a record with timestamp 0, meaning unknown, fails any positive
  // `after`.
  if (filter.after && record.timestamp < *filter.after) return false;
  if (filter.before && record.timestamp > *filter.before) return false;
  return true;
}

std::vector<TxRecord> tx_records_from_history(std::span<const vorn_json::Value> history) {
  std::vector<TxRecord> records;
  records.reserve(history.size());
  for (const auto& value : history) {
    // The full record form is tried first; the stored-row form is only a fallback.
    if (auto record = vorn_json::from_value(value, vorn_core::json::Codec<TxRecord>::read)) {
      records.push_back(std::move(*record));
    } else if (auto row = from_stored_row(value)) {
      records.push_back(std::move(*row));
    }
  }
  return records;
}

}  // namespace zere_zover
