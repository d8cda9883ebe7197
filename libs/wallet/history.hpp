// One parsed entry of a wallet's transaction history, and the classification of
// a getTransaction reply by its first recognised transfer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.hpp"
#include "wallet/wallet_types.hpp"

namespace vorn_wallet {

struct TransactionRecord {
  std::string signature;
  std::uint64_t slot = 0;
  std::optional<std::int64_t> timestamp;  // block time, seconds since the Unix epoch
  bool success = false;
  TxDirection direction = TxDirection::Unknown;
  std::optional<std::uint64_t> amount;    // lamports or raw token units
  std::optional<std::string> counterparty;
  std::optional<std::string> token_mint;
  std::optional<std::string> token_symbol;
  std::optional<std::string> memo;
  friend bool operator==(const TransactionRecord&, const TransactionRecord&) = default;
};

// What the first recognised transfer of a transaction says about `wallet`.
struct TransferFacts {
  TxDirection direction = TxDirection::Unknown;
  std::optional<std::uint64_t> amount;
  std::optional<std::string> counterparty;
  std::optional<std::string> token_mint;
  std::optional<std::string> token_symbol;
  friend bool operator==(const TransferFacts&, const TransferFacts&) = default;
};

// Reads the top-level instructions of a jsonParsed getTransaction result (the
// object with "transaction"); a reply without one gives Unknown with nothing else.
TransferFacts classify_transaction(const vorn_json::Value& transaction_result, std::string_view wallet);

}  // namespace vorn_wallet
