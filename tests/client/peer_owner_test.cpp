// The owner of a connection's peer: SO_PEERCRED for Unix sockets, the kernel's
// answer about exactly that socket for loopback TCP.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/local/connect_pair.hpp>

#include "../support/device_bound_peer.hpp"
#include "client/peer_owner.hpp"

namespace {

using namespace ziza_dodezi;
namespace asio = boost::asio;
using asio::ip::tcp;

TEST(PeerOwner, OurOwnConnectionIsOurs) {
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  tcp::socket client(io);
  client.connect(acceptor.local_endpoint());
  tcp::socket served = acceptor.accept();
  const auto found = tcp_peer_socket(served.remote_endpoint(), served.local_endpoint());
  ASSERT_EQ(found.found, TcpPeerSocket::Found::Live);
  EXPECT_EQ(found.uid, ::getuid());
  EXPECT_EQ(peer_ownership(served), PeerOwnership::OwnUser);
}

// The kernel is asked about exactly one socket: addresses nobody holds are no
// socket at all, never another socket's owner.
TEST(PeerOwner, AddressesNoSocketHoldsAreNoSocket) {
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  tcp::socket client(io);
  client.connect(acceptor.local_endpoint());
  tcp::socket served = acceptor.accept();
  const auto peer = served.remote_endpoint();
  const auto local = served.local_endpoint();
  const tcp::endpoint other_port(peer.address(), static_cast<unsigned short>(peer.port() ^ 1));
  const tcp::endpoint other_address(asio::ip::make_address("127.0.0.2"), peer.port());
  EXPECT_EQ(tcp_peer_socket(other_port, local).found, TcpPeerSocket::Found::NoSocket);
  EXPECT_EQ(tcp_peer_socket(other_address, local).found, TcpPeerSocket::Found::NoSocket);
  EXPECT_EQ(tcp_peer_socket(peer, local).found, TcpPeerSocket::Found::Live);
}

// A peer that wrote and closed before the server looked leaves a socket the
// kernel no longer ties to its user (uid 0, no inode): as root that once read
// as root's own. Closed and half-closed peers are owners nobody can tell.
TEST(PeerOwner, APeerThatClosedOrHalfClosedIsUnknown) {
  for (const char* host : {"127.0.0.1", "::1"}) {
    for (const bool half : {false, true}) {
      asio::io_context io;
      tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address(host), 0));
      tcp::socket client(io);
      client.connect(acceptor.local_endpoint());
      tcp::socket served = acceptor.accept();
      if (half) client.shutdown(tcp::socket::shutdown_send);
      else client.close();
      EXPECT_EQ(peer_ownership(served), PeerOwnership::Unknown) << host << (half ? " half-closed" : " closed");
    }
  }
}

TEST(PeerOwner, OurOwnConnectionIsOursOverIpv6AndDualStack) {
  asio::io_context io;
  for (const char* listen_on : {"::1", "::"}) {
    for (const char* reach : {"::1", "127.0.0.1"}) {
      if (std::string(listen_on) == "::1" && std::string(reach) == "127.0.0.1") continue;
      tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address(listen_on), 0));
      tcp::socket client(io);
      client.connect({asio::ip::make_address(reach), acceptor.local_endpoint().port()});
      tcp::socket served = acceptor.accept();
      EXPECT_EQ(peer_ownership(served), PeerOwnership::OwnUser) << listen_on << " reached at " << reach;
    }
  }
}

// A socket bound to the loopback device (from an extra address on lo) is
// found by the look-up that names the device it came in on: our own such
// connection is ours, never a peer on another machine.
TEST(PeerOwner, AConnectionBoundToTheLoopbackDeviceIsFound) {
  std::string why;
  auto inside = vorn_test::LoopbackNamespace::enter(why);
  if (!inside) GTEST_SKIP() << why;
  for (const auto& [source, target] : vorn_test::device_bound_routes()) {
    asio::io_context io;
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address(target), 0));
    tcp::socket client(io);
    client.open(acceptor.local_endpoint().protocol());
    ASSERT_EQ(::setsockopt(client.native_handle(), SOL_SOCKET, SO_BINDTODEVICE, "lo", 3), 0) << std::strerror(errno);
    client.bind(tcp::endpoint(asio::ip::make_address(source), 0));
    client.connect(acceptor.local_endpoint());
    tcp::socket served = acceptor.accept();
    EXPECT_EQ(tcp_peer_socket(served.remote_endpoint(), served.local_endpoint()).found,
              TcpPeerSocket::Found::NoSocket)
        << "the look-up naming no device finds the socket: this test shows nothing";
    EXPECT_EQ(peer_ownership(served), PeerOwnership::OwnUser) << source;
  }
}

TEST(PeerOwner, AUnixPeerOfOurOwnIsOurs) {
  asio::io_context io;
  asio::local::stream_protocol::socket a(io), b(io);
  asio::local::connect_pair(a, b);
  EXPECT_EQ(peer_ownership(a), PeerOwnership::OwnUser);
}

}  // namespace
