/*
 * Runs money-moving daemon requests off the UI task and brings their results back. MoneyJobs::run
 * sends an action on a fresh connection, and the caller's done turns the reply into a closure.
 * JobInbox queues those closures under a mutex, and drain_money_results applies them to the App on
 * the UI task.
 */
#include "tui/wallet_money_jobs.hpp"

#include <optional>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "client/connection.hpp"
#include "tui/app.hpp"

namespace vorn::tui {

namespace asio = boost::asio;

void JobInbox::post(std::function<void(App&)> apply) {
  const std::lock_guard lock(mu_);
  queue_.push_back(std::move(apply));
}

std::deque<std::function<void(App&)>> JobInbox::take() {
  const std::lock_guard lock(mu_);
  // Swaps the whole queue out in one locked step. Closures posted while the caller is applying
  // these wait for the next take().
  return std::exchange(queue_, {});
}

JobReply request_on_own_connection(const std::filesystem::path& socket, zere_zover::DaemonAction action) {
  asio::io_context io;
  std::optional<JobReply> reply;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        auto client = co_await ziza_dodezi::DaemonClient::connect(socket);
        if (!client) {
          reply.emplace(std::unexpected(client.error()));
          co_return;
        }
        reply.emplace(co_await client->request(std::move(action)));
      },
      asio::detached);
  io.run();
  // If the coroutine ended without storing a reply, the job reports a closed-connection error
  // instead of returning nothing.
  if (!reply) return std::unexpected(ziza_dodezi::DaemonClientError::closed());
  return std::move(*reply);
}

void MoneyJobs::run(const std::filesystem::path& socket, zere_zover::DaemonAction action,
                    std::function<std::function<void(App&)>(JobReply)> done) {
  if (inline_request) {
    // With inline_request set, the request and done run on the calling thread. The closure still
    // goes through the inbox, so it applies at the next drain just like a worker's.
    inbox->post(done(inline_request(std::move(action))));
    return;
  }
  // The worker holds only copies and the inbox; it never touches the App.
  run_job([inbox = inbox, socket, action = std::move(action), done = std::move(done)]() mutable {
    inbox->post(done(request_on_own_connection(socket, std::move(action))));
  });
}

void drain_money_results(App& app) {
  // Closures run in the order they were posted, each with full access to the App.
  for (auto& apply : app.money_jobs.inbox->take()) apply(app);
}

}  // namespace vorn::tui
