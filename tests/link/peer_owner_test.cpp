// The owner of a loopback TCP peer, read from the kernel's socket tables, and
// the HTTP bridge's refusal of peers that belong to another user.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <thread>

#include "link/http_transport.hpp"
#include "link/peer_owner.hpp"

namespace {

using namespace vorn_link;
namespace asio = boost::asio;
using asio::ip::tcp;

TEST(PeerOwner, AddressesAreWrittenAsTheKernelWritesThem) {
  // Each 32-bit word in the host's order: this machine is little-endian.
  EXPECT_EQ(proc_net_address(asio::ip::make_address("127.0.0.1"), 8080), "0100007F:1F90");
  // For ::1 only the last 32-bit word is 00000001, which is written as "01000000"; port 443 is
  // 0x01BB.
  EXPECT_EQ(proc_net_address(asio::ip::make_address("::1"), 443), "00000000000000000000000001000000:01BB");
  // The mapped form keeps all four IPv6 words, so the IPv4 part appears as the same "0100007F" as
  // plain 127.0.0.1.
  EXPECT_EQ(proc_net_address(asio::ip::make_address("::ffff:127.0.0.1"), 1), "0000000000000000FFFF00000100007F:0001");
}

// The first address is matched against local_address and the second against rem_address, so each
// direction of one connection finds a different row.
TEST(PeerOwner, TheLineWithBothAddressesGivesTheUid) {
  const std::string table =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
      "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1 1\n"
      "   1: 0100007F:A000 0100007F:1F90 01 00000000:00000000 00:00000000 00000000  1001        0 2 1\n"
      "   2: 0100007F:1F90 0100007F:A000 01 00000000:00000000 00:00000000 00000000     0        0 3 1\n";
  EXPECT_EQ(find_socket_owner(table, "0100007F:A000", "0100007F:1F90"), 1001u);
  // Row 0 also has local 1F90, but its remote is all zeros, so only row 2 matches and gives uid 0.
  EXPECT_EQ(find_socket_owner(table, "0100007F:1F90", "0100007F:A000"), 0u);
  // No row has local A001, so there is no owner.
  EXPECT_FALSE(find_socket_owner(table, "0100007F:A001", "0100007F:1F90"));
  // The header is never read as a socket.
  EXPECT_FALSE(find_socket_owner(table, "local_address", "rem_address"));
}

// Both ends live in this process, so the owner of the client socket must be our own uid.
TEST(PeerOwner, OurOwnConnectionIsOurs) {
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  tcp::socket client(io);
  client.connect(acceptor.local_endpoint());
  tcp::socket served = acceptor.accept();
  // The peer endpoint goes first: it is the local address of the client's socket row in the kernel
  // table.
  auto owner = tcp_peer_owner(served.remote_endpoint(), served.local_endpoint());
  ASSERT_TRUE(owner.has_value());
  EXPECT_EQ(*owner, ::getuid());
}

// A connection from another user gets 403 before any MCP handling; our own
// gets the normal answer.
TEST(PeerOwner, TheBridgeRefusesAnotherUsersConnection) {
  // Switching the child to another uid with setuid needs root.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  asio::io_context io;
  auto server = HttpServer::bind(io.get_executor(), "127.0.0.1:0");
  ASSERT_TRUE(server) << server.error().message;
  asio::co_spawn(io, (*server)->serve(), asio::detached);
  // The server runs on its own thread so the blocking fork and read below can wait for its answer.
  std::thread runner([&io] { io.run(); });
  const unsigned short port = (*server)->local_endpoint().port();

  // Forks a child that connects as the given uid and sends one health request, then returns the
  // status line the child passed back through the pipe.
  auto status_as = [port](uid_t uid) {
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
      // Only plain system calls in the child of a threaded process.
      ::close(out[0]);
      // The group is dropped before the uid, since after setuid the child could no longer change
      // it; each failing step exits with its own code, which the parent's expectation prints.
      if (uid != ::getuid() && (::setgid(65534) != 0 || ::setuid(uid) != 0)) ::_exit(2);
      int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_port = htons(port);
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(3);
      // The length leaves out the array's terminating zero byte.
      static const char req[] = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
      if (::write(fd, req, sizeof req - 1) < 0) ::_exit(4);
      char buf[64];
      // One read of up to 64 bytes is enough for the status line.
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n > 0 && ::write(out[1], buf, static_cast<size_t>(n)) < 0) ::_exit(5);
      ::_exit(0);
    }
    ::close(out[1]);
    // Reading ends at end of file, which needs both the parent's write end closed above and the
    // child's end closed when it exits.
    std::string got;
    char buf[64];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Without a CRLF, find gives npos and the whole reply is returned.
    return got.substr(0, got.find("\r\n"));
  };
  EXPECT_EQ(status_as(65534), "HTTP/1.1 403 Forbidden");
  // Our own uid passes the owner check, whatever status the health route then gives.
  EXPECT_NE(status_as(::getuid()), "HTTP/1.1 403 Forbidden");

  // Stop is posted so that it runs on the server's own thread; run then returns once serving ends
  // and the join completes.
  asio::post(io, [s = *server] { s->stop(); });
  runner.join();
}

}  // namespace
