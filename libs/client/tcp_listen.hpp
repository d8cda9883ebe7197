// Binding the local HTTP servers (the web interface, the MCP bridge) so that
// every name their Host check accepts reaches them alone: a loopback address
// comes with its twin (127.0.0.1 with ::1) on the same port. Otherwise another
// local user could listen on the twin, and "localhost" in the browser would
// open their page instead.
#pragma once

#include <cstdint>
#include <expected>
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

// Binds and listens on every endpoint of `wanted` and on the twin of each
// loopback one, all on one port (port 0 picks a port free on all of them).
// Any address that cannot be bound fails the whole, except a twin the
// machine lacks.
std::expected<TcpListeners, boost::system::error_code> listen_tcp(const boost::asio::any_io_executor& executor,
                                                                  const std::vector<boost::asio::ip::tcp::endpoint>& wanted);

}  // namespace ziza_dodezi
