#include <chrono>
#include <thread>
#include <vector>

#include "client/daemon_trust.hpp"
#include "client/socket_paths.hpp"
#include "modes.hpp"
#include "spawn_detached.hpp"
#include "web/run_web.hpp"

namespace vorn {
namespace {

constexpr const char* kDefaultWebAddress = "127.0.0.1:8080";

// Starts a daemon for `dir` unless one runs, then waits up to 5 s for it. It
// gets the root options this process was given, so both use one database.
void ensure_daemon(const std::filesystem::path& dir, const Cli& cli) {
  if (ziza_dodezi::is_daemon_running(dir)) return;
  std::vector<std::string> argv{own_executable()};
  auto pass = [&argv](const char* option, const std::optional<std::filesystem::path>& value) {
    if (value) argv.insert(argv.end(), {option, value->string()});
  };
  pass("--config-dir", cli.config_dir);
  pass("--data-dir", cli.data_dir);
  pass("--log-file", cli.log_file);
  if (cli.log_level) argv.insert(argv.end(), {"--log-level", std::string(log_level_name(*cli.log_level))});
  argv.insert(argv.end(), {"daemon", "--socket-dir", dir.string()});
  (void)spawn_detached(argv);
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (ziza_dodezi::is_daemon_running(dir)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// Opens the page in the desktop's browser once the server has had a moment to bind.
void open_browser_later(std::string url) {
  std::thread([url = std::move(url)] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
#ifdef __APPLE__
    (void)spawn_detached({"open", url});
#else
    (void)spawn_detached({"xdg-open", url});
#endif
  }).detach();
}

}  // namespace

ModeResult run_web(const std::string& bind, const std::optional<std::filesystem::path>& socket_dir) {
  auto served = vorn_web::run_web(bind, socket_dir);
  if (!served) return std::unexpected(ModeError::text(served.error()));
  return {};
}

ModeResult start_default_web(const Cli& cli) {
  std::optional<std::filesystem::path> socket_dir;
  if (cli.socket_path.has_parent_path()) socket_dir = cli.socket_path.parent_path();
  const auto dir = socket_dir.value_or(ziza_dodezi::default_socket_dir());
  // Before anything connects, or a daemon is started for it.
  if (auto trusted = ziza_dodezi::check_client_socket_dir(dir); !trusted)
    return std::unexpected(ModeError::text(trusted.error()));
  ensure_daemon(dir, cli);
  open_browser_later(std::string("http://") + kDefaultWebAddress);
  return run_web(kDefaultWebAddress, socket_dir);
}

}  // namespace vorn
