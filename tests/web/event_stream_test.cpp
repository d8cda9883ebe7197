/*
 * Exercises the server's event stream at /api/events from the browser's side of a raw TCP socket.
 * EventClient sends one GET with no Connection: close and keeps every byte it receives, headers
 * included, in `received`. Its reads time out every 200 ms, so each wait loop can check its own
 * five-second deadline. FakeDaemon scripts the replies to each request and can push event lines
 * later. The tests check how blocks are formatted and ordered, when the response may begin,
 * refusal of a daemon serving another database, keep-alives, and how the stream ends from either
 * side.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/time.h>

#include <fstream>

#include "web/event_stream.hpp"
#include "web_harness.hpp"

namespace {

using webtest::FakeDaemon;
using webtest::Server;
namespace asio = boost::asio;

// A browser-side reader of the event stream.
class EventClient {
 public:
  // Connects to loopback, then sets a receive timeout so that read_some returns with an error
  // instead of blocking forever; that lets every wait loop regain control.
  explicit EventClient(std::uint16_t port) : socket_(io_) {
    socket_.connect({asio::ip::make_address("127.0.0.1"), port});
    // {0, 200'000} is 0 seconds plus 200,000 microseconds, which is 200 ms.
    timeval tv{0, 200'000};
    ::setsockopt(socket_.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    // No Connection: close is sent, so the server is free to keep the stream open.
    std::string request = "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
    asio::write(socket_, asio::buffer(request));
  }
  // Reads until `text` has arrived, the stream ends or five seconds pass.
  bool wait_for(const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (received.find(text) == std::string::npos) {
      // Once `ended` is set, further reads cannot bring `text`, so the loop gives up at once
      // instead of spinning until the deadline.
      if (ended || std::chrono::steady_clock::now() > deadline) return false;
      read_once();
    }
    return true;
  }
  // True only when end of stream or a reset was seen within five seconds.
  bool wait_for_end() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!ended && std::chrono::steady_clock::now() < deadline) read_once();
    return ended;
  }
  std::string body() const {
    // The body is the raw bytes after the first blank line, with no framing removed; it stays
    // empty until the whole header section has arrived.
    auto at = received.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : received.substr(at + 4);
  }
  void close() { socket_.close(); }
  // Whether the server has sent nothing at all within `quiet` (a read would block).
  bool silent_for(std::chrono::milliseconds quiet) {
    // Sleeps first, then requires that nothing was read before and that nothing is pending; an
    // error from available() also counts as not silent.
    std::this_thread::sleep_for(quiet);
    boost::system::error_code ec;
    return received.empty() && socket_.available(ec) == 0 && !ec;
  }

  // Every byte read so far, starting with the status line.
  std::string received;
  bool ended = false;

 private:
  // A timed-out read returns zero bytes with an error, so the append is a no-op and `ended` stays
  // false; only EOF or a reset ends the stream.
  void read_once() {
    char buffer[4096];
    boost::system::error_code ec;
    auto n = socket_.read_some(asio::buffer(buffer), ec);
    if (ec == asio::error::eof || ec == asio::error::connection_reset) ended = true;
    received.append(buffer, n);
  }
  // Declared before socket_ because members are built in declaration order and socket_ is
  // constructed from io_.
  asio::io_context io_;
  asio::ip::tcp::socket socket_;
};

TEST(EventStream, BlocksUseTheEventNameAndTheWholeEventAsData) {
  zere_zover::DaemonEvent event{zere_zover::DaemonEventType::SlkChanged, vorn_json::Value::object()};
  event.data.set("z", 1).set("a", 2);
  // The event line carries the PascalCase name, while the data line holds the whole event in
  // snake_case. Keys come out sorted: "z" was set before "a", yet "a" is written first.
  EXPECT_EQ(vorn_web::event_block(event), "event: SlkChanged\ndata: {\"event\":\"slk_changed\",\"data\":{\"a\":2,\"z\":1}}\n\n");
}

TEST(EventStream, NoDaemonGivesOneErrorBlockAndEnds) {
  vorn_test::TempDir empty;
  // An empty directory holds no daemon socket, yet the reply is still 200 with event-stream
  // headers.
  Server server(empty.path());
  EventClient client(server.port());
  ASSERT_TRUE(client.wait_for_end());
  EXPECT_NE(client.received.find("HTTP/1.1 200 OK\r\n"), std::string::npos);
  EXPECT_NE(client.received.find("content-type: text/event-stream\r\n"), std::string::npos);
  EXPECT_NE(client.received.find("cache-control: no-store\r\n"), std::string::npos);
  // The body is exactly one error block; after it the server closes the stream.
  EXPECT_EQ(client.body(),
            "event: error\ndata: Connection failed: Connection failed: No such file or directory (os error 2)\n\n");
}

TEST(EventStream, ForwardsEventsInOrderIncludingThoseBeforeTheStatusReply) {
  // For each request, the daemon first sends an event and then the status reply, so the event
  // reaches the server before the answer.
  FakeDaemon daemon([](const std::string&) {
    return std::vector<std::string>{
        R"({"event":"balance_updated","data":{"wallet":"w","lamports":5}})" "\n",
        R"({"id":"{id}","status":"ok","data":{"status":"running","pid":1,"device_name":"d"}})" "\n"};
  });
  Server server(daemon.dir.path());
  EventClient client(server.port());
  ASSERT_TRUE(client.wait_for("event: BalanceUpdated\n"));
  // The stream's first and only request to the daemon is DaemonStatus.
  EXPECT_EQ(daemon.last_action(), R"({"type":"DaemonStatus"})");
  daemon.push(R"({"event":"request_received","data":{"request_id":"r1","action":"wallet_send","description":"Send"}})" "\n");
  // A line that is not JSON yields no block and does not end the stream, as the expected body
  // shows.
  daemon.push("not json\n");
  daemon.push(R"({"event":"shutdown","data":null})" "\n");
  ASSERT_TRUE(client.wait_for("event: Shutdown\n"));
  // Blocks keep the daemon's order, and the event sent ahead of the status reply comes first.
  EXPECT_EQ(client.body(),
            "event: BalanceUpdated\ndata: {\"event\":\"balance_updated\",\"data\":{\"lamports\":5,\"wallet\":\"w\"}}\n\n"
            "event: RequestReceived\ndata: {\"event\":\"request_received\",\"data\":{\"action\":\"wallet_send\","
            "\"description\":\"Send\",\"request_id\":\"r1\"}}\n\n"
            "event: Shutdown\ndata: {\"event\":\"shutdown\",\"data\":null}\n\n");
}

// Given the database it must serve, the stream sends nothing of the daemon
// before its status has said it serves that file: then every event, those
// sent before the answer first; otherwise only the refusal, naming both files
// and the way out on a data line of its own, and the stream ends.
TEST(EventStream, GivenItsDatabaseItSendsEventsOnlyOnceTheDaemonSaidItServesIt) {
  vorn_test::TempDir files;
  // Two distinct files with different contents; the server is given `own`.
  const auto own = files.path() / "own.db", other = files.path() / "other.db";
  std::ofstream(own) << "o";
  std::ofstream(other) << "x";
  const std::string early = R"({"event":"balance_updated","data":{"wallet":"w","lamports":5}})" "\n";
  const std::string early_block =
      "event: BalanceUpdated\ndata: {\"event\":\"balance_updated\",\"data\":{\"lamports\":5,\"wallet\":\"w\"}}\n\n";
  struct Case {
    const char* what;
    std::string status;
    // Empty means the daemon serves `own` and events must flow.
    std::string first_data;  // the start of the refusal's first data line; empty: served
  };
  const std::vector<Case> cases = {
      {"its own file", webtest::status_naming(own), ""},
      {"another file", webtest::status_naming(other), "this interface was given the database " + own.string()},
      {"no file said", R"({"status":"running","pid":7,"device_name":"d"})",
       "this interface was given the database " + own.string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Captures `c` by reference, so each case's daemon answers with that case's status.
    FakeDaemon daemon([&](const std::string&) {
      return std::vector<std::string>{early, R"({"id":"{id}","status":"ok","data":)" + c.status + "}\n"};
    });
    // The state carries the database this server must serve; the other tests build Server from the
    // directory alone.
    vorn_web::WebState state{daemon.dir.path()};
    state.database = own;
    Server server(state);
    EventClient client(server.port());
    // Served case: the early event must arrive, then one pushed afterwards.
    if (c.first_data.empty()) {
      ASSERT_TRUE(client.wait_for(early_block));
      daemon.push(R"({"event":"slk_changed","data":{}})" "\n");
      ASSERT_TRUE(client.wait_for("event: SlkChanged\n"));
      EXPECT_EQ(client.body(), early_block + "event: SlkChanged\ndata: {\"event\":\"slk_changed\",\"data\":{}}\n\n");
      continue;
    }
    // Refused cases: the stream must end by itself.
    ASSERT_TRUE(client.wait_for_end());
    const std::string body = client.body();
    EXPECT_TRUE(body.starts_with("event: error\ndata: " + c.first_data)) << body;
    // The last data line is the stop command, with the daemon's socket directory in single quotes.
    EXPECT_TRUE(body.ends_with("\ndata: vorn daemon --stop --socket-dir '" + daemon.dir.path().string() + "'\n\n"))
        << body;
    // The event sent before the refused status must never leak into the body.
    EXPECT_EQ(body.find("BalanceUpdated"), std::string::npos) << body;
  }
}

// A page reads the daemon's state once its stream is open: the stream opens
// only once the daemon has answered, and so sends it every later event.
TEST(EventStream, TheResponseBeginsOnceTheDaemonAnsweredTheStatusRequest) {
  // The daemon receives the status request but never answers it.
  FakeDaemon daemon([](const std::string&) { return std::vector<std::string>{}; });
  Server server(daemon.dir.path());
  EventClient client(server.port());
  // Polls up to 200 × 5 ms, that is one second, until the daemon has received a request.
  for (int i = 0; i < 200 && daemon.received().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(daemon.last_action(), R"({"type":"DaemonStatus"})");
  // Not even the status line may be sent while the status request is unanswered.
  EXPECT_TRUE(client.silent_for(std::chrono::milliseconds(300)));
  daemon.push(R"({"id":"x","status":"ok","data":{"status":"running","pid":1,"device_name":"d"}})" "\n");
  ASSERT_TRUE(client.wait_for("HTTP/1.1 200 OK\r\n"));
  daemon.push(R"({"event":"slk_changed","data":{}})" "\n");
  ASSERT_TRUE(client.wait_for("event: SlkChanged\n"));
  // The body holds only the event pushed after the answer.
  EXPECT_EQ(client.body(), "event: SlkChanged\ndata: {\"event\":\"slk_changed\",\"data\":{}}\n\n");
}

TEST(EventStream, QuietStreamSendsKeepAlives) {
  FakeDaemon daemon([](const std::string&) { return std::vector<std::string>{}; });
  vorn_web::ServerOptions options;
  // A 50 ms interval lets two keep-alives arrive quickly.
  options.keepalive = std::chrono::milliseconds(50);
  Server server(daemon.dir.path(), options);
  EventClient client(server.port());
  // Two ":\n\n" comment blocks back to back mean that at least two quiet intervals passed with no
  // event.
  ASSERT_TRUE(client.wait_for(":\n\n:\n\n"));
  EXPECT_EQ(client.body().substr(0, 6), ":\n\n:\n\n");
}

TEST(EventStream, DaemonGoingAwayEndsTheStreamWithoutAnErrorBlock) {
  FakeDaemon daemon(webtest::answer_ok("null"));
  Server server(daemon.dir.path());
  EventClient client(server.port());
  // Waits until the daemon holds the stream's connection, so the pushed event has a reader.
  for (int i = 0; i < 200 && daemon.received().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  daemon.push(R"({"event":"slk_changed","data":{}})" "\n");
  ASSERT_TRUE(client.wait_for("event: SlkChanged\n"));
  // Closing the daemon's side must end the browser's stream cleanly, with no error block.
  daemon.drop_all();
  ASSERT_TRUE(client.wait_for_end());
  EXPECT_EQ(client.body().find("event: error"), std::string::npos);
}

TEST(EventStream, BrowserLeavingClosesTheDaemonConnection) {
  FakeDaemon daemon(webtest::answer_ok("null"));
  Server server(daemon.dir.path());
  {
    EventClient client(server.port());
    for (int i = 0; i < 200 && daemon.received().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Each open stream holds exactly one daemon connection.
    ASSERT_EQ(daemon.open_connections(), 1u);
    client.close();
  }
  // Allows up to 400 × 5 ms, that is two seconds, for the server to notice the browser left.
  for (int i = 0; i < 400 && daemon.open_connections() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(daemon.open_connections(), 0u);
}

TEST(EventStream, TwoStreamsEachReceiveEveryEvent) {
  FakeDaemon daemon(webtest::answer_ok("null"));
  Server server(daemon.dir.path());
  EventClient first(server.port());
  EventClient second(server.port());
  // Waits until both streams have sent their status request, so both hold a daemon connection
  // before the push.
  for (int i = 0; i < 400 && daemon.received().size() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // A single push must show up on both streams.
  daemon.push(R"({"event":"request_received","data":{"request_id":"x"}})" "\n");
  EXPECT_TRUE(first.wait_for("event: RequestReceived\n"));
  EXPECT_TRUE(second.wait_for("event: RequestReceived\n"));
}

}  // namespace
