// The owner of a connection's peer: SO_PEERCRED for Unix sockets, the kernel's
// answer about exactly that socket for loopback TCP.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/local/connect_pair.hpp>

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

TEST(PeerOwner, AUnixPeerOfOurOwnIsOurs) {
  asio::io_context io;
  asio::local::stream_protocol::socket a(io), b(io);
  asio::local::connect_pair(a, b);
  EXPECT_EQ(peer_ownership(a), PeerOwnership::OwnUser);
}

}  // namespace
