// The bridge's entry: serve MCP over standard input/output or streamable HTTP
// until the transport ends.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "link/error.hpp"

namespace vorn_link {

enum class TransportMode { Stdio, Http };

// Loopback unless the user names another address.
inline constexpr std::string_view kDefaultHttpBind = "127.0.0.1:8000";

// Blocks until the transport has ended: stdio at the end of standard input,
// HTTP after SIGINT once every connection has closed. `bind` (host:port) is
// used in HTTP mode only; none means kDefaultHttpBind.
// Tool calls go to the agent socket at `socket_path` (none: the usual rule).
std::expected<void, LinkError> run_mcp(TransportMode mode, std::optional<std::string> bind = std::nullopt,
                                       std::optional<std::string> socket_path = std::nullopt);

// The same on the caller's runtime; the server's own work runs on one strand of
// the current executor, so its state needs no locks.
boost::asio::awaitable<std::expected<void, LinkError>> run_mcp_async(
    TransportMode mode, std::optional<std::string> bind = std::nullopt,
    std::optional<std::string> socket_path = std::nullopt);

}  // namespace vorn_link
