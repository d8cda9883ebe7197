// A connection's time limits: reading a request is limited, the daemon's answer
// is awaited without one, and a kept-alive connection that asks often enough
// stays open for as long as it keeps asking.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "web_harness.hpp"

namespace time_limits_test {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::ip::tcp;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kReadLimit = 300ms;

vorn_web::ServerOptions short_read_limit() {
  vorn_web::ServerOptions options;
  options.request_read_timeout = kReadLimit;
  return options;
}

class Connection {
 public:
  explicit Connection(std::uint16_t port) : port_(port), socket_(io_) {
    socket_.connect({asio::ip::make_address("127.0.0.1"), port});
  }

  // One request and its answer on this connection; the answer's status.
  unsigned ask(const char* target) {
    http::request<http::empty_body> request{http::verb::get, target, 11};
    request.set(http::field::host, "127.0.0.1:" + std::to_string(port_));
    http::write(socket_, request);
    http::response<http::string_body> response;
    boost::system::error_code ec;
    http::read(socket_, buffer_, response, ec);
    if (ec) return 0;
    return response.result_int();
  }

  void send_raw(std::string_view text) { asio::write(socket_, asio::buffer(text)); }

  // How long until the server closes the connection (sending nothing more), or
  // nullopt if it is still open after `limit`.
  std::optional<Clock::duration> time_to_close(Clock::duration limit = 10s) {
    const auto start = Clock::now();
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(start + limit - Clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{socket_.native_handle(), POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char chunk[256];
      const auto n = ::recv(socket_.native_handle(), chunk, sizeof chunk, 0);
      if (n <= 0) return Clock::now() - start;
      ADD_FAILURE() << "the server sent more: " << std::string(chunk, static_cast<std::size_t>(n));
    }
  }

 private:
  std::uint16_t port_;
  asio::io_context io_;
  tcp::socket socket_;
  boost::beast::flat_buffer buffer_;
};

TEST(WebTimeLimits, AHalfSentRequestIsCutOffAtTheReadLimit) {
  webtest::FakeDaemon daemon(webtest::answer_ok("null"));
  webtest::Server server(daemon.dir.path(), short_read_limit());
  Connection c(server.port());
  c.send_raw("GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n");
  const auto closed = c.time_to_close();
  ASSERT_TRUE(closed) << "a stalled request keeps its connection";
  EXPECT_GE(*closed, kReadLimit - 50ms);
}

TEST(WebTimeLimits, AKeptAliveConnectionLivesAsLongAsItAsksWithinTheLimit) {
  webtest::FakeDaemon daemon(webtest::answer_ok("null"));
  webtest::Server server(daemon.dir.path(), short_read_limit());
  Connection c(server.port());
  // Six times the limit in all, never more than a third of it between requests.
  const auto start = Clock::now();
  ASSERT_EQ(c.ask("/"), 200u);
  while (Clock::now() - start < 6 * kReadLimit) {
    std::this_thread::sleep_for(kReadLimit / 3);
    const auto at = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    ASSERT_EQ(c.ask("/"), 200u) << "after " << at.count() << " ms";
  }
  // Then left idle, it is closed at the limit.
  const auto closed = c.time_to_close();
  ASSERT_TRUE(closed) << "an idle kept-alive connection stays open";
  EXPECT_GE(*closed, kReadLimit - 50ms);
}

TEST(WebTimeLimits, TheDaemonsAnswerIsAwaitedPastTheReadLimit) {
  webtest::FakeDaemon daemon([](const std::string& line) {
    std::this_thread::sleep_for(3 * kReadLimit);
    return webtest::answer_ok(R"({"status":"running"})")(line);
  });
  webtest::Server server(daemon.dir.path(), short_read_limit());
  Connection c(server.port());
  EXPECT_EQ(c.ask("/api/status"), 200u);
  // The connection's limits hold again for the requests after it.
  EXPECT_EQ(c.ask("/"), 200u);
  c.send_raw("GET / HTTP/1.1\r\n");
  const auto closed = c.time_to_close();
  ASSERT_TRUE(closed) << "a stalled request after a slow answer keeps its connection";
  EXPECT_GE(*closed, kReadLimit - 50ms);
}

}  // namespace time_limits_test
