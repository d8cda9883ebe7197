// The daemon's own dealings with its service state: building it at start,
// plugging in the senders of its tasks, reading the saved relay registration,
// and emptying the approval table at stop. The rest of the daemon's wiring
// (daemon.cpp) sees the state only through its handle, so a change to the
// state does not recompile it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "codec/uuid.hpp"
#include "config/config.hpp"
#include "db/config_db.hpp"
#include "db/request_db.hpp"
#include "service/blocking_pool.hpp"
#include "service/key_changes.hpp"
#include "service/relay_ops.hpp"
#include "service/service_options.hpp"
#include "service/state_handle.hpp"
#include "service/wc_sender.hpp"

namespace dadur {

// What start read of the store and the system, for the state.
struct StateSeed {
  vorn_config::Config config;
  vorn_db::RequestDb request_db;
  vorn_db::DeviceDb device_db;
  vorn_db::ConfigDb config_db;
  std::optional<std::string> relay_credential;
  vorn_codec::Uuid device_id;
  std::string device_name;
  std::string client_socket_path;
  vorn_service::ServiceOptions options;
};

// The state with its relay-control sender in place, and the parts of it that
// are fixed at start and that the daemon keeps beside it.
struct OpenedState {
  vorn_service::StateHandle state;
  std::shared_ptr<vorn_service::BlockingPool> blocking;
  std::shared_ptr<vorn_service::KeyChangeFeed> key_changes;
};
OpenedState open_state(StateSeed seed, vorn_service::RelayControlSender relay_control);

// Nothing else holds the state yet while start calls these.
void set_wc_command_sender(const vorn_service::StateHandle& state, vorn_service::WcCommandSender sender);

// Where the saved relay registration connects at start; none when no secret is saved.
std::optional<std::string> saved_relay_url(const vorn_service::StateHandle& state);

// Ends every request still waiting for the human (each agent hears that it
// was dropped); false, with nothing done, while a task holds the state.
bool drop_waiting_requests(const vorn_service::StateHandle& state);

}  // namespace dadur
