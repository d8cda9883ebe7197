#include <cstdio>
#include <functional>
#include <string>

#include "client/daemon_trust.hpp"
#include "client/socket_paths.hpp"
#include "daemon_start.hpp"
#include "db/install_paths.hpp"
#include "dispatch.hpp"
#include "modes.hpp"
#include "spawn_detached.hpp"
#include "web/run_web.hpp"

namespace vorn {
namespace {

constexpr const char* kDefaultWebAddress = "127.0.0.1:8080";

// Opens the page in the desktop's browser; called once the server holds its
// addresses, so that the page is ours and no other user's on the same port.
void open_browser(const std::string& url) {
#ifdef __APPLE__
  (void)spawn_detached({"open", url});
#else
  (void)spawn_detached({"xdg-open", url});
#endif
}

ModeResult serve_web(const Cli& cli, const std::string& bind, const std::optional<std::filesystem::path>& socket_dir,
                     const std::function<void(const std::string& url)>& on_listening) {
  auto database = vorn_db::database_path(install_dirs(cli));
  if (!database) return std::unexpected(ModeError::text(database.error()));
  const vorn_web::DaemonNeeded needed{
      *database, daemon_start_command(cli, socket_dir.value_or(ziza_dodezi::default_socket_dir()))};
  auto served = vorn_web::run_web(bind, socket_dir, needed, on_listening);
  if (!served) return std::unexpected(ModeError::text(served.error()));
  return {};
}

}  // namespace

ModeResult run_web(const Cli& cli, const std::string& bind, const std::optional<std::filesystem::path>& socket_dir) {
  return serve_web(cli, bind, socket_dir, {});
}

ModeResult start_default_web(const Cli& cli) {
  std::optional<std::filesystem::path> socket_dir;
  if (cli.socket_path.has_parent_path()) socket_dir = cli.socket_path.parent_path();
  const auto dir = socket_dir.value_or(ziza_dodezi::default_socket_dir());
  // Before anything connects, or a daemon is started for it.
  if (auto trusted = ziza_dodezi::check_client_socket_dir(dir); !trusted)
    return std::unexpected(ModeError::text(trusted.error()));
  if (auto up = ensure_daemon(cli, dir); !up) {
    std::fputs((up.error() + "\n").c_str(), stderr);
    return std::unexpected(ModeError::text("Daemon not available"));
  }
  return serve_web(cli, kDefaultWebAddress, socket_dir, open_browser);
}

}  // namespace vorn
