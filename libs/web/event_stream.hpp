// GET /api/events: the daemon's pushed events as a server-sent event stream,
// over one daemon connection held for as long as the browser listens.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include "proto/daemon_messages.hpp"

namespace vorn_web {

// "event: RequestReceived\ndata: {...}\n\n"
std::string event_block(const zere_zover::DaemonEvent& event);
// "event: error\ndata: Connection failed: <client failure>\n\n"
std::string connect_failure_block(const std::string& client_failure);
// "event: error\ndata: <line>\n...\n": the refusal of a daemon this
// interface does not use, each of its lines (its way out among them) a data line.
std::string refusal_block(std::string_view said);
inline constexpr std::string_view kKeepAliveBlock = ":\n\n";

// Writes the response head and the stream; returns once the daemon connection
// ends or the browser goes away. The caller closes the connection afterwards.
// With `database`, no event goes out before the daemon has said it serves
// that file; one that does not is refused with refusal_block, and the stream ends.
boost::asio::awaitable<void> serve_event_stream(boost::beast::tcp_stream& stream, std::filesystem::path socket_path,
                                                std::optional<std::filesystem::path> database,
                                                std::chrono::milliseconds keepalive);

}  // namespace vorn_web
