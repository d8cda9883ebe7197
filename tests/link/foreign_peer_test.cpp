// The HTTP bridge's refusal of peers that belong to another user.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <thread>

#include "../support/device_bound_peer.hpp"
#include "../support/loopback_twin.hpp"
#include "link/http_transport.hpp"

namespace {

using namespace vorn_link;
namespace asio = boost::asio;
using asio::ip::tcp;

// A connection from another user gets 403 before any MCP handling; our own
// gets the normal answer.
TEST(PeerOwner, TheBridgeRefusesAnotherUsersConnection) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  asio::io_context io;
  auto server = HttpServer::bind(io.get_executor(), "127.0.0.1:0");
  ASSERT_TRUE(server) << server.error().message;
  asio::co_spawn(io, (*server)->serve(), asio::detached);
  std::thread runner([&io] { io.run(); });
  const unsigned short port = (*server)->local_endpoint().port();

  // Built before the fork: the child makes only plain system calls.
  const std::string request =
      "GET /health HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n";
  auto status_as = [port, &request](uid_t uid) {
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
      // Only plain system calls in the child of a threaded process.
      ::close(out[0]);
      if (uid != ::getuid() && (::setgid(65534) != 0 || ::setuid(uid) != 0)) ::_exit(2);
      int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_port = htons(port);
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(3);
      if (::write(fd, request.data(), request.size()) < 0) ::_exit(4);
      char buf[64];
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n > 0 && ::write(out[1], buf, static_cast<size_t>(n)) < 0) ::_exit(5);
      ::_exit(0);
    }
    ::close(out[1]);
    std::string got;
    char buf[64];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return got.substr(0, got.find("\r\n"));
  };
  EXPECT_EQ(status_as(65534), "HTTP/1.1 403 Forbidden");
  EXPECT_NE(status_as(::getuid()), "HTTP/1.1 403 Forbidden");

  asio::post(io, [s = *server] { s->stop(); });
  runner.join();
}

// Another user's socket bound to the loopback device, from an extra address on
// it, is no peer from another machine: the bridge on loopback refuses its MCP
// initialize as it refuses any other user's.
TEST(PeerOwner, TheBridgeRefusesAnotherUserBoundToTheLoopbackDevice) {
  std::string why;
  auto other = vorn_test::OtherUser::create(why);
  if (!other) GTEST_SKIP() << why;
  auto inside = vorn_test::LoopbackNamespace::enter(why);
  if (!inside) GTEST_SKIP() << why;
  asio::io_context io;
  auto server = HttpServer::bind(io.get_executor(), "127.0.0.1:0");
  ASSERT_TRUE(server) << server.error().message;
  asio::co_spawn(io, (*server)->serve(), asio::detached);
  // Started inside the namespace: the owner look-up asks this thread's kernel view.
  std::thread runner([&io] { io.run(); });
  const std::uint16_t port = (*server)->local_endpoint().port();
  for (const auto& [source, target] : vorn_test::device_bound_routes()) {
    const auto run = other->run(vorn_test::device_bound_exchange_script(
        source, target, port, vorn_test::mcp_initialize_request(target, port)));
    EXPECT_EQ(run.out.substr(0, run.out.find("\r\n")), "HTTP/1.1 403 Forbidden") << source << ": " << run.out;
  }
  asio::post(io, [s = *server] { s->stop(); });
  runner.join();
}

// The bridge's accepted names reach only it: bound on 127.0.0.1 it holds [::1]
// on the same port too, and a start where another user holds [::1] fails.
TEST(PeerOwner, AnotherUserCannotTakeTheBridgesLoopbackTwin) {
  std::string why;
  auto other = vorn_test::OtherUser::create(why);
  if (!other) GTEST_SKIP() << why;
  asio::io_context io;
  for (const char* bind : {"127.0.0.1:0", "localhost:0"}) {
    auto server = HttpServer::bind(io.get_executor(), bind);
    ASSERT_TRUE(server) << server.error().message;
    EXPECT_FALSE(vorn_test::can_listen_on_ipv6_loopback(*other, (*server)->local_endpoint().port())) << bind;
  }
  const std::uint16_t port = vorn_test::free_port_on_both_loopbacks();
  vorn_test::TwinHolder holder(*other, port, 3);
  ASSERT_TRUE(holder.ready());
  auto taken = HttpServer::bind(io.get_executor(), "127.0.0.1:" + std::to_string(port));
  ASSERT_FALSE(taken.has_value());
  EXPECT_EQ(taken.error().message,
            "cannot listen on [::1]:" + std::to_string(port) + ": Address already in use (os error 98)");
}

}  // namespace
