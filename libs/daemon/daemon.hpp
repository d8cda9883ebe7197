// The background service: socket directory, pid file, database, service state,
// the agent and client listeners, the relay-control task, and the stop
// sequence that removes the pid file and both sockets.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "daemon/agent_listener.hpp"
#include "daemon/event_bus.hpp"
#include "daemon/relay_control.hpp"
#include "db/install_paths.hpp"
#include "service/service_options.hpp"
#include "service/state_handle.hpp"

namespace dadur {

inline constexpr std::string_view kLogTarget = "dadur";
inline constexpr std::string_view kAgentSocketName = "link.sock";
// The environment variable that gives `vorn daemon` the relay service's
// account credential (relay registration needs it).
inline constexpr std::string_view kRelayCredentialVariable = "VORN_RELAY_CREDENTIAL";

struct DaemonOptions {
  std::filesystem::path socket_dir;
  // Tests point the daemon at their own database; absent: the default one.
  std::optional<std::filesystem::path> database;
  // Two event-loop threads: the loop's work per request is small (database and
  // blocking work run on their own threads), and each thread more costs wake-ups
  // and lock hand-offs on every request (measured: three to four times the
  // context switches per keyed request with four threads).
  std::size_t io_threads = 2;
  vorn_service::ServiceOptions service;
  agent_listener::AgentOptions agent;
  std::optional<std::filesystem::path> activity_log;  // absent: the default file
  std::optional<std::string> relay_credential;
  // Runs one agent relay connection; absent: the built-in relay client.
  std::optional<RelayConnector> relay_connector;
  // SIGINT and SIGTERM ask for the stop sequence (the executable; not tests).
  bool handle_signals = false;
  // Runs the WalletConnect actor against the relay (the executable; tests have no relay).
  bool walletconnect = false;
};

class Daemon {
 public:
  // Everything up to listening on both sockets; the daemon runs on its own
  // threads until stop().
  static std::expected<std::unique_ptr<Daemon>, std::string> start(DaemonOptions options);
  ~Daemon();
  Daemon(const Daemon&) = delete;
  Daemon& operator=(const Daemon&) = delete;

  // Closes the listeners, ends the relay-control task, stops the threads and
  // removes dadur.pid, link.sock and vorn.sock. Idempotent.
  void stop();
  // Blocks until SIGINT or SIGTERM arrives or a client asks for shutdown.
  void wait_for_shutdown_request();
  // Asks the waiter above to return (any thread).
  void request_shutdown();

  const vorn_service::StateHandle& state() const;
  const EventSender& events() const;
  std::filesystem::path agent_socket() const;
  std::filesystem::path client_socket() const;
  std::filesystem::path pid_file() const;

 private:
  struct Impl;
  explicit Daemon(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// `vorn daemon`: start over the database and activity log that `dirs` lead to,
// wait for SIGINT or SIGTERM (or a client's shutdown request), then stop cleanly.
std::expected<void, std::string> run_daemon(const std::optional<std::filesystem::path>& socket_dir,
                                           const vorn_db::InstallDirs& dirs);

// How long the stop sequence waits for client connections to write the
// shutdown event.
inline constexpr std::chrono::milliseconds kShutdownNoticeWait{1000};

// How long `--stop` waits for the daemon to be gone.
inline constexpr std::chrono::seconds kStopWait{10};

// `vorn daemon --stop`: SIGTERM to the process that holds the directory's
// daemon lock (its pid is in the lock file; dadur.pid may be gone or stale),
// then waits until it has stopped; messages on stderr. No daemon to stop is an
// error, and so is a pid file that names a process that is no daemon.
std::expected<void, std::string> stop_daemon(const std::filesystem::path& socket_dir);

}  // namespace dadur
