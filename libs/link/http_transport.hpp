// MCP's streamable HTTP transport under "/mcp" (sessions named by the
// Mcp-Session-Id header, answers as JSON or as an event stream) and the health
// probe "/health", over Boost.Beast.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <expected>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "link/error.hpp"
#include "link/host_check.hpp"

namespace vorn_link {

class McpSession;

class HttpServer : public std::enable_shared_from_this<HttpServer> {
 public:
  // Resolves "host:port" and binds the first address that can be bound. Every
  // object of the server lives on `executor`, which must serialise its work.
  static std::expected<std::shared_ptr<HttpServer>, LinkError> bind(boost::asio::any_io_executor executor,
                                                                    std::string_view address);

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

 private:
  HttpServer(boost::asio::any_io_executor executor, boost::asio::ip::tcp::acceptor acceptor, HostCheck hosts);

  boost::asio::awaitable<void> run_connection(boost::asio::ip::tcp::socket socket);
  void close_session(const std::string& id);

  friend struct HttpHandler;

  boost::asio::any_io_executor executor_;
  boost::asio::ip::tcp::acceptor acceptor_;
  HostCheck hosts_;
  std::map<std::string, std::shared_ptr<Session>> sessions_;
  std::list<Connection*> connections_;
  boost::asio::steady_timer drained_;
  bool stopping_ = false;
};

// "127.0.0.1:8000", "[::1]:8000"
std::string endpoint_text(const boost::asio::ip::tcp::endpoint& e);

// Binds `address`, logs where it listens, serves until SIGINT, then drains.
boost::asio::awaitable<std::expected<void, LinkError>> serve_http_until_interrupt(std::string address);

}  // namespace vorn_link
