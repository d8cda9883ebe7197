// Where the Wallets tab's background work runs and reports (what it brings
// back is in wallet_job_results.hpp). Jobs own copies of what they need and
// touch no App state.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "json/value.hpp"
#include "proto/daemon_action.hpp"

namespace vorn_db {
class TransactionDb;
}  // namespace vorn_db

namespace vorn::tui {

class DaemonPort;
class PortInbox;

// One request on a fresh daemon connection of the job's own; the error as text.
using JobDaemonRequest = std::function<std::expected<vorn_json::Value, std::string>(zere_zover::DaemonAction)>;

// Where the Wallets tab's jobs run and report.
struct WalletJobs {
  std::function<void(std::function<void()>)> run;  // runs one job off the UI task
  std::shared_ptr<PortInbox> inbox;        // the port's: results reach the UI task's drain
  JobDaemonRequest daemon;                          // for jobs: their own connection each
  std::shared_ptr<const vorn_db::TransactionDb> tx_db;  // the history cache; none in tests
  bool fetch_price = false;                         // the SOL price service is asked (not in tests)

  // Runs every job on the port's workers and reports into its inbox; a job
  // handed over after the port is gone is dropped.
  static WalletJobs on(const std::shared_ptr<DaemonPort>& port);
};

// A request on a connection opened for it and closed after the reply; a failed
// connection is said as "Daemon connection failed: ...".
std::expected<vorn_json::Value, std::string> one_shot_daemon_request(const std::filesystem::path& socket_path,
                                                                     zere_zover::DaemonAction action);

}  // namespace vorn::tui
