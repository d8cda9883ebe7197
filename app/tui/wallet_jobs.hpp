// Background work of the Wallets tab: the results jobs send back, the queue
// the UI loop drains, and where jobs run. Jobs own copies of what they need
// and touch no App state.
#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "codec/uuid.hpp"
#include "db/transaction_db.hpp"
#include "json/value.hpp"
#include "proto/daemon_action.hpp"
#include "wallet/history.hpp"
#include "wallet/wallet_types.hpp"

namespace vorn::tui {

class DaemonPort;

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

// The money jobs (transfers, airdrops, closing) report through MoneyJobs instead.
using RpcResult = std::variant<BalanceResult, TokensResult, HistoryResult, HistoryReloaded, SearchBalancesResult,
                               PriceResult>;

// Results waiting for the UI loop; jobs push from any thread.
class ResultQueue {
 public:
  void push(RpcResult result);
  std::vector<RpcResult> drain();

 private:
  std::mutex mu_;
  std::deque<RpcResult> items_;  // protected by mu_
};

// One request on a fresh daemon connection of the job's own; the error as text.
using JobDaemonRequest = std::function<std::expected<vorn_json::Value, std::string>(zere_zover::DaemonAction)>;

// Where the Wallets tab's jobs run and report.
struct WalletJobs {
  std::function<void(std::function<void()>)> run;  // runs one job off the UI task
  std::shared_ptr<ResultQueue> results = std::make_shared<ResultQueue>();
  JobDaemonRequest daemon;                          // for jobs: their own connection each
  std::optional<vorn_db::TransactionDb> tx_db;      // the history cache
  bool fetch_price = false;                         // the SOL price service is asked (not in tests)

  // Runs every job on the port's workers; a job handed over after the port is gone is dropped.
  static WalletJobs on(const std::shared_ptr<DaemonPort>& port);
};

// A request on a connection opened for it and closed after the reply.
std::expected<vorn_json::Value, std::string> one_shot_daemon_request(const std::string& socket_path,
                                                                     zere_zover::DaemonAction action);

}  // namespace vorn::tui
