/*
 * Connects the Wallets tab's jobs to a DaemonPort: jobs run on the port's workers, and results are
 * posted to its inbox, where the UI task applies them through handle_rpc_result. Also sends one
 * daemon request on a connection of its own and turns any failure into text.
 */
#include "tui/wallets/wallet_jobs.hpp"

#include "tui/wallets/wallet_job_results.hpp"

#include "tui/wallets/wallet_money_jobs.hpp"
#include "tui/wallets/wallet_refresh.hpp"
#include "tui/daemon_port.hpp"

namespace vorn::tui {

WalletJobs WalletJobs::on(const std::shared_ptr<DaemonPort>& port) {
  WalletJobs jobs;
  // Only a weak pointer is captured, so pending jobs do not keep the port alive; once it is gone,
  // lock fails and the job is dropped.
  jobs.run = [weak = std::weak_ptr<DaemonPort>(port)](std::function<void()> job) {
    if (auto p = weak.lock()) p->run(std::move(job));
  };
  jobs.inbox = port->inbox();
  return jobs;
}

void report(const WalletJobs& jobs, RpcResult result) {
  // The result is moved into the posted closure and applied on the UI task, not on the worker that
  // produced it.
  jobs.inbox->post([result = std::move(result)](App& app) mutable { handle_rpc_result(app, std::move(result)); });
}

std::expected<vorn_json::Value, std::string> one_shot_daemon_request(const std::filesystem::path& socket_path,
                                                                     zere_zover::DaemonAction action) {
  auto reply = request_on_own_connection(socket_path, std::move(action));
  if (!reply) {
    const auto& e = reply.error();
    // Only connection failures get the "Daemon connection failed: " prefix; other errors keep
    // their own text.
    if (e.kind == ziza_dodezi::DaemonClientError::Kind::Connect) return std::unexpected("Daemon connection failed: " + e.to_string());
    return std::unexpected(e.to_string());
  }
  return std::move(*reply);
}

}  // namespace vorn::tui
