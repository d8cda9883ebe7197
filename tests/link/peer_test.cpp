// The bridge against a real MCP client (@modelcontextprotocol/sdk) over both
// transports, with a stand-in daemon behind it.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <fcntl.h>

#include <cstdio>
#include <fstream>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "fake_daemon.hpp"
#include "json/parse.hpp"
#include "json/write.hpp"
#include "link/http_transport.hpp"
#include "link/server_info.hpp"
#include "log_capture.hpp"
#include "test_paths.hpp"
#include "../support/fixture_stop.hpp"

namespace {

using namespace vorn_link;
using link_test::FakeDaemon;
using vorn_json::Value;

// Seven calls by index: 0 carries an slk, 1 has a numeric amount, 2 has a miscapitalised name, 3
// has no arguments, 4 gets the daemon's error, 5 requests an slk, and 6 sends amount "9" to get a
// failed transfer.
const char* kCalls = R"([
  {"name":"wallet_send","arguments":{"wallet":"main","recipient":"Rcpt","amount":"1.5","slk":"slk_tok"}},
  {"name":"wallet_send","arguments":{"wallet":"main","recipient":"Rcpt","amount":1.5}},
  {"name":"Wallet_list","arguments":{}},
  {"name":"wallet_list"},
  {"name":"wallet_receive","arguments":{"wallet":"main"}},
  {"name":"request_slk","arguments":{"name":"bot","wallet_names":["main"],"duration_secs":3600}},
  {"name":"wallet_send","arguments":{"wallet":"main","recipient":"Rcpt","amount":"9"}}
])";

// Canned answers by request type.
std::string answer_for(const std::string& request) {
  // The amount "9" case must be tested before the general wallet_send answer, or it would report
  // success.
  const std::string type = link_test::request_type(request);
  if (type == "wallet_send" && request.find(R"("amount":"9")") != std::string::npos) {
    return R"({"type":"transaction_result","request_id":"x","success":false,"signature":null,)"
           R"("error":"insufficient funds"})"
           "\n";
  }
  if (type == "wallet_send") {
    return R"({"type":"transaction_result","request_id":"x","success":true,"signature":"Sig1","error":null})"
           "\n";
  }
  if (type == "wallet_list")
    return R"({"type":"wallet_list","request_id":"x","wallets":[]})"
           "\n";
  if (type == "request_slk") {
    return R"({"type":"slk_created","request_id":"x","token":"slk_new","approved":true,"message":"Approved"})"
           "\n";
  }
  // Any other type, such as wallet_receive, gets this error.
  return R"({"type":"error","request_id":"x","message":"Wallet not found: main"})"
         "\n";
}

// The client is a child process: it must not inherit the bridge's listening
// socket, or a restarted bridge could not bind its port again.
void close_on_exec_everywhere() {
  // Descriptors 0 to 2 stay inheritable so the child still has its standard streams.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::stoi(entry.path().filename().string());
    if (fd > 2) ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
  }
}

// Runs the node client on the bridge at target with the given calls and returns the JSON it prints
// on standard output.
Value run_client(const std::string& mode, const std::string& target, const char* calls = kCalls,
                 const std::filesystem::path& signals = {}) {
  const auto dir = link_test::make_private_dir();
  std::ofstream(dir / "calls.json") << calls;
  // An empty signals path becomes an empty quoted argument.
  const std::string command = "cd '" VORN_PEERS_DIR "' && node link_mcp_client.js " + mode + " '" + target + "' '" +
                              (dir / "calls.json").string() + "' '" + signals.string() + "'";
  std::string out;
  // This must run before popen, so every descriptor open at that point, including the listening
  // socket, closes in the child.
  close_on_exec_everywhere();
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
  }
  // pclose has already waited for the client, so the calls file is no longer in use.
  std::filesystem::remove_all(dir);
  auto v = vorn_json::parse(out);
  EXPECT_TRUE(v) << out;
  // On unparsable output the expectation fails and an empty Value is returned.
  return v ? *v : Value();
}

// The text of a tool result, which must say whether it reports a failure.
std::string result_text(const Value& c, bool failed = false) {
  // An entry without ok is a protocol error; for example call 2 gives "error -32602 MCP error
  // -32602: tool not found".
  if (!c.find("ok")->as_bool())
    return "error " + vorn_json::to_compact(*c.find("code")) + " " + c.find("message")->as_string();
  // A tool result's isError must match what the caller expects.
  EXPECT_EQ(c.find("isError")->as_bool(), failed) << vorn_json::to_compact(c);
  const auto& content = c.find("content")->items();
  EXPECT_EQ(content.size(), 1u);
  return content.at(0).find("text")->as_string();
}

std::string call_text(const Value& result, std::size_t i, bool failed = false) {
  return result_text(result.find("calls")->items().at(i), failed);
}

void check_session(const Value& r, const FakeDaemon& daemon) {
  ASSERT_EQ(r.find("fatal"), nullptr) << r.find("fatal")->as_string();
  EXPECT_EQ(vorn_json::to_compact(*r.find("server")), R"({"name":"vorn-link","version":"0.1.5-dev"})");
  EXPECT_EQ(vorn_json::to_compact(*r.find("capabilities")), R"({"tools":{}})");
  EXPECT_EQ(r.find("instructions")->as_string(), kInstructions);
  EXPECT_EQ(vorn_json::to_compact(*r.find("schemaProblems")), "[]");
  EXPECT_TRUE(r.find("nextCursor")->is_null());
  // Only the count and the first and last names of the tool list are checked.
  EXPECT_EQ(r.find("tools")->items().size(), 17u);
  EXPECT_EQ(r.find("tools")->items().front().as_string(), "address_book_add");
  EXPECT_EQ(r.find("tools")->items().back().as_string(), "wallet_transactions");

  // Call 0: the slk call succeeds with the canned signature.
  EXPECT_EQ(call_text(r, 0), "Transaction successful!\nSignature: Sig1");
  EXPECT_EQ(call_text(r, 1),
            "error -32602 MCP error -32602: failed to deserialize parameters: invalid type: floating point `1.5`, "
            "expected a string");
  EXPECT_EQ(call_text(r, 2), "error -32602 MCP error -32602: tool not found");
  EXPECT_EQ(call_text(r, 3), "No wallets available.");
  // Failures are tool results that say so.
  EXPECT_EQ(call_text(r, 4, true), "ERROR: Wallet not found: main");
  EXPECT_EQ(call_text(r, 6, true), "Transaction failed: insufficient funds");
  EXPECT_EQ(call_text(r, 5),
            "SLK APPROVED: Approved\nToken: slk_new\n\nUse this token in the 'slk' field of wallet_receive or "
            "wallet_send for autonomous execution.");

  // Five requests reached the daemon: the refused and the unknown call did not.
  const auto sent = daemon.requests();
  // Calls 0, 3, 4, 5 and 6 reach the daemon, 1 and 2 do not; only call 0 carries an slk, hence one
  // envelope.
  ASSERT_EQ(sent.size(), 5u);
  int enveloped = 0;
  for (const auto& line : sent) {
    if (line.starts_with(R"({"envelope":{"slk":"slk_tok","request":{"type":"wallet_send",)")) ++enveloped;
  }
  EXPECT_EQ(enveloped, 1);
}

TEST(McpClientPeer, Stdio) {
  FakeDaemon daemon(answer_for);
  link_test::SocketPathEnv env(daemon.path());
  const Value r = run_client("stdio", LINK_PEER_SERVER);
  check_session(r, daemon);
}

// An HTTP server on a free loopback port, served on a thread of its own.
class HttpFixture {
 public:
  // Port 0 lets the system pick a free port; a given port is reused by the restart test.
  explicit HttpFixture(std::uint16_t port = 0) {
    auto s = HttpServer::bind(io_.get_executor(), "127.0.0.1:" + std::to_string(port));
    // A failed bind stops the test; the restart test catches FixtureStop around the rebind.
    if (!s) vorn_test::stop_test("the bridge did not bind: " + s.error().message);
    server_ = *s;
    boost::asio::co_spawn(io_, server_->serve(), boost::asio::detached);
    thread_ = std::thread([this] { io_.run(); });
  }
  ~HttpFixture() {
    // Stop runs on the io thread, like every other use of the server.
    boost::asio::post(io_, [s = server_] { s->stop(); });
    thread_.join();  // returns once every connection has ended
  }
  std::string url(std::string_view path = "/mcp") const {
    return "http://127.0.0.1:" + std::to_string(server_->local_endpoint().port()) + std::string(path);
  }
  std::shared_ptr<HttpServer> server() const { return server_; }

 private:
  boost::asio::io_context io_;
  std::shared_ptr<HttpServer> server_;
  std::thread thread_;
};

TEST(McpClientPeer, StreamableHttp) {
  FakeDaemon daemon(answer_for);
  link_test::SocketPathEnv env(daemon.path());
  // The capture starts before the server so that all of its events are seen, and the slk token
  // must not appear in any of them.
  link_test::LogCapture log;
  HttpFixture http;
  const Value r = run_client("http", http.url());
  check_session(r, daemon);
  // Only the session id's length is checked.
  EXPECT_EQ(r.find("sessionId")->as_string().size(), 36u);
  EXPECT_EQ(log.text().find("slk_tok"), std::string::npos);
}

// The bridge restarts under a client: the old session is unknown to the new
// bridge, which answers 404 so that the client starts a new session.
TEST(McpClientPeer, AClientRecoversAfterTheBridgeRestarts) {
  // The client makes one call, creates "first-done", waits for "restarted", then calls again with
  // the old session.
  FakeDaemon daemon(answer_for);
  link_test::SocketPathEnv env(daemon.path());
  const auto signals = link_test::make_private_dir();
  auto first = std::make_unique<HttpFixture>();
  const std::uint16_t port = first->server()->local_endpoint().port();
  const std::string url = first->url();
  Value r;
  std::thread client([&] {
    r = run_client("restart", url,
                   R"([{"name":"wallet_list","arguments":{}},{"name":"wallet_receive","arguments":{"wallet":"main"}}])",
                   signals);
  });
  // Waits at most 1000 × 20 ms, 20 seconds, and carries on even if the file never appears.
  for (int i = 0; i < 1000 && !std::filesystem::exists(signals / "first-done"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Destroying the first fixture stops its server and joins its thread, freeing the port before it
  // is bound again.
  first.reset();
  std::unique_ptr<HttpFixture> second;
  try {
    // The same port keeps the client's URL valid for the new bridge.
    second = std::make_unique<HttpFixture>(port);
  } catch (const vorn_test::FixtureStop&) {
  }
  // The signal is written even if the rebind failed, so the client ends and the thread is joined
  // before any assertion could leave it running.
  std::ofstream(signals / "restarted") << "";
  client.join();
  std::filesystem::remove_all(signals);
  ASSERT_TRUE(second);

  ASSERT_EQ(r.find("fatal"), nullptr) << r.find("fatal")->as_string();
  EXPECT_EQ(result_text(*r.find("first")), "No wallets available.");
  // The stale call's result must contain a 404 code.
  EXPECT_EQ(vorn_json::to_compact(*r.find("stale")).find(R"("code":404)") != std::string::npos, true)
      << vorn_json::to_compact(r);
  ASSERT_NE(r.find("renewed"), nullptr) << vorn_json::to_compact(r);
  // The renewed call is wallet_receive, which the canned daemon answers with its error.
  EXPECT_EQ(result_text(*r.find("renewed"), true), "ERROR: Wallet not found: main");
}

}  // namespace
