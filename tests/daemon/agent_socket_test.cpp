/*
 * Drives the daemon's agent socket end to end. Each test opens an AgentConnection, writes one JSON
 * request per line and checks three places: the answer on that connection, the event stream from
 * watch_events, and the human's stored list from ListRequests. A request waits, parked, until a
 * human action such as ApproveRequest or DenyRequest decides it. So tests poll parked() before
 * deciding, and only then read the agent's answer. Other tests cover requests refused before they
 * are ever parked (ambiguous names, reused ids, oversized lines, unknown key tokens) and parked
 * requests that end by timing out or by their agent disconnecting.
 */
#include "daemon_fixture.hpp"

namespace dadur::test {
namespace {

using namespace std::chrono_literals;

class AgentSocket : public DaemonFixture {
 protected:

  // Returns the message of an Error response. For any other kind it records a non-fatal failure
  // that prints the response as JSON and returns an empty string, so the caller's comparison fails
  // on text instead of dereferencing null.
  std::string error_message(const Response& r) {
    auto* e = std::get_if<Response::Error>(&r.kind);
    EXPECT_NE(e, nullptr) << zere_zover::to_json(r);
    return e ? e->message : std::string();
  }
};

TEST_F(AgentSocket, ApprovedRequestIsExecutedAndAnsweredOnTheAgentConnection) {
  // The watcher is opened before the agent connects so the request_received event cannot be
  // missed.
  auto events = watch_events();
  AgentConnection agent(daemon->agent_socket());
  agent.send_line(R"j({"type":"wallet_list","request_id":"req-1"})j");

  // The event carries a description derived from the action; wallet_list shows as "List wallets",
  // the same text the stored row keeps below.
  EXPECT_EQ(events->read_line().value_or(""),
            R"j({"event":"request_received","data":{"action":"wallet_list","description":"List wallets","request_id":"req-1"}})j");
  // Nothing reaches the agent before the human decides.
  EXPECT_FALSE(agent.read_line(100ms).has_value());

  // Approval answers the human with the execution outcome and separately sends the executed result
  // to the agent; the daemon here has no wallets, hence "wallets":[].
  auto approved = ok_data(Action{Action::ApproveRequest{"req-1"}});
  EXPECT_EQ(json(approved),
            R"j({"approved":true,"outcome":{"error":null,"signature":null,"success":true},"request_id":"req-1"})j");
  EXPECT_EQ(agent.read_line().value_or(""), R"j({"type":"wallet_list","request_id":"req-1","wallets":[]})j");

  auto rows = ok_data(Action{Action::ListRequests{}});
  ASSERT_EQ(rows.items().size(), 1u);
  // The stored row keeps the decision as its status once approved.
  EXPECT_EQ(rows.items()[0].find("status")->as_string(), "Approved");
  EXPECT_EQ(rows.items()[0].find("description")->as_string(), "List wallets");

  // A decision is taken once: approving again changes and runs nothing.
  EXPECT_FALSE(error_of(Action{Action::ApproveRequest{"req-1"}}).empty());
}

// A name two wallets carry names neither: the agent is told so at once, and
// nothing waits for the human, whatever the request.
TEST_F(AgentSocket, ANameTwoWalletsCarryIsRefusedAtOnceAndNothingIsParked) {
  // Creating "Twin" twice leaves two wallets sharing one name; creation itself does not refuse the
  // duplicate.
  for (int i = 0; i < 2; ++i) ok_data(Action{Action::WalletCreate{"Twin", std::nullopt, "solana"}});
  auto events = watch_events();
  // A send, which would need approval, and a balance query get the same immediate refusal, each on
  // a fresh connection.
  for (const std::string line :
       {R"j({"type":"wallet_send","request_id":"twin-send","wallet_name":"Twin","recipient":"Rcpt","amount":"1"})j",
        R"j({"type":"wallet_balance","request_id":"twin-balance","wallet_name":"Twin"})j"}) {
    AgentConnection agent(daemon->agent_socket());
    agent.send_line(line);
    // The 5 s bound makes a parked request fail the test instead of hanging it.
    const auto answer = agent.read_line(5s);
    ASSERT_TRUE(answer.has_value()) << line << " waits";
    EXPECT_NE(answer->find(R"("type":"error")"), std::string::npos) << *answer;
    EXPECT_NE(answer->find("Wallet name is ambiguous: 'Twin' is the name of 2 wallets; name the wallet by its id instead"),
              std::string::npos)
        << *answer;
  }
  // An empty list and no event within 100 ms together show that nothing was stored or announced.
  EXPECT_TRUE(ok_data(Action{Action::ListRequests{}}).items().empty());
  EXPECT_FALSE(events->read_line(100ms).has_value());
}

TEST_F(AgentSocket, TheOutcomeOfAnApprovedRequestIsKeptPushedAndAnswered) {
  auto events = watch_events();
  AgentConnection agent(daemon->agent_socket());
  agent.send_line(
      R"j({"type":"wallet_send","request_id":"send-1","wallet_name":"nowhere","recipient":"Rcpt","amount":"1.75"})j");
  ASSERT_TRUE(events->read_line().has_value());  // request_received

  // While it waits, the list says what it would do.
  auto pending = ok_data(Action{Action::ListRequests{}});
  ASSERT_EQ(pending.items().size(), 1u);
  // A wallet that does not exist is shown as "(no such wallet)" rather than refused at parking
  // time, and a plain send shows its token as SOL.
  EXPECT_EQ(json(*pending.items()[0].find("details")),
            R"j({"amount":"1.75","recipient":"Rcpt","token":"SOL","wallet":"nowhere (no such wallet)"})j");
  // The outcome stays null until a decision has been taken.
  EXPECT_TRUE(pending.items()[0].find("outcome")->is_null());

  // The execution fails; the approval must not read as success anywhere.
  auto approved = ok_data(Action{Action::ApproveRequest{"send-1"}});
  // The approval itself succeeds ("approved":true), while the outcome reports success false with
  // the lookup error, so the failure is not hidden.
  EXPECT_EQ(json(approved),
            R"j({"approved":true,"outcome":{"error":"Wallet 'nowhere' not found","signature":null,"success":false},)j"
            R"j("request_id":"send-1"})j");
  EXPECT_EQ(events->read_line().value_or(""),
            R"j({"event":"request_resolved","data":{"outcome":{"error":"Wallet 'nowhere' not found","signature":null,)j"
            R"j("success":false},"request_id":"send-1","status":"Approved"}})j");
  // The agent still receives exactly one answer; its content is not checked here.
  ASSERT_TRUE(agent.read_line().has_value());

  auto rows = ok_data(Action{Action::ListRequests{}});
  ASSERT_EQ(rows.items().size(), 1u);
  EXPECT_EQ(json(*rows.items()[0].find("outcome")),
            R"j({"error":"Wallet 'nowhere' not found","signature":null,"success":false})j");
  // Decided: what it asked stays with it for the history.
  EXPECT_EQ(json(*rows.items()[0].find("details")),
            R"j({"amount":"1.75","recipient":"Rcpt","token":"SOL","wallet":"nowhere (no such wallet)"})j");
  // A request decided by a human has no closed_reason (find returns nullptr), unlike timed-out or
  // withdrawn ones.
  EXPECT_EQ(rows.items()[0].find("closed_reason"), nullptr);
}

TEST_F(AgentSocket, DeniedRequestIsRefusedWithItsId) {
  AgentConnection agent(daemon->agent_socket());
  agent.send_line(R"j({"type":"wallet_details","request_id":"req-2","wallet_name":"main"})j");
  // Wait until it is parked before deciding.
  for (int i = 0; i < 200 && !parked("req-2"); ++i)
    std::this_thread::sleep_for(5ms);
  // Denying answers the human with denied true, and the agent gets an Error carrying its own
  // request id.
  EXPECT_EQ(json(ok_data(Action{Action::DenyRequest{"req-2"}})), R"j({"denied":true,"request_id":"req-2"})j");
  EXPECT_EQ(agent.read_line().value_or(""), R"j({"type":"error","request_id":"req-2","message":"Request denied by user"})j");
}

TEST_F(AgentSocket, ARequestIdIsUsedOnce) {
  // Two connections, so the duplicate id arrives while the first request is still parked on the
  // other one.
  AgentConnection first(daemon->agent_socket()), second(daemon->agent_socket());
  first.send_line(R"j({"type":"wallet_list","request_id":"dup"})j");
  for (int i = 0; i < 200 && !parked("dup"); ++i)
    std::this_thread::sleep_for(5ms);
  // The clash is found by id alone, although the type and fields differ.
  second.send_line(R"j({"type":"wallet_details","request_id":"dup","wallet_name":"x"})j");
  auto refused = second.read_response();
  ASSERT_TRUE(refused);
  EXPECT_EQ(error_message(*refused), "Request id already used: dup");
  // The first request is still the one the human decides on.
  ok_data(Action{Action::ApproveRequest{"dup"}});
  auto answer = first.read_response();
  ASSERT_TRUE(answer);
  // Approving "dup" resolves the first connection's wallet_list, not the refused duplicate.
  EXPECT_TRUE(std::holds_alternative<Response::WalletList>(answer->kind));
}

TEST_F(AgentSocket, LinesAreLimitedToOneMebibyteAndTheConnectionSurvives) {
  AgentConnection agent(daemon->agent_socket());
  // 1'048'576 bytes is one mebibyte, and the count includes the trailing line feed.
  const std::size_t limit = 1'048'576;
  // Exactly at the limit (line feed included): read and parsed (not JSON here).
  agent.send_line(std::string(limit - 1, ' '));
  auto at_limit = agent.read_response();
  ASSERT_TRUE(at_limit);
  EXPECT_EQ(error_message(*at_limit).rfind("Invalid request: ", 0), 0u);
  // One byte more: refused by size.
  agent.send_line(std::string(limit, ' '));
  EXPECT_EQ(agent.read_line().value_or(""),
            R"j({"type":"error","request_id":null,"message":"Message too large (max 1048576 bytes)"})j");
  // Much longer lines are refused the same way without being kept.
  agent.send_line(std::string(5 * limit, 'x'));
  EXPECT_EQ(error_message(*agent.read_response()), "Message too large (max 1048576 bytes)");
  // An empty line is parsed and rejected as invalid, with no request id to echo.
  agent.send_line("");
  auto empty = agent.read_response();
  ASSERT_TRUE(empty);
  EXPECT_EQ(error_message(*empty).rfind("Invalid request: ", 0), 0u);
  EXPECT_FALSE(std::get<Response::Error>(empty->kind).request_id.has_value());
}

TEST_F(AgentSocket, InvalidUtf8EndsTheConnection) {
  AgentConnection agent(daemon->agent_socket());
  // The byte 0xff cannot appear in UTF-8; the daemon closes the connection instead of answering,
  // so nothing arrives within 2 s.
  agent.send_raw("{\"type\":\"wallet_list\",\"request_id\":\"\xff\"}\n");
  EXPECT_FALSE(agent.read_line(2s).has_value());
}

TEST_F(AgentSocket, KeyTokensThatDoNotNameAnActiveKeyAreRefused) {
  AgentConnection agent(daemon->agent_socket());
  const std::string request = R"j({"type":"wallet_list","request_id":"k1"})j";
  // An unknown token and an empty token draw the same refusal, which echoes the inner request's
  // id.
  for (const char* token : {"vorn_slk_unknown", ""}) {
    // The envelope puts the token under "slk" and the wrapped request under "request".
    agent.send_line(std::string(R"j({"slk":")j") + token + R"j(","request":)j" + request + "}");
    auto r = agent.read_response();
    ASSERT_TRUE(r);
    EXPECT_EQ(zere_zover::to_json(*r), R"j({"type":"error","request_id":"k1","message":"SLK not found or invalid"})j");
  }
  // Nothing was stored or parked for the human.
  EXPECT_EQ(ok_data(Action{Action::ListRequests{}}).items().size(), 0u);
}

TEST_F(AgentSocket, EnvelopeWithoutTokenWaitsForTheHuman) {
  AgentConnection agent(daemon->agent_socket());
  // An envelope with no slk field is parked for the human, like a bare request line.
  agent.send_line(R"j({"request":{"type":"wallet_list","request_id":"env-1"}})j");
  for (int i = 0; i < 200 && !parked("env-1"); ++i)
    std::this_thread::sleep_for(5ms);
  ok_data(Action{Action::ApproveRequest{"env-1"}});
  auto r = agent.read_response();
  ASSERT_TRUE(r);
  EXPECT_TRUE(std::holds_alternative<Response::WalletList>(r->kind));
}

TEST_F(AgentSocket, UnansweredRequestTimesOutAndIsClosed) {
  // The daemon restarts with a 200 ms approval_wait so the time-out comes quickly, yet the
  // expected texts still say 5 minutes.
  daemon->stop();
  daemon.reset();
  auto options = test_options(dir.path());
  options.agent.approval_wait = 200ms;
  start(std::move(options));
  auto events = watch_events();
  AgentConnection agent(daemon->agent_socket());
  agent.send_line(R"j({"type":"wallet_list","request_id":"slow"})j");
  auto r = agent.read_response();
  ASSERT_TRUE(r);
  EXPECT_EQ(error_message(*r), "Request timed out waiting for approval (5 minutes)");
  // After timing out, the request is no longer parked but stays listed as Denied, with a
  // closed_reason and a decided_at.
  EXPECT_FALSE(parked("slow"));
  EXPECT_NE(events->read_line().value_or("").find("request_received"), std::string::npos);
  EXPECT_EQ(events->read_line().value_or(""),
            R"j({"event":"request_resolved","data":{"outcome":null,"reason":"Timed out: no decision within 5 minutes",)j"
            R"j("request_id":"slow","status":"Denied"}})j");
  auto rows = ok_data(Action{Action::ListRequests{}});
  ASSERT_EQ(rows.items().size(), 1u);
  EXPECT_EQ(rows.items()[0].find("status")->as_string(), "Denied");
  EXPECT_EQ(rows.items()[0].find("closed_reason")->as_string(), "Timed out: no decision within 5 minutes");
  EXPECT_TRUE(rows.items()[0].find("decided_at")->is_string());
  // A late approval finds no pending request under that id.
  EXPECT_EQ(error_of(Action{Action::ApproveRequest{"slow"}}), "Failed to approve request: no pending request with id slow");
}

TEST_F(AgentSocket, AnAgentThatClosesWhileWaitingWithdrawsItsRequest) {
  auto events = watch_events();
  AgentConnection agent(daemon->agent_socket());
  agent.send_line(R"j({"type":"wallet_list","request_id":"gone-1"})j");
  // shutdown_send only half-closes the connection; end of input alone must not withdraw the
  // request, as the next two checks show.
  agent.shutdown_send();  // as the bridge does: it still waits for the answer
  EXPECT_NE(events->read_line().value_or("").find("request_received"), std::string::npos);
  EXPECT_FALSE(events->read_line(200ms).has_value());
  EXPECT_TRUE(parked("gone-1"));

  // A full close is what withdraws the parked request and resolves it as Denied.
  agent.close();
  EXPECT_EQ(events->read_line().value_or(""),
            R"j({"event":"request_resolved","data":{"outcome":null,"reason":"Withdrawn: the agent disconnected",)j"
            R"j("request_id":"gone-1","status":"Denied"}})j");
  EXPECT_FALSE(parked("gone-1"));
  auto rows = ok_data(Action{Action::ListRequests{}});
  ASSERT_EQ(rows.items().size(), 1u);
  EXPECT_EQ(rows.items()[0].find("status")->as_string(), "Denied");
  // Nobody denied it: the history says its agent left.
  EXPECT_EQ(rows.items()[0].find("closed_reason")->as_string(), "Withdrawn: the agent disconnected");
  EXPECT_TRUE(rows.items()[0].find("decided_at")->is_string());
  // Once withdrawn, the request can be neither approved nor denied.
  EXPECT_EQ(error_of(Action{Action::ApproveRequest{"gone-1"}}),
            "Failed to approve request: no pending request with id gone-1");
  EXPECT_EQ(error_of(Action{Action::DenyRequest{"gone-1"}}), "Failed to deny request: no pending request with id gone-1");
}

TEST_F(AgentSocket, AnAgentThatOnlyShutsItsSendingSideGetsTheApprovedAnswer) {
  AgentConnection agent(daemon->agent_socket());
  agent.send_line(R"j({"type":"wallet_list","request_id":"half"})j");
  agent.shutdown_send();
  // 400 polls of 5 ms give about 2 s for the request to park.
  for (int i = 0; i < 400 && !parked("half"); ++i)
    std::this_thread::sleep_for(5ms);
  ok_data(Action{Action::ApproveRequest{"half"}});
  EXPECT_EQ(agent.read_line().value_or(""), R"j({"type":"wallet_list","request_id":"half","wallets":[]})j");
}

TEST_F(AgentSocket, RequestsOnOneConnectionAreAnsweredInOrder) {
  AgentConnection agent(daemon->agent_socket());
  // RequestSlk is built in code and serialised with to_json rather than written by hand.
  Request::RequestSlk ask;
  ask.request_id = "a";
  ask.name = "k";
  ask.duration_secs = 60;
  agent.send_line(zere_zover::to_json(Request{ask}));
  // A second request queued on the same connection behind the first.
  agent.send_line(R"j({"type":"wc_sessions","request_id":"b"})j");
  for (int i = 0; i < 200 && !parked("a"); ++i)
    std::this_thread::sleep_for(5ms);
  // The second line is not read while the first waits.
  EXPECT_FALSE(parked("b"));
  // Even after approval, key creation over this socket answers with an error telling the agent to
  // use the TUI or Web UI.
  ok_data(Action{Action::ApproveRequest{"a"}});
  EXPECT_EQ(error_message(*agent.read_response()),
            "SLK creation requires human approval. Use the TUI or Web UI to approve.");
  // Only after the first answer is the second line read and parked.
  for (int i = 0; i < 200 && !parked("b"); ++i)
    std::this_thread::sleep_for(5ms);
  ok_data(Action{Action::ApproveRequest{"b"}});
  // The reply names the wc_sessions request as 'wallet_sessions'.
  EXPECT_EQ(error_message(*agent.read_response()), "Operation 'wallet_sessions' is not supported via relay");
}

// The human approves every field a contact would be stored with, the memo too.
TEST_F(AgentSocket, AnAddedContactShowsEveryFieldItWouldStore) {
  AgentConnection agent(daemon->agent_socket());
  agent.send_line(
      R"j({"type":"address_book_add","request_id":"ab-1","name":"Alice","address":"AddrA","network":"solana","memo":"pay rent here"})j");
  // Up to 2000 polls, about 10 s, are allowed here, longer than the other tests wait.
  for (int i = 0; i < 2000 && !parked("ab-1"); ++i) std::this_thread::sleep_for(5ms);
  auto rows = ok_data(Action{Action::ListRequests{}});
  ASSERT_EQ(rows.items().size(), 1u);
  // The details include the memo alongside name, address and network.
  EXPECT_EQ(json(*rows.items()[0].find("details")),
            R"j({"address":"AddrA","memo":"pay rent here","name":"Alice","network":"solana"})j");
}

}  // namespace
}  // namespace dadur::test
