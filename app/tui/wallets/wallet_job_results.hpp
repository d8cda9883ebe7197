// What the Wallets tab's jobs bring back to the UI task (handle_rpc_result applies it).
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <variant>
#include <vector>

#include "codec/uuid.hpp"
#include "db/transaction_row.hpp"
#include "wallet/history.hpp"
#include "wallet/wallet_types.hpp"

namespace vorn::tui {

struct BalanceResult {
  vorn_codec::Uuid wallet_id;
  std::string network;  // the wallet's cluster, "devnet" when it has none
  std::expected<std::uint64_t, std::string> result;
  // False after a money job: that job's own result stays on the status line.
  bool says_status = true;
  // The interface refused to send the read (too many actions waiting): the
  // figure shown is as current as it was.
  bool not_started = false;
};

struct TokensResult {
  vorn_codec::Uuid wallet_id;
  std::expected<std::vector<vorn_wallet::TokenBalance>, std::string> result;
  // False after a token transfer: its result stays on the status line.
  bool says_status = true;
};

struct HistoryResult {
  vorn_codec::Uuid wallet_id;
  std::string address;
  std::expected<std::vector<vorn_wallet::TransactionRecord>, std::string> result;
};

struct HistoryReloaded {
  vorn_codec::Uuid wallet_id;
  std::vector<vorn_db::TransactionRow> rows;  // newest slot first
};

// The balances of the seed search's candidates, in candidate order.
struct SearchBalancesResult {
  std::uint64_t generation = 0;
  std::vector<std::expected<std::uint64_t, std::string>> balances;
};

struct PriceResult {
  std::expected<double, std::string> result;
};

// What the Wallets tab's jobs bring back; the money jobs (transfers, airdrops,
// closing, the swap) bring back closures of their own.
using RpcResult = std::variant<BalanceResult, TokensResult, HistoryResult, HistoryReloaded, SearchBalancesResult,
                               PriceResult>;

}  // namespace vorn::tui
