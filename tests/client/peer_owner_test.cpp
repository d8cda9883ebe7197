// The owner of a connection's peer: SO_PEERCRED for Unix sockets, the kernel's
// socket tables for loopback TCP.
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

TEST(PeerOwner, AddressesAreWrittenAsTheKernelWritesThem) {
  // Each 32-bit word in the host's order: this machine is little-endian.
  EXPECT_EQ(proc_net_address(asio::ip::make_address("127.0.0.1"), 8080), "0100007F:1F90");
  EXPECT_EQ(proc_net_address(asio::ip::make_address("::1"), 443), "00000000000000000000000001000000:01BB");
  EXPECT_EQ(proc_net_address(asio::ip::make_address("::ffff:127.0.0.1"), 1), "0000000000000000FFFF00000100007F:0001");
}

TEST(PeerOwner, TheLineWithBothAddressesGivesTheUid) {
  const std::string table =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
      "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1 1\n"
      "   1: 0100007F:A000 0100007F:1F90 01 00000000:00000000 00:00000000 00000000  1001        0 2 1\n"
      "   2: 0100007F:1F90 0100007F:A000 01 00000000:00000000 00:00000000 00000000     0        0 3 1\n";
  EXPECT_EQ(find_socket_owner(table, "0100007F:A000", "0100007F:1F90"), 1001u);
  EXPECT_EQ(find_socket_owner(table, "0100007F:1F90", "0100007F:A000"), 0u);
  EXPECT_FALSE(find_socket_owner(table, "0100007F:A001", "0100007F:1F90"));
  // The header is never read as a socket.
  EXPECT_FALSE(find_socket_owner(table, "local_address", "rem_address"));
}

TEST(PeerOwner, OurOwnConnectionIsOurs) {
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  tcp::socket client(io);
  client.connect(acceptor.local_endpoint());
  tcp::socket served = acceptor.accept();
  auto owner = tcp_peer_owner(served.remote_endpoint(), served.local_endpoint());
  ASSERT_TRUE(owner.has_value());
  EXPECT_EQ(*owner, ::getuid());
  EXPECT_EQ(peer_ownership(served), PeerOwnership::OwnUser);
}

TEST(PeerOwner, WithoutReadableTablesALoopbackPeerIsUnknown) {
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  tcp::socket client(io);
  client.connect(acceptor.local_endpoint());
  tcp::socket served = acceptor.accept();
  EXPECT_EQ(peer_ownership(served, "/nonexistent-net-dir"), PeerOwnership::Unknown);
}

TEST(PeerOwner, AUnixPeerOfOurOwnIsOurs) {
  asio::io_context io;
  asio::local::stream_protocol::socket a(io), b(io);
  asio::local::connect_pair(a, b);
  EXPECT_EQ(peer_ownership(a), PeerOwnership::OwnUser);
}

}  // namespace
