#include "web/run_web.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "client/daemon_trust.hpp"
#include "client/served_database.hpp"
#include "client/socket_paths.hpp"
#include "telemetry/subscriber.hpp"
#include "web/server.hpp"

namespace vorn_web {

std::expected<void, std::string> run_web(const std::string& bind_address,
                                         std::optional<std::filesystem::path> socket_dir, const DaemonNeeded& needed,
                                         const std::function<void(const std::string& url)>& on_listening) {
  vorn_telemetry::init(vorn_telemetry::ServiceKind::Web);
  auto address = parse_bind_address(bind_address);
  if (!address) return std::unexpected(address.error());

  const std::filesystem::path dir = socket_dir ? *socket_dir : ziza_dodezi::default_socket_dir();
  // Another user's directory could hold another user's daemon (and pid file).
  if (auto trusted = ziza_dodezi::check_client_socket_dir(dir); !trusted) return std::unexpected(trusted.error());
  if (!ziza_dodezi::is_daemon_running(dir)) {
    std::cerr << "Daemon not running. Start it with: " << needed.start_command << "\n"
              << "The web UI requires the daemon to be running.\n";
    std::cerr.flush();
    std::exit(1);
  }
  // The pages show what the daemon says: another database's wallets would be
  // shown as if they were those of the one this interface was given.
  if (auto same = ziza_dodezi::check_served_database(dir, needed.database); !same)
    return std::unexpected(std::move(same.error().text));

  vorn_telemetry::info("vorn_web", "Starting VORN Web UI", {{"bind", address->to_string()}});
  if (!address->is_loopback()) {
    vorn_telemetry::warn("vorn_web", "The web UI listens beyond this machine", {{"bind", address->to_string()}});
    std::cerr << "Warning: the web UI at " << address->to_string()
              << " is reachable from other machines; it has no login and can move funds.\n";
  }
  // And at every later connection: the daemon may be replaced while this serves.
  WebState state{dir};
  state.database = needed.database;
  auto server = WebServer::bind(*address, std::move(state));
  if (!server) return std::unexpected(server.error());
  // Port 0 asks the kernel for a free port: the line names the one bound.
  BindAddress bound = *address;
  bound.port = (*server)->port();
  const std::string url = "http://" + bound.to_string();
  std::cout << "VORN Web UI running at " << url << std::endl;
  if (on_listening) on_listening(url);
  return (*server)->run();
}

}  // namespace vorn_web
