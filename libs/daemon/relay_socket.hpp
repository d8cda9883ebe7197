// The relay's WebSocket, on its own: it connects ("ws://" or "wss://" with the
// host's certificate checked), reads text frames and hands each to its user,
// sends what its user queues, and pings. What the frames mean is the relay
// listener's business; nothing here knows the wallet service.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

namespace dadur::relay_socket {

struct RelayUrl {
  bool tls = false;
  std::string host;
  std::string port;
  std::string target;
};

// The parts of a "ws://" or "wss://" URL; none for anything else, or for an
// authority with user information or without a host.
std::optional<RelayUrl> parse_relay_url(std::string_view url);

// One open connection as its user sees it.
struct Link {
  // The connection's executor: work for a frame runs there.
  boost::asio::any_io_executor executor;
  // Queues a text frame; dropped once the connection is gone.
  std::function<void(std::string)> send;
  // Completes when the connection has ended.
  std::function<boost::asio::awaitable<void>()> gone;
  // Whether the connection is still open right now: false once it has ended,
  // or once the relay has closed it even while frames it sent lie unread.
  std::function<bool()> open;
};

struct Options {
  std::size_t max_frame_bytes = 0;
  std::chrono::seconds ping_interval{30};
  std::string ping_frame;  // sent every ping interval
};

// Called once the connection is open; returns what handles each text frame
// the connection reads.
using OnOpen = std::function<std::function<void(std::string)>(Link)>;

// Connects, then serves the connection until it ends or the task is
// cancelled. False when the attempt failed, with the reason in `failure`.
boost::asio::awaitable<bool> connect_and_serve(const RelayUrl& url, const Options& options, OnOpen on_open,
                                               std::string& failure);

}  // namespace dadur::relay_socket
