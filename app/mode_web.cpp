#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "client/daemon_trust.hpp"
#include "client/socket_paths.hpp"
#include "daemon_start.hpp"
#include "modes.hpp"
#include "spawn_detached.hpp"
#include "web/run_web.hpp"

namespace vorn {
namespace {

constexpr const char* kDefaultWebAddress = "127.0.0.1:8080";

// Starts a daemon for `dir` unless one runs, then waits up to 5 s for it.
void ensure_daemon(const std::filesystem::path& dir, const Cli& cli) {
  if (ziza_dodezi::is_daemon_running(dir)) return;
  const std::vector<std::string> argv = daemon_start_argv(cli, dir);
  (void)spawn_detached(argv);
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (ziza_dodezi::is_daemon_running(dir)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// Opens the page in the desktop's browser; called once the server holds its
// addresses, so that the page is ours and no other user's on the same port.
void open_browser(const std::string& url) {
#ifdef __APPLE__
  (void)spawn_detached({"open", url});
#else
  (void)spawn_detached({"xdg-open", url});
#endif
}

ModeResult serve_web(const std::string& bind, const std::optional<std::filesystem::path>& socket_dir,
                     const std::function<void(const std::string& url)>& on_listening) {
  auto served = vorn_web::run_web(bind, socket_dir, on_listening);
  if (!served) return std::unexpected(ModeError::text(served.error()));
  return {};
}

}  // namespace

ModeResult run_web(const std::string& bind, const std::optional<std::filesystem::path>& socket_dir) {
  return serve_web(bind, socket_dir, {});
}

ModeResult start_default_web(const Cli& cli) {
  std::optional<std::filesystem::path> socket_dir;
  if (cli.socket_path.has_parent_path()) socket_dir = cli.socket_path.parent_path();
  const auto dir = socket_dir.value_or(ziza_dodezi::default_socket_dir());
  // Before anything connects, or a daemon is started for it.
  if (auto trusted = ziza_dodezi::check_client_socket_dir(dir); !trusted)
    return std::unexpected(ModeError::text(trusted.error()));
  ensure_daemon(dir, cli);
  return serve_web(kDefaultWebAddress, socket_dir, open_browser);
}

}  // namespace vorn
