// The client socket of the terminal and web interfaces: one command per line
// in, one response per command out, and every daemon event pushed to every
// open connection.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "daemon/database_lock.hpp"
#include "daemon/event_bus.hpp"
#include "daemon/local_socket.hpp"
#include "daemon/wc_proposals.hpp"
#include "proto/daemon_messages.hpp"
#include "service/state_handle.hpp"

namespace dadur::client_listener {

using vorn_service::StateHandle;

inline constexpr std::string_view kLogTarget = "dadur::client_listener";
// Command lines carry no large payloads; a longer line is refused.
inline constexpr std::size_t kMaxCommandBytes = 16u << 20;
// Interface connections at once (each web page holds one for events and one
// per call in flight); beyond, one error line.
inline constexpr std::size_t kMaxConnections = 256;
// Descriptors the client socket leaves to the database and the daemon's own
// work; it may use the part of the agents' reserve that this does not cover.
inline constexpr std::size_t kReservedDescriptors = 32;

// What the action handlers need besides the state.
struct ClientContext {
  StateHandle state;
  EventSender events;
  // Asks the daemon to run its stop sequence (the DaemonShutdown action).
  std::function<void()> request_shutdown;
  // The activity log that GetLogs reads.
  std::filesystem::path activity_log;
  // Fixed for the daemon's life: the status command answers without a guard,
  // so it never waits behind an unlock or any other writer.
  std::string device_name;
  // The database file this daemon serves, fixed for its life like the name.
  ServedFile served_database;
  // DApp proposals awaiting a decision, as the WalletConnect events announced them.
  std::shared_ptr<PendingProposals> wc_proposals;
};

// Serves an already bound listener until it is closed.
boost::asio::awaitable<void> serve(std::shared_ptr<Acceptor> acceptor, ClientContext context);
// Binds `socket_path` and serves it. Returns only when binding fails or the
// listener is closed.
boost::asio::awaitable<void> run(std::filesystem::path socket_path, ClientContext context);

// Serves one connection until it ends.
boost::asio::awaitable<void> handle_client(Socket stream, ClientContext context,
                                           std::shared_ptr<EventSubscription> events);

// Runs one command; never fails (failures are error responses).
boost::asio::awaitable<zere_zover::DaemonResponse> dispatch(const ClientContext& context,
                                                            zere_zover::DaemonCommand command);

zere_zover::DaemonResponse err_response(std::string id, std::string message);

}  // namespace dadur::client_listener
