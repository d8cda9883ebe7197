/*
 * Implements the Wallets tab's job plumbing. A mutex-guarded queue collects results that workers
 * push and the UI drains. A factory binds job running to a daemon port. A blocking helper sends
 * one request on a connection and event loop of its own.
 */
#include "tui/wallet_jobs.hpp"

#include <memory>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "client/connection.hpp"
#include "tui/daemon_port.hpp"

namespace vorn::tui {

namespace asio = boost::asio;

void ResultQueue::push(RpcResult result) {
  const std::scoped_lock lock(mu_);
  items_.push_back(std::move(result));
}

std::vector<RpcResult> ResultQueue::drain() {
  const std::scoped_lock lock(mu_);
  std::vector<RpcResult> out;
  out.reserve(items_.size());
  // Results are moved out under the lock in the order they were pushed, then the queue is emptied.
  // Each pushed result is therefore returned by exactly one drain.
  for (auto& r : items_) out.push_back(std::move(r));
  items_.clear();
  return out;
}

WalletJobs WalletJobs::on(const std::shared_ptr<DaemonPort>& port) {
  WalletJobs jobs;
  // Holding only a weak pointer keeps a queued job from keeping the port alive. Once the port is
  // destroyed, lock() yields null and the job is silently dropped.
  jobs.run = [weak = std::weak_ptr<DaemonPort>(port)](std::function<void()> job) {
    if (auto p = weak.lock()) p->run(std::move(job));
  };
  return jobs;
}

std::expected<vorn_json::Value, std::string> one_shot_daemon_request(const std::string& socket_path,
                                                                     zere_zover::DaemonAction action) {
  using ziza_dodezi::DaemonClient;
  // Blocks the calling thread until io.run() returns. Each call opens its own connection and owns
  // its io_context.
  asio::io_context io;
  std::optional<std::expected<vorn_json::Value, std::string>> out;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        auto client = co_await DaemonClient::connect(socket_path);
        if (!client) {
          out.emplace(std::unexpected("Daemon connection failed: " + client.error().to_string()));
          co_return;
        }
        auto reply = co_await client->request(std::move(action));
        if (!reply) {
          out.emplace(std::unexpected(reply.error().to_string()));
        } else {
          out.emplace(std::move(*reply));
        }
      },
      [&out](std::exception_ptr failure) {
        // Records "Task failed" only when the coroutine threw before storing a result.
        if (failure && !out) out.emplace(std::unexpected(std::string("Task failed")));
      });
  io.run();
  // No recorded result at all also reads as "Task failed".
  if (!out) return std::unexpected(std::string("Task failed"));
  return std::move(*out);
}

}  // namespace vorn::tui
