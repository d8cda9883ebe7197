// MCP's streamable HTTP transport under "/mcp" (sessions named by the
// Mcp-Session-Id header, answers as JSON or as an event stream) and the health
// probe "/health", over Boost.Beast.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstddef>
#include <expected>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <string_view>

#include "client/connection_limits.hpp"
#include "client/host_check.hpp"
#include "link/error.hpp"

namespace vorn_link {

class McpSession;

class HttpServer : public std::enable_shared_from_this<HttpServer> {
 public:
  // Resolves "host:port" and binds the first address that can be bound. Every
  // object of the server lives on `executor`, which must serialise its work.
  // Tool calls and the health probe use the agent socket at `socket_path`
  // (none: the usual rule, read at each use).
  static std::expected<std::shared_ptr<HttpServer>, LinkError> bind(
      boost::asio::any_io_executor executor, std::string_view address,
      std::optional<std::string> socket_path = std::nullopt);

  boost::asio::ip::tcp::endpoint local_endpoint() const;

  // Serves until stop() and until every connection has ended.
  boost::asio::awaitable<void> serve();

  // Stops accepting, ends every session and its streams, closes idle connections.
  // Call on the server's executor.
  void stop();

  std::size_t session_count() const { return sessions_.size(); }

  struct Session;
  struct Connection;

  // Wait between keep-alive comments on an open event stream.
  std::chrono::milliseconds keep_alive = std::chrono::seconds(15);
  // A session without requests and without an open stream for this long ends.
  std::chrono::milliseconds session_idle_limit = std::chrono::hours(1);
  // How often idle sessions are looked for.
  std::chrono::milliseconds session_sweep_interval = std::chrono::minutes(1);
  // Sessions at once; an initialize beyond is refused with 503.
  std::size_t max_sessions = 256;
  // Connections at once, lowered at serve() so that descriptors stay for the
  // agent-socket calls; connections beyond get one 503 answer and are closed.
  std::size_t max_connections = 512;
  // Bytes of requests being read, across all connections.
  std::size_t max_buffered_bytes = 64u << 20;
  // A connection's next request (header and body) must arrive within this,
  // counted from when the server starts waiting for it; a connection that
  // sends nothing is closed after it and frees its place.
  std::chrono::milliseconds header_timeout = std::chrono::seconds(30);

  // Set the limits above before serve().

 private:
  HttpServer(boost::asio::any_io_executor executor, std::vector<boost::asio::ip::tcp::acceptor> acceptors,
             ziza_dodezi::HostCheck hosts,
             std::optional<std::string> socket_path);

  boost::asio::awaitable<void> run_connection(boost::asio::ip::tcp::socket socket,
                                             ziza_dodezi::ConnectionTicket ticket);
  boost::asio::awaitable<void> sweep_idle_sessions();
  void close_session(const std::string& id);
  // Ends sessions idle past the limit; the number ended.
  std::size_t expire_idle_sessions();

  friend struct HttpHandler;

  boost::asio::any_io_executor executor_;
  // One per address the bridge owns at its port (the loopback twins).
  std::vector<boost::asio::ip::tcp::acceptor> acceptors_;
  ziza_dodezi::HostCheck hosts_;
  std::optional<std::string> socket_path_;
  std::map<std::string, std::shared_ptr<Session>> sessions_;
  std::list<Connection*> connections_;
  boost::asio::steady_timer drained_;
  boost::asio::steady_timer sweep_timer_;  // between looks for idle sessions
  bool stopping_ = false;
};

// "127.0.0.1:8000", "[::1]:8000"
std::string endpoint_text(const boost::asio::ip::tcp::endpoint& e);

// Binds `address`, logs where it listens, serves until SIGINT, then drains.
boost::asio::awaitable<std::expected<void, LinkError>> serve_http_until_interrupt(
    std::string address, std::optional<std::string> socket_path = std::nullopt);

}  // namespace vorn_link
