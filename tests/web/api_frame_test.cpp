/*
 * Runs the web server against a FakeDaemon listening in a temporary directory and checks the JSON
 * envelope each /api route returns. Data comes under "ok":true; an error, password or lost-answer
 * envelope comes under "ok":false, with HTTP 200 wherever the status is checked. Each test builds
 * the daemon first, points a Server at its directory, then sends GET or POST calls. It inspects
 * both the reply body and what the daemon received. The daemon's behaviour is a callback that maps
 * each received command line to the lines written back.
 */
#include <gtest/gtest.h>

#include "web_harness.hpp"

namespace {

using webtest::Call;
using webtest::FakeDaemon;
using webtest::Server;

TEST(ApiFrame, SuccessEnvelopeCarriesDaemonDataWithSortedKeys) {
  // answer_ok wraps the given data in a success reply. The server re-emits that data with its keys
  // sorted, and last_action shows the command the route sent.
  FakeDaemon daemon(webtest::answer_ok(R"([{"name":"main","id":"ab12","balance":5}])"));
  Server server(daemon.dir.path());
  auto reply = webtest::get(server.port(), "/api/wallets");
  EXPECT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.content_type, "application/json");
  EXPECT_EQ(reply.body, R"({"data":[{"balance":5,"id":"ab12","name":"main"}],"ok":true})");
  EXPECT_EQ(daemon.last_action(), R"({"type":"WalletList"})");
}

TEST(ApiFrame, OkWithoutDataIsNull) {
  // An ok status with no data key comes out as "data":null.
  FakeDaemon daemon([](const std::string&) { return std::vector<std::string>{R"({"id":"{id}","status":"ok"})" "\n"}; });
  Server server(daemon.dir.path());
  EXPECT_EQ(webtest::get(server.port(), "/api/status").body, R"({"data":null,"ok":true})");
}

TEST(ApiFrame, FailuresBecomeErrorEnvelopes) {
  struct Case {
    std::string daemon_line;
    std::string target;
    std::string body;  // empty: GET
    std::string expected;
  };
  // A daemon error with no error text is reported as Unknown error. With password_required,
  // wallet_id is taken from the reply's data and is empty when data is absent. The swap body uses
  // the six-element array form.
  const std::vector<Case> cases = {
      {R"({"id":"{id}","status":"error","error":"Wallet 'x' not found"})", "/api/wallets/x", "",
       R"({"error":"Daemon error: Wallet 'x' not found","ok":false})"},
      {R"({"id":"{id}","status":"error"})", "/api/slks", "", R"({"error":"Daemon error: Unknown error","ok":false})"},
      // Only the transfer and swap routes turn a password request into their own envelope.
      {R"({"id":"{id}","status":"password_required","data":{"wallet_id":"w1"}})", "/api/wallets/unlock",
       R"({"wallet_id":"w1","password":"p"})", R"({"error":"Password required for wallet w1","ok":false})"},
      {R"({"id":"{id}","status":"password_required","data":{"wallet_id":"w1"}})", "/api/wallets/send",
       R"({"wallet_id":"w1","recipient":"r","amount":"abc"})",
       R"({"ok":false,"password_required":true,"wallet_id":"w1"})"},
      {R"({"id":"{id}","status":"password_required"})", "/api/wallets/swap",
       R"(["w","a","b","1",null,null])", R"({"ok":false,"password_required":true,"wallet_id":""})"},
      {R"({"id":"{id}","status":"password_required","data":{"wallet_id":"w2"}})", "/api/wallets/send-token",
       R"({"wallet_id":"w2","mint":"m","recipient":"r","amount":"1"})",
       R"({"ok":false,"password_required":true,"wallet_id":"w2"})"},
      {R"({"id":"{id}","status":"password_required","data":{"wallet_id":"w3"}})", "/api/wallets/airdrop",
       R"({"wallet_id":"w3"})", R"({"error":"Password required for wallet w3","ok":false})"},
  };
  for (const auto& c : cases) {
    // A fresh daemon and server per case, so each case's reply line is the only one served.
    FakeDaemon daemon([&](const std::string&) { return std::vector<std::string>{c.daemon_line + "\n"}; });
    Server server(daemon.dir.path());
    auto reply = c.body.empty() ? webtest::get(server.port(), c.target) : webtest::post(server.port(), c.target, c.body);
    EXPECT_EQ(reply.status, 200u) << c.target;
    EXPECT_EQ(reply.body, c.expected) << c.target;
  }
}

TEST(ApiFrame, DaemonClosingBeforeReplyIsConnectionClosed) {
  FakeDaemon daemon([](const std::string&) { return std::vector<std::string>{}; });
  Server server(daemon.dir.path());
  // Drops connections only once the daemon has received the command, so the close falls between
  // request and reply rather than before the call is made.
  std::thread closer([&] {
    while (daemon.received().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    daemon.drop_all();
  });
  auto reply = webtest::get(server.port(), "/api/requests");
  closer.join();
  // A route that is neither a send nor a decision reports the close as a plain Connection closed
  // error.
  EXPECT_EQ(reply.body, R"({"error":"Connection closed","ok":false})");
}

// The one command the daemon was sent is the one `body` names where
// `expected` reads "{command}".
void expect_naming_the_command(const FakeDaemon& daemon, const std::string& body, std::string expected,
                               const std::string& target) {
  // Exactly one command must have been sent, so the command_id in the body can only be that
  // command's id.
  ASSERT_EQ(daemon.received().size(), 1u) << target;
  const auto sent = zere_zover::daemon_command_from_text(daemon.received()[0]);
  ASSERT_TRUE(sent.has_value()) << daemon.received()[0];
  // 9 is the length of "{command}", which is replaced by the id read from the command actually
  // sent.
  if (const auto at = expected.find("{command}"); at != std::string::npos) expected.replace(at, 9, sent->id);
  EXPECT_EQ(body, expected) << target;
}

// A send or a decision whose answer a daemon stop lost may stand: said as not
// known, with what to do, never as a failure, naming the command the daemon
// was sent ("{command}") so that the page can find its send later; any other
// action is as before.
TEST(ApiFrame, ASendOrDecisionWhoseAnswerWasLostIsNotKnown) {
  struct Case {
    std::string target, body, expected;
  };
  // Sends, token sends, approvals and denials each get answer_lost with the command's id. Rename
  // is the control case: it still gets the plain Connection closed error, yet the helper still
  // requires exactly one command to have reached the daemon.
  const std::vector<Case> cases = {
      {"/api/wallets/send", R"({"wallet_id":"w","recipient":"r","amount":"0.3"})",
       R"({"answer_lost":true,"command_id":"{command}","error":"May have landed: the connection to the daemon closed before the transfer's )"
       R"(outcome came back. Look at the wallet's history once the daemon is back, before any retry.",)"
       R"("not_known":"Not known: the transfer's answer was lost before its signature came back, so how it ended )"
       R"(cannot be told. Look at the wallet's history before any retry.","ok":false})"},
      {"/api/wallets/send-token", R"({"wallet_id":"w","mint":"m","recipient":"r","amount":"1"})",
       R"({"answer_lost":true,"command_id":"{command}","error":"May have landed: the connection to the daemon closed before the token )"
       R"(transfer's outcome came back. Look at the wallet's history once the daemon is back, before any retry.",)"
       R"("not_known":"Not known: the token transfer's answer was lost before its signature came back, so how it )"
       R"(ended cannot be told. Look at the wallet's history before any retry.","ok":false})"},
      {"/api/requests/approve", R"({"request_id":"r1"})",
       R"({"answer_lost":true,"command_id":"{command}","error":"Approval of request r1: not known: look again once the daemon is back",)"
       R"("ok":false})"},
      {"/api/requests/deny", R"({"request_id":"r1"})",
       R"({"answer_lost":true,"command_id":"{command}","error":"Denial of request r1: not known: look again once the daemon is back",)"
       R"("ok":false})"},
      {"/api/wallets/rename", R"({"wallet_id":"w","new_name":"n"})", R"({"error":"Connection closed","ok":false})"},
  };
  for (const auto& c : cases) {
    // The daemon never answers, and the closer thread drops the connection only after the command
    // arrives.
    FakeDaemon daemon([](const std::string&) { return std::vector<std::string>{}; });
    Server server(daemon.dir.path());
    std::thread closer([&] {
      while (daemon.received().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      daemon.drop_all();
    });
    auto reply = webtest::post(server.port(), c.target, c.body);
    closer.join();
    expect_naming_the_command(daemon, reply.body, c.expected, c.target);
  }
}

// A daemon that keeps the connection open and gives no answer in time never
// left: the page is told no answer came in time, not that the connection closed.
TEST(ApiFrame, ASendOrDecisionWithoutAnAnswerInTimeSaysSo) {
  struct Case {
    std::string target, body, expected;
  };
  const std::vector<Case> cases = {
      {"/api/wallets/send", R"({"wallet_id":"w","recipient":"r","amount":"0.3"})",
       R"({"answer_lost":true,"command_id":"{command}","error":"May have landed: no answer about the transfer's outcome came )"
       R"(from the daemon in time. Look at the wallet's history before any retry.",)"
       R"("not_known":"Not known: the transfer's answer was lost before its signature came back, so how it ended )"
       R"(cannot be told. Look at the wallet's history before any retry.","ok":false})"},
      {"/api/requests/approve", R"({"request_id":"r1"})",
       R"({"answer_lost":true,"command_id":"{command}","error":"Approval of request r1: not known: no answer came in time; )"
       R"(look again in a moment","ok":false})"},
  };
  for (const auto& c : cases) {
    FakeDaemon daemon([](const std::string&) { return std::vector<std::string>{}; });
    // WebState is built directly so that the reply limit can be cut to 300 ms. The daemon holds
    // the connection open and never answers, so only this limit ends the wait, and no closer
    // thread is needed.
    vorn_web::WebState state{daemon.dir.path()};
    state.daemon_reply_limit = std::chrono::milliseconds(300);
    Server server(std::move(state));
    auto reply = webtest::post(server.port(), c.target, c.body);
    expect_naming_the_command(daemon, reply.body, c.expected, c.target);
  }
}

TEST(ApiFrame, EventsOnTheCallConnectionAreSkipped) {
  // An event line arrives before the reply; the call must skip it and use the reply line that
  // follows.
  FakeDaemon daemon([](const std::string&) {
    return std::vector<std::string>{R"({"event":"request_received","data":{}})" "\n",
                                    R"({"id":"{id}","status":"ok","data":{"deleted":true}})" "\n"};
  });
  Server server(daemon.dir.path());
  EXPECT_EQ(webtest::post(server.port(), "/api/requests/delete", R"({"request_id":"r1"})").body,
            R"({"data":{"deleted":true},"ok":true})");
}

TEST(ApiFrame, NoDaemonAnswersConnectFailure) {
  // An empty directory has no daemon socket, so connecting fails and the OS error text appears in
  // the envelope, still with status 200.
  vorn_test::TempDir empty;
  Server server(empty.path());
  for (const char* target : {"/api/wallets", "/api/status", "/api/address-book"}) {
    auto reply = webtest::get(server.port(), target);
    EXPECT_EQ(reply.status, 200u);
    EXPECT_EQ(reply.body,
              R"x({"error":"Failed to connect to daemon: Connection failed: No such file or directory (os error 2)","ok":false})x");
  }
  auto posted = webtest::post(server.port(), "/api/requests/approve", R"({"request_id":"r"})");
  // For the POST route, only the message prefix is checked.
  EXPECT_NE(posted.body.find(R"("error":"Failed to connect to daemon: Connection failed: )"), std::string::npos);
}

TEST(ApiFrame, EachCallUsesItsOwnConnectionAndClosesIt) {
  FakeDaemon daemon(webtest::answer_ok("[]"));
  Server server(daemon.dir.path());
  for (int i = 0; i < 3; ++i) webtest::get(server.port(), "/api/wallets");
  // Three calls made three separate connections.
  EXPECT_EQ(daemon.connections(), 3u);
  // Closing may lag behind the reply, so this polls up to 200 times at 5 ms, about one second,
  // before requiring that no connection is left open.
  for (int i = 0; i < 200 && daemon.open_connections() != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(daemon.open_connections(), 0u);
}

TEST(ApiFrame, ConcurrentCallsGetTheirOwnReplies) {
  FakeDaemon daemon([](const std::string& line) {
    // 13 is the length of "wallet_id":", so id is the text after it up to the next quote, and the
    // daemon echoes back the wallet id named in each command.
    auto id = line.substr(line.find(R"("wallet_id":")") + 13);
    id = id.substr(0, id.find('"'));
    return std::vector<std::string>{R"({"id":"{id}","status":"ok","data":")" + id + "\"}\n"};
  });
  Server server(daemon.dir.path());
  std::vector<std::thread> threads;
  std::vector<std::string> bodies(8);
  // Eight calls for w0 to w7 run at once. Each reply echoes its own wallet id, so a reply
  // delivered to the wrong call shows up as a mismatched body.
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] { bodies[i] = webtest::get(server.port(), "/api/wallets/w" + std::to_string(i)).body; });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(bodies[i], R"({"data":"w)" + std::to_string(i) + R"(","ok":true})");
}

}  // namespace
