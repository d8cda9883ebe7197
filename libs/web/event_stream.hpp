// GET /api/events: the daemon's pushed events as a server-sent event stream,
// over one daemon connection held for as long as the browser listens.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include "proto/daemon_messages.hpp"

namespace vorn_web {

// "event: RequestReceived\ndata: {...}\n\n"
std::string event_block(const zere_zover::DaemonEvent& event);
// "event: error\ndata: Connection failed: <client failure>\n\n"
std::string connect_failure_block(const std::string& client_failure);
inline constexpr std::string_view kKeepAliveBlock = ":\n\n";

// Writes the response head and the stream; returns once the daemon connection
// ends or the browser goes away. The caller closes the connection afterwards.
boost::asio::awaitable<void> serve_event_stream(boost::beast::tcp_stream& stream, std::filesystem::path socket_path,
                                                std::chrono::milliseconds keepalive);

}  // namespace vorn_web
