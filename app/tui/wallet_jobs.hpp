// Background work of the Wallets tab: the results jobs send back and where
// jobs run. Jobs own copies of what they need and touch no App state.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "codec/uuid.hpp"
#include "db/transaction_db.hpp"
#include "json/value.hpp"
#include "proto/daemon_action.hpp"
#include "tui/daemon_port.hpp"
#include "wallet/history.hpp"
#include "wallet/wallet_types.hpp"

namespace vorn::tui {

struct BalanceResult {
  vorn_codec::Uuid wallet_id;
  std::string network;  // the wallet's cluster, "devnet" when it has none
  std::expected<std::uint64_t, std::string> result;
  // False after a money job: that job's own result stays on the status line.
  bool says_status = true;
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

// One request on a fresh daemon connection of the job's own; the error as text.
using JobDaemonRequest = std::function<std::expected<vorn_json::Value, std::string>(zere_zover::DaemonAction)>;

// Where the Wallets tab's jobs run and report.
struct WalletJobs {
  std::function<void(std::function<void()>)> run;  // runs one job off the UI task
  std::shared_ptr<DaemonPort::Inbox> inbox;        // the port's: results reach the UI task's drain
  JobDaemonRequest daemon;                          // for jobs: their own connection each
  std::optional<vorn_db::TransactionDb> tx_db;      // the history cache
  bool fetch_price = false;                         // the SOL price service is asked (not in tests)

  // Runs every job on the port's workers and reports into its inbox; a job
  // handed over after the port is gone is dropped.
  static WalletJobs on(const std::shared_ptr<DaemonPort>& port);
  // From any thread: `result` is applied on the UI task (handle_rpc_result).
  void report(RpcResult result) const;
};

// A request on a connection opened for it and closed after the reply; a failed
// connection is said as "Daemon connection failed: ...".
std::expected<vorn_json::Value, std::string> one_shot_daemon_request(const std::filesystem::path& socket_path,
                                                                     zere_zover::DaemonAction action);

}  // namespace vorn::tui
