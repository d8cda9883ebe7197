/*
 * Sends each money job's daemon action on a connection of its own, then posts the closure that
 * `done` builds from the reply to the port's inbox for the UI task to apply.
 */
#include "tui/wallets/wallet_money_jobs.hpp"

#include "client/connection.hpp"
#include "tui/app.hpp"
#include "tui/port_inbox.hpp"

namespace vorn::tui {

JobReply request_on_own_connection(const std::filesystem::path& socket, zere_zover::DaemonAction action) {
  return ziza_dodezi::request_once(socket, std::move(action));
}

void MoneyJobs::run(const std::filesystem::path& socket, zere_zover::DaemonAction action,
                    std::function<std::function<void(App&)>(JobReply)> done) {
  // With `inline_request` set, both the request and `done` run on the calling thread before the
  // post.
  if (inline_request) {
    inbox->post(done(inline_request(std::move(action))));
    return;
  }
  // The worker holds only copies and the inbox; it never touches the App.
  run_job([inbox = inbox, socket, action = std::move(action), done = std::move(done)]() mutable {
    inbox->post(done(request_on_own_connection(socket, std::move(action))));
  });
}

}  // namespace vorn::tui
