// Binding the local HTTP servers (the web interface, the MCP bridge) so that
// every name their Host check accepts reaches them alone: a loopback address
// comes with its twin (127.0.0.1 with ::1) on the same port. Otherwise another
// local user could listen on the twin, and "localhost" in the browser would
// open their page instead.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace ziza_dodezi {

struct TcpListeners {
  std::vector<boost::asio::ip::tcp::acceptor> acceptors;
  // Every address no other process can listen on at `port`: those bound, and
  // loopback twins this machine does not have (nobody can bind them).
  std::vector<boost::asio::ip::address> owned;
  std::uint16_t port = 0;
};

// Why listening failed, and on which address and port (a twin the user never
// named, too: another user may hold it).
struct ListenFailure {
  boost::system::error_code code;
  boost::asio::ip::tcp::endpoint endpoint;
  // "cannot listen on [::1]:8080: Address already in use (os error 98)"
  std::string to_string() const;
};

// "127.0.0.1:8080", "[::1]:8080".
std::string endpoint_text(const boost::asio::ip::tcp::endpoint& endpoint);

// Binds and listens on every endpoint of `wanted` and on the twin of each
// loopback one, all on one port (port 0 picks a port free on all of them).
// Any address that cannot be bound fails the whole, except a twin the
// machine lacks.
std::expected<TcpListeners, ListenFailure> listen_tcp(const boost::asio::any_io_executor& executor,
                                                      const std::vector<boost::asio::ip::tcp::endpoint>& wanted);

}  // namespace ziza_dodezi
