// The web interface's entry: checks the daemon, binds and serves.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace vorn_web {

// Runs the web interface on `bind_address` ("127.0.0.1:8080"). Ends the process
// with status 1 when no daemon runs for the socket directory; returns the
// failure's text when binding or serving fails; otherwise serves until the
// process ends.
std::expected<void, std::string> run_web(const std::string& bind_address,
                                         std::optional<std::filesystem::path> socket_dir);

}  // namespace vorn_web
