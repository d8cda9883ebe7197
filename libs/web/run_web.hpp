// The web interface's entry: checks the daemon, binds and serves.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vorn_web {

// What this interface was pointed at, for the daemon it needs.
struct DaemonNeeded {
  // The database file its root options name: the daemon must serve that one.
  std::filesystem::path database;
  // How the human starts that daemon ("vorn --data-dir ... daemon --socket-dir ..."),
  // for the socket directory the caller resolved.
  std::string start_command;
};

// Runs the web interface on `bind_address` ("127.0.0.1:8080"). Ends the process
// with status 1, printing `needed.start_command`, when no daemon runs for the
// socket directory; refuses, naming both files, a daemon that serves another
// database file than `needed.database` (or does not say which it serves), at
// the start and, once serving, in every page and API answer while such a daemon
// answers. Returns the failure's text (naming
// the address and port that could not be bound) when binding or serving
// fails; otherwise serves until the process ends. The "running at" line is
// written, and `on_listening` called with the page's URL, only once the
// server holds its address and the loopback twin: before that, the URL could
// lead to another user's server on the same port.
std::expected<void, std::string> run_web(const std::string& bind_address,
                                         std::optional<std::filesystem::path> socket_dir, const DaemonNeeded& needed,
                                         const std::function<void(const std::string& url)>& on_listening = {});

}  // namespace vorn_web
