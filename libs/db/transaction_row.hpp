// One row of the local transaction cache, on its own so that code which only
// holds rows (the interfaces' history lists) does not pull in the database.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vorn_db {

struct TransactionRow {
  std::string signature;
  std::string wallet_address;
  std::int64_t slot = 0;
  std::optional<std::int64_t> timestamp;
  bool success = true;
  std::string direction;
  std::optional<std::int64_t> amount;
  std::optional<std::string> counterparty;
  std::optional<std::string> token_mint;
  std::optional<std::string> token_symbol;
  std::optional<std::string> memo;
  std::int64_t fetched_at = 0;
  std::optional<std::string> input_mint;
  std::optional<std::string> output_mint;
  std::optional<std::int64_t> input_amount;
  std::optional<std::int64_t> output_amount;
  std::optional<std::string> swap_platform;
  std::optional<std::string> price_impact;

  friend bool operator==(const TransactionRow&, const TransactionRow&) = default;
};

}  // namespace vorn_db
