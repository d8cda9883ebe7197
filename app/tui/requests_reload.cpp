/*
 * Turns the daemon's ListRequests reply into a RequestsLoad, and starts that same call as a
 * background job whose closure holds its own copy of the daemon callable.
 */
#include "tui/requests_reload.hpp"

#include "proto/daemon_action.hpp"

namespace vorn::tui {

RequestsLoad read_requests_reply(std::expected<vorn_json::Value, std::string> reply) {
  if (!reply) return std::unexpected(std::move(reply.error()));
  auto list = vorn_db::read_stored_requests(vorn_json::In{*reply});
  // An unreadable list gives an empty list, not an error.
  return list ? std::move(*list) : std::vector<vorn_db::StoredRequest>{};
}

bool start_requests_reload(RequestsReload& reload, const WalletJobs& jobs) {
  if (!jobs.daemon) return false;
  return reload.start(jobs.run, [daemon = jobs.daemon] {
    return read_requests_reply(daemon(zere_zover::DaemonAction{zere_zover::DaemonAction::ListRequests{}}));
  });
}

}  // namespace vorn::tui
