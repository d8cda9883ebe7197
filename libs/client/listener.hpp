// One accept loop for every listener of the system (the agent and client
// sockets, the MCP bridge, the web interface): accept with a pause that grows
// while accepts fail (out of descriptors), a connection cap that keeps
// descriptors in reserve for the human and the process, a bounded refusal
// answer beyond it, a time-out for connections that send nothing, and the
// peer's owner checked before anything else is read: on the connection's own
// executor, never on the accept loop, so that a flood of another user's
// connections is refused at the pace they come and never holds up the human's.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/local/stream_protocol.hpp>

#include "client/connection_limits.hpp"

namespace ziza_dodezi {

struct ListenerRules {
  std::string log_target;
  std::string name;  // as log lines name the listener: "Agent socket"
  // Connections served at once; lowered to what the open-files limit allows.
  std::size_t max_connections = 512;
  // Bytes of unfinished input all connections may hold together.
  std::size_t max_buffered_bytes = 32u << 20;
  // Descriptors no connection may take: the human's connections, the
  // database, the process's own.
  std::size_t reserved_descriptors = 96;
  // Descriptors one connection may hold (an HTTP call also opens one to the daemon).
  std::size_t descriptors_per_connection = 1;
  // A new connection that sends nothing for this long is closed and its place
  // given back; none for listeners whose clients only listen, and for servers
  // whose own read time-out already starts at the first byte (HTTP).
  std::optional<std::chrono::milliseconds> first_input_timeout;
  // Sent to a connection beyond the cap, and to a peer of another user (or
  // one whose owner cannot be told), before it is closed. Short texts.
  std::string over_cap_answer;
  std::string foreign_peer_answer;
  // Peers on another machine: only for a TCP listener the user explicitly
  // bound beyond loopback, and never on a connection to a loopback address.
  bool remote_peers_allowed = false;
  // Each connection on a strand of its own; false keeps every connection on
  // the accept loop's executor (a server whose objects share one executor).
  bool strand_per_connection = true;
  // When set, where each new connection runs instead (a server with one
  // single-threaded context per thread names the context it pins it to).
  std::function<boost::asio::any_io_executor()> connection_executor;
  // How long a refused connection is given to finish sending before it is
  // closed, so that it reads the answer instead of a reset.
  std::chrono::milliseconds refusal_linger{2000};
};

// `wanted`, lowered so that `reserved` descriptors stay free under the open-files
// limit when each connection holds `per_connection` of them (at least 1).
std::size_t descriptor_cap(std::size_t wanted, std::size_t reserved, std::size_t per_connection = 1);

using UnixSocket = boost::asio::local::stream_protocol::socket;
using TcpSocket = boost::asio::ip::tcp::socket;
using UnixHandler = std::function<boost::asio::awaitable<void>(UnixSocket, ConnectionTicket)>;
using TcpHandler = std::function<boost::asio::awaitable<void>(TcpSocket, ConnectionTicket)>;

// Accepts until the acceptor is closed or the loop is cancelled; a failed
// accept never ends it. Each admitted connection is handed to `handler` with
// its ticket. `budget`, when given, is used (and its cap kept) instead of one
// made from the rules.
boost::asio::awaitable<void> serve_listener(boost::asio::local::stream_protocol::acceptor& acceptor,
                                            ListenerRules rules, UnixHandler handler,
                                            std::shared_ptr<ConnectionBudget> budget = nullptr);
boost::asio::awaitable<void> serve_listener(boost::asio::ip::tcp::acceptor& acceptor, ListenerRules rules,
                                            TcpHandler handler, std::shared_ptr<ConnectionBudget> budget = nullptr);

// One server's acceptors (an address and its loopback twin) under one budget:
// each served on its own executor, the first in this coroutine. Peers from
// other machines are admitted (when the rules allow them) only on an acceptor
// the user bound beyond loopback.
boost::asio::awaitable<void> serve_listeners(std::vector<boost::asio::ip::tcp::acceptor>& acceptors,
                                             ListenerRules rules, TcpHandler handler,
                                             std::shared_ptr<ConnectionBudget> budget);

// The budget serve_listener makes from the rules (the cap already lowered).
std::shared_ptr<ConnectionBudget> listener_budget(const ListenerRules& rules);

// An HTTP/1.1 answer that closes the connection: "HTTP/1.1 503 Service Unavailable" and a text body.
std::string http_closing_answer(unsigned status, std::string_view reason, std::string_view body);

}  // namespace ziza_dodezi
