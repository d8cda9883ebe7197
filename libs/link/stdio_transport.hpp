// MCP over a pair of byte streams: one JSON-RPC message per line in, one per line out.
#pragma once

#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <expected>

#include "link/error.hpp"

namespace vorn_link {

// Serves one session on `in_fd`/`out_fd` until the input ends (success) or the
// handshake fails (the first message must be the initialize request, the second
// the initialized notification). Must run on a serialising executor. Calls still
// in flight when the input ends are answered, unless nobody reads `out_fd` any
// more: those are cancelled at once. A paying call's receipt says whether its
// answer was written to `out_fd`.
boost::asio::awaitable<std::expected<void, LinkError>> serve_stdio(
    int in_fd, int out_fd, std::optional<std::string> socket_path = std::nullopt);

}  // namespace vorn_link
