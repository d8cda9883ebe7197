#include <chrono>
#include <thread>

#include "client/socket_paths.hpp"
#include "modes.hpp"
#include "spawn_detached.hpp"
#include "web/run_web.hpp"

namespace vorn {
namespace {

constexpr const char* kDefaultWebAddress = "127.0.0.1:8080";

// Starts a daemon for `dir` unless one runs, then waits up to 5 s for it.
void ensure_daemon(const std::filesystem::path& dir) {
  if (ziza_dodezi::is_daemon_running(dir)) return;
  (void)spawn_detached({own_executable(), "daemon", "--socket-dir", dir.string()});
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

ModeResult start_default_web(const std::filesystem::path& socket_path) {
  std::optional<std::filesystem::path> socket_dir;
  if (socket_path.has_parent_path()) socket_dir = socket_path.parent_path();
  ensure_daemon(socket_dir.value_or(ziza_dodezi::default_socket_dir()));
  open_browser_later(std::string("http://") + kDefaultWebAddress);
  return run_web(kDefaultWebAddress, socket_dir);
}

}  // namespace vorn
