/*
 * Builds the daemon's shared ServiceState and makes its few direct edits to it. open_state creates
 * the state with all its databases on one pool and installs the relay-control sender. The other
 * functions each take a read or write guard through try_read or try_write for a single change or
 * read.
 */
#include "daemon/daemon_state.hpp"

#include <map>

#include "daemon/relay_control.hpp"
#include "service/service_state.hpp"

namespace dadur {

OpenedState open_state(StateSeed seed, vorn_service::RelayControlSender relay_control) {
  // The pool is taken from request_db before it is moved, so the wallet, slk, transaction and
  // address-book databases share its pool.
  const vorn_db::DbPool pool = seed.request_db.pool();
  auto state = std::make_shared<vorn_service::Shared<vorn_service::ServiceState>>(
      std::move(seed.config), std::move(seed.request_db), vorn_db::WalletDb(pool), vorn_db::SlkDb(pool),
      std::move(seed.device_db), std::move(seed.config_db), vorn_db::TransactionDb(pool),
      vorn_db::AddressBookDb(pool), std::move(seed.relay_credential), seed.device_id, std::move(seed.device_name),
      std::move(seed.client_socket_path), std::move(seed.options));
  // The guard is used without a check because nothing else holds the state yet at start.
  auto guard = state->try_write();
  (*guard)->relay_control_tx = std::move(relay_control);
  return OpenedState{state, (*guard)->blocking, (*guard)->key_changes};
}

void set_wc_command_sender(const vorn_service::StateHandle& state, vorn_service::WcCommandSender sender) {
  auto guard = state->try_write();
  (*guard)->wc_command_tx = std::move(sender);
}

std::optional<std::string> saved_relay_url(const vorn_service::StateHandle& state) {
  auto guard = state->try_read();
  const auto& settings = (*guard)->config.settings;
  if (!settings.relay_secret) return std::nullopt;
  return saved_relay_ws_url(settings.relay_url, (*guard)->options->relay_ws_base_url, *settings.relay_secret);
}

bool drop_waiting_requests(const vorn_service::StateHandle& state) {
  // The map is declared outside the guarded block, so the taken requests outlive the guard.
  std::map<std::string, vorn_service::PendingAgentRequest> dropped;
  {
    auto guard = state->try_write();
    if (!guard) return false;
    dropped = (*guard)->pending_requests.take_all();
  }
  // Their agents are answered here, with no guard held.
  return true;
}

}  // namespace dadur
