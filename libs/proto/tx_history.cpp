#include "proto/tx_history.hpp"

#include <cstdint>
#include <optional>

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
  if (signature == nullptr || !signature->is_string() || direction == nullptr || !direction->is_string() ||
      success == nullptr || !success->is_bool()) {
    return std::nullopt;
  }
  TxRecord record;
  record.signature = signature->as_string();
  record.direction = direction->as_string();
  record.success = success->as_bool();

  const auto* amount = v.find("amount");
  if (amount != nullptr && amount->kind() == vorn_json::Kind::UInt) {
    record.amount = sol_amount_text(amount->as_uint());
  } else if (amount != nullptr && !amount->is_null()) {
    return std::nullopt;
  }
  const auto* timestamp = v.find("timestamp");
  if (timestamp != nullptr && timestamp->kind() == vorn_json::Kind::UInt) {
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
  return record;
}

}  // namespace

std::vector<TxRecord> tx_records_from_history(std::span<const vorn_json::Value> history) {
  std::vector<TxRecord> records;
  records.reserve(history.size());
  for (const auto& value : history) {
    if (auto record = vorn_json::from_value(value, vorn_core::json::Codec<TxRecord>::read)) {
      records.push_back(std::move(*record));
    } else if (auto row = from_stored_row(value)) {
      records.push_back(std::move(*row));
    }
  }
  return records;
}

}  // namespace zere_zover
