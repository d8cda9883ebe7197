// The head of every answer: status line, the fixed safety headers, a route's
// own headers (replacing one of the same name), the connection's fate for the
// request's HTTP version, and the body's length; and that a browser's client
// reads it as meant.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <string>

#include "web/reply_head.hpp"
#include "web_harness.hpp"

namespace reply_head_test {

using vorn_web::HttpReply;

constexpr const char* kSafety =
    "x-content-type-options: nosniff\r\nx-frame-options: DENY\r\nreferrer-policy: no-referrer\r\n";
constexpr const char* kPageOnly =
    "content-security-policy: default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' "
    "'unsafe-inline'; img-src 'self' data:; connect-src 'self'; frame-ancestors 'none'; base-uri 'none'; "
    "form-action 'self'\r\nCache-Control: no-store\r\n";

struct Case {
  const char* name;
  HttpReply reply;
  unsigned version;
  bool keep_alive;
  std::size_t body_size;
  std::string expected;
};

TEST(ReplyHead, EveryPart) {
  HttpReply not_allowed = vorn_web::plain_text(405, "");
  not_allowed.headers.emplace_back("allow", "GET,POST");
  HttpReply own_frame_rule = vorn_web::plain_text(200, "x");
  own_frame_rule.headers.emplace_back("X-Frame-Options", "SAMEORIGIN");
  const Case cases[] = {
      {"json, kept", HttpReply{200, vorn_web::kJsonType, "{}", {}, nullptr}, 11, true, 2,
       std::string("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n") + kSafety + "Content-Length: 2\r\n\r\n"},
      {"page, closing", HttpReply{200, vorn_web::kHtmlType, "", {}, nullptr}, 11, false, 60671,
       std::string("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n") + kSafety + kPageOnly +
           "Connection: close\r\nContent-Length: 60671\r\n\r\n"},
      {"HTTP/1.0 kept, route header", not_allowed, 10, true, 0,
       std::string("HTTP/1.0 405 Method Not Allowed\r\nContent-Type: text/plain; charset=utf-8\r\n") + kSafety +
           "allow: GET,POST\r\nConnection: keep-alive\r\nContent-Length: 0\r\n\r\n"},
      {"HTTP/1.0 closing", vorn_web::plain_text(413, "too big"), 10, false, 7,
       std::string("HTTP/1.0 413 Payload Too Large\r\nContent-Type: text/plain; charset=utf-8\r\n") + kSafety +
           "Content-Length: 7\r\n\r\n"},
      {"route header replaces a fixed one", own_frame_rule, 11, true, 1,
       "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nx-content-type-options: nosniff\r\n"
       "referrer-policy: no-referrer\r\nX-Frame-Options: SAMEORIGIN\r\nContent-Length: 1\r\n\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vorn_web::reply_head(c.reply, c.version, c.keep_alive, c.body_size), c.expected) << c.name;
  }
}

// Sends `request` on a fresh connection; everything the server sends until it
// closes or goes quiet for a moment.
std::string exchange(std::uint16_t port, const std::string& request) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket socket(io);
  socket.connect({boost::asio::ip::make_address("127.0.0.1"), port});
  boost::asio::write(socket, boost::asio::buffer(request));
  std::string out;
  for (;;) {
    pollfd p{socket.native_handle(), POLLIN, 0};
    if (::poll(&p, 1, 1000) <= 0) return out + "<open>";
    char chunk[64 * 1024];
    const auto n = ::recv(socket.native_handle(), chunk, sizeof chunk, 0);
    if (n <= 0) return out + "<closed>";
    out.append(chunk, static_cast<std::size_t>(n));
  }
}

std::size_t count(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(ReplyHead, ConnectionsAreKeptOrClosedAsTheRequestAsks) {
  webtest::FakeDaemon daemon(webtest::answer_ok("null"));
  webtest::Server server(daemon.dir.path());
  const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
  const std::string status = "GET /api/status HTTP/1.1\r\n" + host + "\r\n";

  // Two HTTP/1.1 requests in one write: both answered, the connection kept.
  const auto kept = exchange(server.port(), status + status);
  EXPECT_EQ(count(kept, "HTTP/1.1 200 OK\r\n"), 2u) << kept;
  EXPECT_TRUE(kept.ends_with("{\"data\":null,\"ok\":true}<open>")) << kept;

  // Asking to close: one answer that says so, then the end.
  const auto closing = exchange(server.port(), "GET /api/status HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n" + status);
  EXPECT_EQ(count(closing, "HTTP/1.1 200 OK\r\n"), 1u) << closing;
  EXPECT_NE(closing.find("\r\nConnection: close\r\n"), std::string::npos) << closing;
  EXPECT_TRUE(closing.ends_with("<closed>")) << closing;

  // HTTP/1.0 closes unless asked to keep the connection.
  const auto old = exchange(server.port(), "GET /api/status HTTP/1.0\r\n" + host + "\r\n");
  EXPECT_TRUE(old.starts_with("HTTP/1.0 200 OK\r\n")) << old;
  EXPECT_TRUE(old.ends_with("<closed>")) << old;
  const auto old_kept =
      exchange(server.port(), "GET /api/status HTTP/1.0\r\n" + host + "Connection: keep-alive\r\n\r\n");
  EXPECT_NE(old_kept.find("\r\nConnection: keep-alive\r\n"), std::string::npos) << old_kept;
  EXPECT_TRUE(old_kept.ends_with("<open>")) << old_kept;

  // The page: its length as sent.
  const auto page = exchange(server.port(), "GET / HTTP/1.1\r\n" + host + "\r\n");
  const auto head_end = page.find("\r\n\r\n");
  ASSERT_NE(head_end, std::string::npos) << page.substr(0, 200);
  const auto length_at = page.find("Content-Length: ");
  ASSERT_LT(length_at, head_end);
  const auto length = std::stoul(page.substr(length_at + 16));
  EXPECT_EQ(page.size() - head_end - 4 - std::string("<open>").size(), length);
}

// Every answer under /api/ may carry a secret (the key list carries each
// key's token): the browser is told to keep none of them, whatever the
// answer (a list, a failure, a body refused, a route not found); the pages
// too. The event stream keeps nothing either.
TEST(ReplyHead, NoAnswerOfTheApiIsKeptByTheBrowser) {
  webtest::FakeDaemon daemon(webtest::answer_ok(R"([{"id":"k1","token":"vslk_secret"}])"));
  webtest::Server server(daemon.dir.path());
  const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
  const std::string asks[] = {
      "GET /api/slks HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n",
      "GET /api/wallets/w1 HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n",
      "POST /api/slks/create HTTP/1.1\r\n" + host + "Content-Type: application/json\r\nContent-Length: 2\r\n"
          "Connection: close\r\n\r\n{}",
      "GET /api/no-such-route HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n",
      "GET /keys HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n",
  };
  for (const auto& ask : asks) {
    const std::string answer = exchange(server.port(), ask);
    SCOPED_TRACE(ask.substr(0, ask.find('\r')));
    const auto head_end = answer.find("\r\n\r\n");
    ASSERT_NE(head_end, std::string::npos) << answer;
    const std::string head = answer.substr(0, head_end + 2);
    EXPECT_EQ(count(head, "Cache-Control: no-store\r\n"), 1u) << head;
  }
  EXPECT_NE(exchange(server.port(), asks[0]).find("vslk_secret"), std::string::npos) << "the key list was answered";
}

}  // namespace reply_head_test
