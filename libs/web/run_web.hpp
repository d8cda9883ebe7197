// The web interface's entry: checks the daemon, binds and serves.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vorn_web {

// Runs the web interface on `bind_address` ("127.0.0.1:8080"). Ends the process
// with status 1 when no daemon runs for the socket directory; returns the
// failure's text (naming the address and port that could not be bound) when
// binding or serving fails; otherwise serves until the process ends. The
// "running at" line is written, and `on_listening` called with the page's
// URL, only once the server holds its address and the loopback twin: before
// that, the URL could lead to another user's server on the same port.
std::expected<void, std::string> run_web(const std::string& bind_address,
                                         std::optional<std::filesystem::path> socket_dir,
                                         const std::function<void(const std::string& url)>& on_listening = {});

}  // namespace vorn_web
