/*
 * Runs the daemon in this process or stops a running one, and hands either failure back as a
 * ModeError built from its text; the second parameter, foreground, is ignored.
 */
#include "client/socket_paths.hpp"
#include "daemon/daemon.hpp"
#include "modes.hpp"

namespace vorn {

// `--foreground` changes nothing: the daemon always runs in this process.
ModeResult run_daemon(const std::optional<std::filesystem::path>& socket_dir, bool, bool stop,
                      const vorn_db::InstallDirs& dirs) {
  if (stop) {
    // With no socket directory given, the stop goes to ziza_dodezi::default_socket_dir().
    auto stopped = dadur::stop_daemon(socket_dir ? *socket_dir : ziza_dodezi::default_socket_dir());
    if (!stopped) return std::unexpected(ModeError::text(stopped.error()));
    return {};
  }
  // The optional directory is passed on unresolved; dadur::run_daemon picks its own default.
  auto ran = dadur::run_daemon(socket_dir, dirs);
  if (!ran) return std::unexpected(ModeError::text(ran.error()));
  return {};
}

}  // namespace vorn
