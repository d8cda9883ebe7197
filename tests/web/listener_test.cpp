// The web server's accept side: only the user who started it is served (another
// local user gets 403 before any route runs), a failed accept never ends the
// server, and connections beyond the cap get one 503 while the human is still
// served afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <boost/asio/read.hpp>

#include "../support/device_bound_peer.hpp"
#include "../support/loopback_twin.hpp"
#include "../support/other_user.hpp"
#include "../support/socket_crowd.hpp"
#include "web_harness.hpp"

namespace {

using webtest::FakeDaemon;
using webtest::Server;
namespace asio = boost::asio;
using asio::ip::tcp;
using namespace std::chrono_literals;

// Everything the server sends until it closes, or what came within `limit`.
std::string read_all(tcp::socket& socket, std::chrono::milliseconds limit = 10s) {
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return out;
    pollfd p{socket.native_handle(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return out;
    char chunk[4096];
    const auto n = ::recv(socket.native_handle(), chunk, sizeof chunk, 0);
    if (n <= 0) return out;
    out.append(chunk, static_cast<std::size_t>(n));
  }
}

std::string status_line(const std::string& reply) { return reply.substr(0, reply.find("\r\n")); }
std::string body_of(const std::string& reply) {
  const auto at = reply.find("\r\n\r\n");
  return at == std::string::npos ? std::string() : reply.substr(at + 4);
}

TEST(WebListener, AnotherLocalUserIsRefusedBeforeAnyRouteRuns) {
  std::string why;
  auto other = vorn_test::OtherUser::create(why);
  if (!other) GTEST_SKIP() << why;
  FakeDaemon daemon(webtest::answer_ok(R"({"token":"slk_attacker"})"));
  Server server(daemon.dir.path());
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  // What another user did with plain curl: a key for every wallet, the RPC
  // pointed at their server, a send to their address.
  const std::vector<std::pair<std::string, std::string>> attempts = {
      {"/api/slks/create", R"({"name":"x","wallet_ids":[],"all_wallets":true,"valid_until":"2099-01-01T00:00:00Z"})"},
      {"/api/settings/rpc", R"({"network":"devnet","rpc_url":"http://attacker.example"})"},
      {"/api/wallets/send", R"({"wallet_id":"main","to_address":"11111111111111111111111111111111","amount":"0.5"})"},
  };
  for (const auto& [path, body] : attempts) {
    auto run = other->run("curl -s -w '\\n%{http_code}' -X POST -H 'Content-Type: application/json' --data '" + body +
                          "' " + base + path);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out,
              "Forbidden: this web interface serves only the user who started it; the connection belongs to another "
              "user\n403")
        << path;
  }
  EXPECT_TRUE(daemon.received().empty());
  // The human's own requests still pass.
  EXPECT_EQ(webtest::get(server.port(), "/api/wallets").status, 200u);
  EXPECT_EQ(daemon.received().size(), 1u);
}

// Another user binds its socket to the loopback device and connects from an
// extra address on it: the kernel's look-up naming no device misses that
// socket, and the server once took the peer for another machine and served
// it. A server bound to loopback never admits a peer whose owner it cannot tell.
TEST(WebListener, AnotherUserBoundToTheLoopbackDeviceIsRefused) {
  std::string why;
  auto other = vorn_test::OtherUser::create(why);
  if (!other) GTEST_SKIP() << why;
  auto inside = vorn_test::LoopbackNamespace::enter(why);
  if (!inside) GTEST_SKIP() << why;
  FakeDaemon daemon(webtest::answer_ok(R"({"rpc_url":"http://127.0.0.1:8899"})"));
  Server server(daemon.dir.path());
  for (const auto& [source, target] : vorn_test::device_bound_routes()) {
    const std::string host = target.find(':') != std::string::npos ? "[" + target + "]" : target;
    const std::string request =
        "GET /api/settings HTTP/1.1\r\nHost: " + host + ":" + std::to_string(server.port()) + "\r\nConnection: close\r\n\r\n";
    const auto run = other->run(vorn_test::device_bound_exchange_script(source, target, server.port(), request));
    EXPECT_EQ(status_line(run.out), "HTTP/1.1 403 Forbidden") << source << " -> " << target << ": " << run.out;
    EXPECT_NE(body_of(run.out).find("the connection belongs to another user"), std::string::npos) << run.out;
  }
  EXPECT_TRUE(daemon.received().empty());
  EXPECT_EQ(webtest::get(server.port(), "/api/wallets").status, 200u);
}

// Another user writes a request and closes at once, in a burst: by the time the
// server looks, each of those sockets is a leftover the kernel no longer ties
// to its user. None of them may be served (as root, they once read as root's).
TEST(WebListener, RequestsAnotherUserWroteAndClosedAreNeverServed) {
  std::string why;
  auto other = vorn_test::OtherUser::create(why);
  if (!other) GTEST_SKIP() << why;
  FakeDaemon daemon(webtest::answer_ok("[]"));
  Server server(daemon.dir.path());
  const std::string port = std::to_string(server.port());
  const std::string request = "GET /api/wallets HTTP/1.1\\r\\nHost: 127.0.0.1:" + port + "\\r\\n\\r\\n";
  auto run = other->run("bash -c 'for i in $(seq 300); do (exec 3<>/dev/tcp/127.0.0.1/" + port + " && printf \"" +
                        request + "\" >&3) 2>/dev/null & done; wait'");
  EXPECT_EQ(run.status, 0) << run.out;
  // Time for the server to get through every one of them.
  std::this_thread::sleep_for(2s);
  EXPECT_TRUE(daemon.received().empty()) << daemon.received().size() << " served";
  EXPECT_EQ(webtest::get(server.port(), "/api/wallets").status, 200u);
}

// With the machine's socket table inflated and another user flooding the port,
// the human is still served: the owner of each connection is one question to
// the kernel, whatever the number of sockets, and the accept loop never waits
// for it.
TEST(WebListener, AFloodFromAnotherUserOverABigSocketTableLeavesTheHumanServed) {
  std::string why;
  auto other = vorn_test::OtherUser::create(why);
  if (!other) GTEST_SKIP() << why;
  // 30,000 established loopback sockets besides the server's.
  vorn_test::SocketCrowd crowd(30000);
  ASSERT_TRUE(crowd.ready()) << "could not open the crowd of sockets";
  FakeDaemon daemon(webtest::answer_ok("[]"));
  Server server(daemon.dir.path());
  // Another user opens 1,000 connections at once and holds them.
  const std::string port = std::to_string(server.port());
  std::thread flood([&] {
    other->run("python3 -c 'import socket,time\nheld=[]\nfor i in range(1000):\n s=socket.socket(); "
               "s.setblocking(False); s.connect_ex((\"127.0.0.1\"," +
               port + ")); held.append(s)\ntime.sleep(8)'");
  });
  std::this_thread::sleep_for(300ms);
  const auto before = std::chrono::steady_clock::now();
  const auto reply = webtest::get(server.port(), "/api/wallets");
  const auto waited = std::chrono::steady_clock::now() - before;
  flood.join();
  EXPECT_EQ(reply.status, 200u);
  // Far beyond what one request takes; the flood was 8 seconds long.
  EXPECT_LT(waited, 5s) << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count() << " ms";
}

// The names the server answers to ("localhost", [::1], 127.0.0.1) reach only
// it: another user can neither listen on the loopback twin of its port, nor
// hold it before the start (the start fails instead).
TEST(WebListener, AnotherUserCannotTakeTheLoopbackTwinOfThePort) {
  std::string why;
  auto other = vorn_test::OtherUser::create(why);
  if (!other) GTEST_SKIP() << why;
  {
    FakeDaemon daemon(webtest::answer_ok("[]"));
    Server server(daemon.dir.path());
    EXPECT_FALSE(vorn_test::can_listen_on_ipv6_loopback(*other, server.port()));
  }
  const std::uint16_t port = vorn_test::free_port_on_both_loopbacks();
  vorn_test::TwinHolder holder(*other, port, 3);
  ASSERT_TRUE(holder.ready());
  FakeDaemon daemon(webtest::answer_ok("[]"));
  auto bound = vorn_web::WebServer::bind(vorn_web::BindAddress{"127.0.0.1", port}, vorn_web::WebState{daemon.dir.path()});
  ASSERT_FALSE(bound.has_value());
  EXPECT_EQ(bound.error(), "cannot listen on [::1]:" + std::to_string(port) + ": Address already in use (os error 98)");
}

TEST(WebListener, AFailedAcceptPausesTheServerInsteadOfEndingIt) {
  FakeDaemon daemon(webtest::answer_ok("[]"));
  Server server(daemon.dir.path());
  asio::io_context io;
  tcp::socket client(io);
  client.open(tcp::v4());
  // Every descriptor of the process taken: the server's accept of the test's
  // connection fails (EMFILE). Given back however the test ends.
  struct Exhausted {
    rlimit saved{};
    std::vector<int> filler;
    Exhausted() {
      (void)::getrlimit(RLIMIT_NOFILE, &saved);
      rlimit low = saved;
      low.rlim_cur = 512;
      (void)::setrlimit(RLIMIT_NOFILE, &low);
      for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) filler.push_back(fd);
    }
    // The limit comes back first, so the server finds room for everything a
    // connection needs at once; closing the filler one descriptor at a time
    // would let its retried accept take the first free one and then fail the
    // owner check (or the daemon call) for want of the next.
    void release() {
      (void)::setrlimit(RLIMIT_NOFILE, &saved);
      for (int fd : filler) ::close(fd);
      filler.clear();
    }
    ~Exhausted() { release(); }
  } exhausted;
  ASSERT_FALSE(exhausted.filler.empty());
  boost::system::error_code ec;
  client.connect({asio::ip::make_address("127.0.0.1"), server.port()}, ec);
  ASSERT_FALSE(ec) << ec.message();
  const std::string request = "GET /api/wallets HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                              "\r\nConnection: close\r\n\r\n";
  asio::write(client, asio::buffer(request), ec);
  // The server tries while nothing is free, then gets its descriptor back.
  std::this_thread::sleep_for(300ms);
  exhausted.release();
  EXPECT_EQ(status_line(read_all(client)), "HTTP/1.1 200 OK");
  // And it goes on serving.
  EXPECT_EQ(webtest::get(server.port(), "/api/wallets").status, 200u);
}

TEST(WebListener, AFloodBeyondTheCapGetsOne503EachAndTheHumanIsServedAfter) {
  FakeDaemon daemon(webtest::answer_ok("[]"));
  vorn_web::ServerOptions options;
  options.max_connections = 4;
  Server server(daemon.dir.path(), options);
  asio::io_context io;
  std::vector<std::unique_ptr<tcp::socket>> idle;
  for (int i = 0; i < 4; ++i) {
    idle.push_back(std::make_unique<tcp::socket>(io));
    idle.back()->connect({asio::ip::make_address("127.0.0.1"), server.port()});
  }
  // Accepted in order: the idle four hold every place.
  std::this_thread::sleep_for(100ms);
  std::vector<std::unique_ptr<tcp::socket>> flood;
  for (int i = 0; i < 100; ++i) {
    flood.push_back(std::make_unique<tcp::socket>(io));
    flood.back()->connect({asio::ip::make_address("127.0.0.1"), server.port()});
  }
  int refused = 0;
  for (auto& s : flood) {
    const std::string reply = read_all(*s);
    if (status_line(reply) == "HTTP/1.1 503 Service Unavailable" &&
        body_of(reply) == "Service Unavailable: too many connections")
      ++refused;
  }
  EXPECT_EQ(refused, 100);
  flood.clear();
  idle.front()->close();
  unsigned status = 0;
  for (int i = 0; i < 200 && status != 200; ++i) {
    status = webtest::get(server.port(), "/api/wallets").status;
    if (status != 200) std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(status, 200u);
}

}  // namespace
