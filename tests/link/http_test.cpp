// The streamable HTTP transport's own answers: health probe, refusals, sessions,
// foreign hosts and the shutdown.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>
#include <memory>
#include <thread>
#include <vector>

#include "fake_daemon.hpp"
#include "link/http_transport.hpp"
#include "log_capture.hpp"

namespace {

using namespace vorn_link;
namespace asio = boost::asio;
using asio::ip::tcp;

// The initialize request every session starts with; open_session posts it without a session id.
const std::string kInit =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-03-26","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})";
// POST on /mcp needs both media types in Accept and a JSON Content-Type; the Refusals cases drop
// each in turn.
const std::string kJsonAndStream = "Accept: application/json, text/event-stream\r\nContent-Type: application/json\r\n";

// Each test gets a fresh server on an ephemeral loopback port, run by thread_. Subclasses change
// limits through configure.
class HttpTransport : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = HttpServer::bind(io_.get_executor(), "127.0.0.1:0");
    ASSERT_TRUE(s) << s.error().message;
    server_ = *s;
    // Short, so keep-alive comments show up within the waits these tests use.
    server_->keep_alive = std::chrono::milliseconds(50);
    // Runs before serve is spawned, so a subclass limit applies from the first connection.
    configure(*server_);
    asio::co_spawn(io_, server_->serve(), asio::detached);
    thread_ = std::thread([this] { io_.run(); });
  }
  // Stop is posted to the server's own thread. io_.run returns once the server's work ends, and
  // only then can join return.
  void TearDown() override {
    stop();
    thread_.join();
  }
  void stop() {
    // The captured shared_ptr keeps the server alive until the posted stop has run.
    asio::post(io_, [s = server_] { s->stop(); });
  }
  unsigned short port() const { return server_->local_endpoint().port(); }
  // Limits of a test's own, set before the server serves.
  virtual void configure(HttpServer&) {}

  // One request on a connection of its own; the whole answer until the server closes.
  std::string send(const std::string& method, const std::string& path, const std::string& headers,
                   const std::string& body = "", const std::string& host = "127.0.0.1") {
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port()));
    // Connection: close makes the server end the connection after its answer, so the read below
    // can run to end of file.
    std::string req = method + " " + path + " HTTP/1.1\r\nHost: " + host + ":" + std::to_string(port()) +
                      "\r\nConnection: close\r\n" + headers;
    // Every POST gets a Content-Length, even with an empty body, where it is "Content-Length: 0".
    if (!body.empty() || method == "POST") req += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    req += "\r\n" + body;
    asio::write(socket, asio::buffer(req));
    std::string out;
    boost::system::error_code ec;
    // The error is ignored because end of file is how a whole answer ends.
    asio::read(socket, asio::dynamic_buffer(out), ec);
    return out;
  }
  static std::string status_line(const std::string& response) { return response.substr(0, response.find("\r\n")); }
  static std::string body(const std::string& response) {
    const auto p = response.find("\r\n\r\n");
    return p == std::string::npos ? "" : response.substr(p + 4);
  }
  // Matches the exact name case-sensitively. The search starts with CRLF, so the status line can't
  // match. For "Allow", start is p plus 5 plus 4, skipping the CRLF and the ": ". An absent header
  // gives "".
  static std::string header(const std::string& response, const std::string& name) {
    const auto p = response.find("\r\n" + name + ": ");
    if (p == std::string::npos) return "";
    const auto start = p + name.size() + 4;
    return response.substr(start, response.find("\r\n", start) - start);
  }
  // Returns "" if the answer carries no session header; callers that need an id check its size of
  // 36.
  std::string open_session() {
    const std::string r = send("POST", "/mcp", kJsonAndStream, kInit);
    EXPECT_EQ(status_line(r), "HTTP/1.1 200 OK") << r;
    return header(r, "Mcp-Session-Id");
  }

  // io_ is declared before server_, so the server is destroyed before the context it was bound to.
  asio::io_context io_;
  std::shared_ptr<HttpServer> server_;
  std::thread thread_;
};

// Health tracks the agent socket. A path with no socket gives 503 with a plain-text reason; a
// listening fake daemon gives 200 "ok".
TEST_F(HttpTransport, HealthFollowsTheAgentSocket) {
  const auto dir = link_test::make_private_dir();
  {
    link_test::SocketPathEnv env((dir / "link.sock").string());
    const std::string down = send("GET", "/health", "");
    EXPECT_EQ(status_line(down), "HTTP/1.1 503 Service Unavailable");
    EXPECT_EQ(body(down), "daemon unreachable");
    EXPECT_EQ(header(down, "Content-Type"), "text/plain; charset=utf-8");
  }
  link_test::FakeDaemon daemon;
  link_test::SocketPathEnv env(daemon.path());
  const std::string up = send("GET", "/health", "");
  EXPECT_EQ(status_line(up), "HTTP/1.1 200 OK");
  EXPECT_EQ(body(up), "ok");
  // The fake daemon counts the probe once it has read to the end: wait for that
  // with a generous deadline instead of a fixed pause.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Polls every 10 ms until the fake daemon has counted the probe, or 30 seconds pass.
  while (daemon.silent_connections() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The probe only connects; the daemon must see no request bytes.
  EXPECT_TRUE(daemon.requests().empty());  // the probe sends nothing
  EXPECT_EQ(daemon.silent_connections(), 1);
  std::filesystem::remove_all(dir);
}

// A session is opened first, so the unknown-session cases are refused while a real session exists.
// An unknown id gives 404 with a body saying Unauthorized, and well-formed JSON that isn't a
// message gives 415.
TEST_F(HttpTransport, Refusals) {
  const std::string sid = open_session();
  ASSERT_EQ(sid.size(), 36u);
  struct Case {
    std::string method, path, headers, body, status, body_text;
  } cases[] = {
      {"PUT", "/mcp", "", "", "HTTP/1.1 405 Method Not Allowed", "Method Not Allowed"},
      {"GET", "/mcp", "Accept: application/json\r\n", "", "HTTP/1.1 406 Not Acceptable",
       "Not Acceptable: Client must accept text/event-stream"},
      {"GET", "/mcp", "Accept: text/event-stream\r\n", "", "HTTP/1.1 401 Unauthorized",
       "Unauthorized: Session ID is required"},
      {"DELETE", "/mcp", "", "", "HTTP/1.1 401 Unauthorized", "Unauthorized: Session ID is required"},
      // An unknown session: 404, on which a client starts a new one.
      {"GET", "/mcp", "Accept: text/event-stream\r\nMcp-Session-Id: nope\r\n", "", "HTTP/1.1 404 Not Found",
       "Unauthorized: Session not found"},
      {"POST", "/mcp", kJsonAndStream + "Mcp-Session-Id: nope\r\n", kInit, "HTTP/1.1 404 Not Found",
       "Unauthorized: Session not found"},
      {"DELETE", "/mcp", "Mcp-Session-Id: nope\r\n", "", "HTTP/1.1 404 Not Found", "Unauthorized: Session not found"},
      // Well-formed JSON that is no JSON-RPC message is unreadable as a request.
      {"POST", "/mcp", kJsonAndStream, "{}", "HTTP/1.1 415 Unsupported Media Type",
       "fail to deserialize request body data did not match any variant of untagged enum JsonRpcMessage"},
      {"POST", "/mcp", kJsonAndStream, "[]", "HTTP/1.1 415 Unsupported Media Type",
       "fail to deserialize request body data did not match any variant of untagged enum JsonRpcMessage"},
      {"POST", "/mcp", kJsonAndStream, R"({"jsonrpc":"2.0"})", "HTTP/1.1 415 Unsupported Media Type",
       "fail to deserialize request body data did not match any variant of untagged enum JsonRpcMessage"},
      {"POST", "/mcp", "Accept: application/json\r\nContent-Type: application/json\r\n", kInit,
       "HTTP/1.1 406 Not Acceptable", "Not Acceptable: Client must accept both application/json and text/event-stream"},
      {"POST", "/mcp", "Accept: application/json, text/event-stream\r\nContent-Type: text/plain\r\n", kInit,
       "HTTP/1.1 415 Unsupported Media Type", "Unsupported Media Type: Content-Type must be application/json"},
      {"POST", "/mcp", kJsonAndStream, R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})",
       "HTTP/1.1 422 Unprocessable Entity", "Unexpected message, expect initialize request"},
      {"GET", "/other", "", "", "HTTP/1.1 404 Not Found", ""},
  };
  // Each case runs on its own connection.
  for (const auto& c : cases) {
    const std::string r = send(c.method, c.path, c.headers, c.body);
    EXPECT_EQ(status_line(r), c.status) << c.method << " " << c.headers;
    EXPECT_EQ(body(r), c.body_text) << c.method << " " << c.headers;
  }
  // A 405 also lists the allowed methods.
  const std::string put = send("PUT", "/mcp", "");
  EXPECT_EQ(header(put, "Allow"), "GET, POST, DELETE");
  // Malformed JSON on a valid session is still 415. Only the prefix is checked, because the rest
  // is the parser's own detail.
  const std::string bad = send("POST", "/mcp", kJsonAndStream + "Mcp-Session-Id: " + sid + "\r\n", "{oops");
  EXPECT_EQ(status_line(bad), "HTTP/1.1 415 Unsupported Media Type");
  EXPECT_TRUE(body(bad).starts_with("fail to deserialize request body ")) << body(bad);
}

// Notifications get 202 and a ping gets an empty result. Each initialize opens a new, distinct
// session.
TEST_F(HttpTransport, SessionLifecycle) {
  const std::string sid = open_session();
  const std::string with = kJsonAndStream + "Mcp-Session-Id: " + sid + "\r\n";
  EXPECT_EQ(status_line(send("POST", "/mcp", with, R"({"jsonrpc":"2.0","method":"notifications/initialized"})")),
            "HTTP/1.1 202 Accepted");
  const std::string ping = send("POST", "/mcp", with, R"({"jsonrpc":"2.0","id":5,"method":"ping"})");
  EXPECT_EQ(body(ping), R"({"jsonrpc":"2.0","id":5,"result":{}})");
  EXPECT_EQ(open_session() == sid, false);
  EXPECT_EQ(server_->session_count(), 2u);

  // A tool call answers on an event stream, after keep-alive comments while the daemon is slow.
  const auto dir = link_test::make_private_dir();
  // The socket path names a file that does not exist, so the tool call can't reach the daemon.
  link_test::SocketPathEnv env((dir / "link.sock").string());
  const std::string call =
      send("POST", "/mcp", with, R"({"jsonrpc":"2.0","id":6,"method":"tools/call","params":{"name":"wallet_list"}})");
  // Even the failing call answers as an event stream. The failure is an isError tool result, not
  // an HTTP error.
  EXPECT_EQ(header(call, "Content-Type"), "text/event-stream");
  EXPECT_NE(
      call.find("data: {\"jsonrpc\":\"2.0\",\"id\":6,\"result\":{\"content\":[{\"type\":\"text\",\"text\":"
                "\"ERROR: Could not reach VORN TUI: No such file or directory (os error 2)\"}],\"isError\":true}}"),
      std::string::npos)
      << call;

  // DELETE ends the session, so the next request with its id gets 404.
  EXPECT_EQ(status_line(send("DELETE", "/mcp", "Mcp-Session-Id: " + sid + "\r\n")), "HTTP/1.1 202 Accepted");
  EXPECT_EQ(status_line(send("POST", "/mcp", with, R"({"jsonrpc":"2.0","id":7,"method":"ping"})")),
            "HTTP/1.1 404 Not Found");
  std::filesystem::remove_all(dir);
}

// A Host that isn't this loopback endpoint is refused, even on /health. Origins are refused when
// foreign, when "null", or when localhost on another port.
TEST_F(HttpTransport, ForeignHostsAndOriginsAreRefused) {
  EXPECT_EQ(status_line(send("GET", "/health", "", "", "evil.example")), "HTTP/1.1 403 Forbidden");
  EXPECT_EQ(status_line(send("POST", "/mcp", kJsonAndStream, kInit, "attacker.test")), "HTTP/1.1 403 Forbidden");
  EXPECT_EQ(status_line(send("POST", "/mcp", kJsonAndStream + "Origin: https://evil.example\r\n", kInit)),
            "HTTP/1.1 403 Forbidden");
  EXPECT_EQ(status_line(send("POST", "/mcp", kJsonAndStream + "Origin: null\r\n", kInit)), "HTTP/1.1 403 Forbidden");
  // A page on another port of this machine is another site.
  EXPECT_EQ(status_line(send("POST", "/mcp", kJsonAndStream + "Origin: http://localhost:3000\r\n", kInit, "localhost")),
            "HTTP/1.1 403 Forbidden");
  // Only an origin naming this server's own port passes.
  const std::string own = "Origin: http://localhost:" + std::to_string(port()) + "\r\n";
  EXPECT_EQ(status_line(send("POST", "/mcp", kJsonAndStream + own, kInit, "localhost")), "HTTP/1.1 200 OK");
}

// The 200 ms pause lets the GET stream start and write at least one 50 ms keep-alive comment
// before stop.
TEST_F(HttpTransport, ShutdownEndsOpenStreams) {
  const std::string sid = open_session();
  std::string stream;
  std::thread reader(
      [&] { stream = send("GET", "/mcp", "Accept: text/event-stream\r\nMcp-Session-Id: " + sid + "\r\n"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  stop();
  // send reads until the connection closes, so the join only returns after shutdown ends the
  // stream.
  reader.join();  // the stream ended with the server
  EXPECT_EQ(status_line(stream), "HTTP/1.1 200 OK");
  EXPECT_NE(stream.find(": keep-alive"), std::string::npos);
}

// The daemon holds each answer for 400 ms. The timeline proves the two sessions' calls were in
// flight together rather than one after the other.
TEST_F(HttpTransport, SessionsCallToolsAtTheSameTime) {
  link_test::FakeDaemon daemon;
  daemon.answer(R"({"type":"wallet_list","request_id":"x","wallets":[]})"
                "\n");
  daemon.delay("wallet_list", std::chrono::milliseconds(400));
  link_test::SocketPathEnv env(daemon.path());
  const std::string a = open_session(), b = open_session();
  const std::string call = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"wallet_list"}})";
  std::string ra, rb;
  std::thread ta([&] { ra = send("POST", "/mcp", kJsonAndStream + "Mcp-Session-Id: " + a + "\r\n", call); });
  std::thread tb([&] { rb = send("POST", "/mcp", kJsonAndStream + "Mcp-Session-Id: " + b + "\r\n", call); });
  ta.join();
  tb.join();
  // Both requests reached the daemon before it answered either.
  EXPECT_EQ(daemon.timeline(), (std::vector<std::string>{"request", "request", "answer", "answer"}));
  // An empty wallet list comes back as this text. Keep-alive comments were sent during the wait,
  // and a retry field of 3000 is present.
  for (const auto& r : {ra, rb}) {
    EXPECT_NE(r.find(R"("text":"No wallets available.")"), std::string::npos) << r;
    EXPECT_NE(r.find(": keep-alive"), std::string::npos);  // sent while the daemon was slow
    EXPECT_NE(r.find("retry: 3000"), std::string::npos);
  }
}

// The daemon would wait 30 seconds. Stopping must end the call within 5, after the 200 status but
// before any data line.
TEST_F(HttpTransport, ShutdownCancelsCallsInFlight) {
  link_test::FakeDaemon daemon;
  daemon.answer(R"({"type":"wallet_list","request_id":"x","wallets":[]})"
                "\n");
  daemon.delay("wallet_list", std::chrono::seconds(30));
  link_test::SocketPathEnv env(daemon.path());
  const std::string sid = open_session();
  std::string r;
  std::thread t([&] {
    r = send("POST", "/mcp", kJsonAndStream + "Mcp-Session-Id: " + sid + "\r\n",
             R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"wallet_list"}})");
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto start = std::chrono::steady_clock::now();
  stop();
  t.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(status_line(r), "HTTP/1.1 200 OK");
  EXPECT_EQ(r.find("data:"), std::string::npos);  // no answer after the end
  // Exactly one request reached the daemon, so the cancelled call was not retried.
  EXPECT_EQ(daemon.requests().size(), 1u);
}

// The environment points at an empty directory. The health probe only succeeds because the path
// passed to bind is used instead.
TEST(HttpSocketPath, TheGivenAgentSocketIsTheOneUsed) {
  link_test::FakeDaemon daemon;
  // The usual rule points elsewhere; the path given to the server wins.
  const auto elsewhere = link_test::make_private_dir();
  link_test::SocketPathEnv env((elsewhere / "link.sock").string());
  asio::io_context io;
  auto server = HttpServer::bind(io.get_executor(), "127.0.0.1:0", daemon.path());
  ASSERT_TRUE(server) << server.error().message;
  asio::co_spawn(io, (*server)->serve(), asio::detached);
  std::thread runner([&io] { io.run(); });
  asio::io_context client_io;
  tcp::socket socket(client_io);
  socket.connect((*server)->local_endpoint());
  const auto port = (*server)->local_endpoint().port();
  asio::write(socket, asio::buffer("GET /health HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                   "\r\nConnection: close\r\n\r\n"));
  std::string out;
  boost::system::error_code ec;
  asio::read(socket, asio::dynamic_buffer(out), ec);
  EXPECT_EQ(out.substr(0, out.find("\r\n")), "HTTP/1.1 200 OK") << out;
  asio::post(io, [s = *server] { s->stop(); });
  runner.join();
  std::filesystem::remove_all(elsewhere);
}

// An occupied port gives the operating system's message. An unknown service name fails to resolve,
// and an address without a port is refused.
TEST(HttpBind, Failures) {
  asio::io_context io;
  auto first = HttpServer::bind(io.get_executor(), "127.0.0.1:0");
  ASSERT_TRUE(first);
  const auto port = (*first)->local_endpoint().port();
  auto again = HttpServer::bind(io.get_executor(), "127.0.0.1:" + std::to_string(port));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message,
            "cannot listen on 127.0.0.1:" + std::to_string(port) + ": Address already in use (os error 98)");
  auto unknown = HttpServer::bind(io.get_executor(), "localhost:no-such-service");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message, "could not resolve to any address");
  EXPECT_FALSE(HttpServer::bind(io.get_executor(), "127.0.0.1"));
}

// A host name is resolved, and localhost ends up on a loopback address.
TEST(HttpBind, HostNamesResolve) {
  asio::io_context io;
  auto local = HttpServer::bind(io.get_executor(), "localhost:0");
  ASSERT_TRUE(local);
  EXPECT_TRUE((*local)->local_endpoint().address().is_loopback());
}

class SessionCapHttpTransport : public HttpTransport {
 protected:
  // Two sessions at most.
  void configure(HttpServer& s) override { s.max_sessions = 2; }
};

// The third initialize gets 503 with this text. Deleting one session frees its place, and the next
// initialize gets a full 36-character id.
TEST_F(SessionCapHttpTransport, SessionsBeyondTheCapAreRefusedUntilOneEnds) {
  const std::string first = open_session();
  open_session();
  const std::string refused = send("POST", "/mcp", kJsonAndStream, kInit);
  EXPECT_EQ(status_line(refused), "HTTP/1.1 503 Service Unavailable");
  EXPECT_EQ(body(refused), "Service Unavailable: too many sessions");
  EXPECT_EQ(status_line(send("DELETE", "/mcp", "Mcp-Session-Id: " + first + "\r\n")), "HTTP/1.1 202 Accepted");
  EXPECT_EQ(open_session().size(), 36u);
}

class IdleSessionHttpTransport : public HttpTransport {
 protected:
  void configure(HttpServer& s) override {
    // Sessions idle for 200 ms are ended by a sweep every 20 ms, so one should go within about 220
    // ms.
    s.session_idle_limit = std::chrono::milliseconds(200);
    s.session_sweep_interval = std::chrono::milliseconds(20);
  }
};

TEST_F(IdleSessionHttpTransport, ASessionWithoutRequestsEndsAfterItsIdleLimit) {
  const std::string sid = open_session();
  // Counted on the server's own thread, without touching the session.
  auto sessions = [this] {
    return asio::post(io_, asio::use_future([s = server_] { return s->session_count(); })).get();
  };
  // Polls up to 1000 times at 20 ms, about 20 seconds, until the sweep has removed the session.
  for (int i = 0; i < 1000 && sessions() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(sessions(), 0u);
  const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
  const std::string answer = send("POST", "/mcp", kJsonAndStream + "Mcp-Session-Id: " + sid + "\r\n", ping);
  // An expired session is refused just like an unknown one.
  EXPECT_EQ(status_line(answer), "HTTP/1.1 404 Not Found") << answer;
  EXPECT_EQ(body(answer), "Unauthorized: Session not found");
}

class ConnectionCapHttpTransport : public HttpTransport {
 protected:
  // Two open connections at most.
  void configure(HttpServer& s) override { s.max_connections = 2; }
};

// The third connection gets one 503 with this text and is then closed, which ends the read.
TEST_F(ConnectionCapHttpTransport, ConnectionsBeyondTheCapGetOneAnswerAndAreClosed) {
  asio::io_context io;
  std::vector<std::unique_ptr<tcp::socket>> idle;
  for (int i = 0; i < 2; ++i) {
    idle.push_back(std::make_unique<tcp::socket>(io));
    idle.back()->connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port()));
  }
  // Connections are accepted in order, so the idle two hold both places.
  tcp::socket third(io);
  third.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port()));
  std::string out;
  boost::system::error_code ec;
  asio::read(third, asio::dynamic_buffer(out), ec);
  EXPECT_EQ(status_line(out), "HTTP/1.1 503 Service Unavailable") << out;
  EXPECT_EQ(body(out), "Service Unavailable: too many connections");

  // A place that frees up serves the next connection.
  idle.front()->close();
  std::string served;
  for (int i = 0; i < 500; ++i) {
    served = send("GET", "/nowhere", "");
    if (status_line(served) == "HTTP/1.1 404 Not Found") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(status_line(served), "HTTP/1.1 404 Not Found");
}

class HeaderTimeoutHttpTransport : public HttpTransport {
 protected:
  // Two places, and 200 ms to send a complete header.
  void configure(HttpServer& s) override {
    s.max_connections = 2;
    s.header_timeout = std::chrono::milliseconds(200);
  }
};

// Connections that send nothing no longer hold every place for good: the
// header time-out closes them and the next client is served.
TEST_F(HeaderTimeoutHttpTransport, SilentConnectionsAreClosedAndTheirPlacesServeTheNextClient) {
  asio::io_context io;
  std::vector<std::unique_ptr<tcp::socket>> silent;
  for (int i = 0; i < 2; ++i) {
    silent.push_back(std::make_unique<tcp::socket>(io));
    silent.back()->connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port()));
  }
  // Each silent connection is closed with nothing written, not even a 503, so the read ends at end
  // of file with empty output.
  for (auto& s : silent) {
    std::string out;
    boost::system::error_code ec;
    asio::read(*s, asio::dynamic_buffer(out), ec);  // until the server closes it
    EXPECT_EQ(ec, asio::error::eof);
    EXPECT_EQ(out, "");
  }
  // Up to 100 tries at 20 ms; a freed place should serve a request well within that.
  std::string served;
  for (int i = 0; i < 100; ++i) {
    served = send("GET", "/nowhere", "");
    if (status_line(served) == "HTTP/1.1 404 Not Found") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(status_line(served), "HTTP/1.1 404 Not Found");
}

// A request that stops half-way through its header is cut off too.
TEST_F(HeaderTimeoutHttpTransport, AHeaderThatNeverEndsIsCutOff) {
  asio::io_context io;
  tcp::socket slow(io);
  slow.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port()));
  // The header has no closing blank line, so the time-out cuts it off and nothing is sent back.
  asio::write(slow, asio::buffer(std::string("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n")));
  std::string out;
  boost::system::error_code ec;
  asio::read(slow, asio::dynamic_buffer(out), ec);
  EXPECT_EQ(out, "");
}

}  // namespace
