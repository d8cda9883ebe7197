// Two identical requests at once are one payment and a held repeat, on every
// road: under a key, approved by the human, retried by an MCP client that gave
// up waiting. The peer hands out a new blockhash at every call, as a cluster
// does, so every signing of a payment is a transaction of its own. Different
// payments of one wallet still run side by side.
#include <future>

#include "../support/shell_run.hpp"
#include "core/landing.hpp"
#include "key_route_fixture.hpp"
#include "test_paths.hpp"

namespace dadur::test {
namespace {

class SamePaymentAtOnce : public KeyRoute {
 protected:
  void SetUp() override {
    KeyRoute::SetUp();
    RpcPeer::shared().control("freshBlockhashes", fields({{"on", true}}));
    RpcPeer::shared().control("clearLog");
    auto payer = funded_wallet("payer");
    wallet_id = payer.find("id")->as_string();
  }
  void TearDown() override {
    RpcPeer::shared().control("freshBlockhashes", fields({{"on", false}}));
    KeyRoute::TearDown();
  }

  // How the answers to the same payment asked at once came out: paid, held
  // (code earlier_send_may_land) naming the signature of the one that paid,
  // or anything else, as said.
  struct Outcome {
    int paid = 0;
    int held_naming_the_paid = 0;
    std::vector<std::string> other;
  };
  static Outcome outcome_of(const std::vector<std::optional<Response>>& answers) {
    Outcome o;
    std::optional<std::string> paid_by;
    std::vector<const Response::TransactionResult*> unpaid;
    for (const auto& r : answers) {
      const auto* t = r ? std::get_if<Response::TransactionResult>(&r->kind) : nullptr;
      if (!t) {
        o.other.push_back(r ? zere_zover::to_json(*r) : "no answer");
      } else if (t->success && t->signature) {
        ++o.paid;
        paid_by = t->signature;
      } else {
        unpaid.push_back(t);
      }
    }
    for (const auto* t : unpaid) {
      const bool held = t->code == std::optional<std::string>("earlier_send_may_land") && paid_by &&
                        vorn_core::held_for_earlier_signature(t->error.value_or("")) == paid_by;
      if (held)
        ++o.held_naming_the_paid;
      else
        o.other.push_back(t->error.value_or("") + " [" + t->code.value_or("no code") + "]");
    }
    return o;
  }

  // `n` keyed sends of one payment at once: each on its own agent connection,
  // or all on one, each sent before any answer came.
  enum class Road { SeparateConnections, Pipelined };
  Outcome keyed_at_once(Road road, const std::string& token, int n, const std::string& to,
                        const std::string& amount) {
    auto line = [&](int i) { return send_line(token, to + "-" + std::to_string(i), "payer", to, amount); };
    std::vector<std::optional<Response>> answers;
    switch (road) {
      case Road::SeparateConnections: {
        std::vector<std::future<std::optional<Response>>> pending;
        for (int i = 0; i < n; ++i)
          pending.push_back(std::async(std::launch::async, [&, i] {
            AgentConnection agent(daemon->agent_socket());
            agent.send_line(line(i));
            return agent.read_response(60s);
          }));
        for (auto& p : pending) answers.push_back(p.get());
        break;
      }
      case Road::Pipelined: {
        AgentConnection agent(daemon->agent_socket());
        for (int i = 0; i < n; ++i) agent.send_line(line(i));
        for (int i = 0; i < n; ++i) answers.push_back(agent.read_response(60s));
        break;
      }
    }
    return outcome_of(answers);
  }

  // How many requests of `method` the peer was sent since its log was cleared.
  static std::size_t peer_saw(const std::string& method) {
    std::size_t n = 0;
    const vorn_json::Value log = RpcPeer::shared().control("log");
    for (const auto& e : log.find("log")->items())
      if (const vorn_json::Value* m = e.find("rpcMethod"); m && m->is_string() && m->as_string() == method) ++n;
    return n;
  }

  // `first` is sent and its simulation held by the peer for `ms`; once the
  // peer holds it, `second` is sent. The second's answer, and the first's to come.
  struct WhileSimulating {
    std::future<Response> first;
    Response second;
  };
  WhileSimulating second_while_first_simulates(const std::string& token, Request first, Request second, int ms) {
    fault("simulateTransaction", fields({{"delayMs", ms}}));
    WhileSimulating out;
    out.first = std::async(std::launch::async, [this, &token, first] { return keyed(token, first); });
    if (!eventually([] { return peer_saw("simulateTransaction") > 0; })) vorn_test::stop_test("the first never simulated");
    out.second = keyed(token, std::move(second));
    return out;
  }

  std::string wallet_id;
};

// Fired at once, on separate agent connections or pipelined on one, the same
// payment is paid once; every other request is refused naming the one that
// paid, and costs the key nothing.
TEST_F(SamePaymentAtOnce, IdenticalKeyedSendsAtOncePayOnceAndTheOthersAreHeldNamingIt) {
  const std::string token = create_key(wallet_id, "5");
  for (Road road : {Road::SeparateConnections, Road::Pipelined}) {
    for (int n : {2, 10}) {
      SCOPED_TRACE(std::string(road == Road::Pipelined ? "pipelined, " : "separate connections, ") +
                   std::to_string(n));
      const std::string to = new_address();
      Outcome o = keyed_at_once(road, token, n, to, "0.1");
      EXPECT_EQ(o.paid, 1);
      EXPECT_EQ(o.held_naming_the_paid, n - 1);
      EXPECT_TRUE(o.other.empty()) << o.other.front();
      EXPECT_EQ(RpcPeer::shared().balance(to), 100'000'000u);
    }
  }
  EXPECT_EQ(amount_used(), "0.4");
}

// Approved at once over vorn.sock, two identical requests are one payment: the
// second is held naming the first, and its agent is told so.
TEST_F(SamePaymentAtOnce, IdenticalApprovalsAtOncePayOnce) {
  const std::string to = new_address();
  constexpr int kAgents = 3;
  std::vector<std::unique_ptr<AgentConnection>> agents;
  for (int i = 0; i < kAgents; ++i) {
    agents.push_back(std::make_unique<AgentConnection>(daemon->agent_socket()));
    const std::string id = "approve-" + std::to_string(i);
    agents.back()->send_line(zere_zover::to_json(Request{Request::WalletSend{id, "payer", to, "0.1"}}));
    wait_pending(id);
  }
  std::vector<std::future<zere_zover::DaemonResponse>> approvals;
  for (int i = 0; i < kAgents; ++i)
    approvals.push_back(std::async(std::launch::async, [&, i] {
      return command(Action{Action::ApproveRequest{"approve-" + std::to_string(i)}});
    }));
  for (auto& a : approvals) EXPECT_EQ(a.get().status, zere_zover::DaemonResponseStatus::Ok);
  std::vector<std::optional<Response>> answers;
  for (auto& agent : agents) answers.push_back(agent->read_response(60s));
  Outcome o = outcome_of(answers);
  EXPECT_EQ(o.paid, 1);
  EXPECT_EQ(o.held_naming_the_paid, kAgents - 1);
  EXPECT_TRUE(o.other.empty()) << o.other.front();
  EXPECT_EQ(RpcPeer::shared().balance(to), 100'000'000u);
}

// Approved one after the other, two identical requests whose cards were drawn
// before either paid are still one payment: the second card never named the
// first send, which landed after the card looked, so approving it is held.
TEST_F(SamePaymentAtOnce, ACardDrawnBeforeAnIdenticalPaymentLandedIsHeldByIt) {
  const std::string to = new_address();
  std::vector<std::unique_ptr<AgentConnection>> agents;
  for (const std::string id : {"first", "second"}) {
    agents.push_back(std::make_unique<AgentConnection>(daemon->agent_socket()));
    agents.back()->send_line(zere_zover::to_json(Request{Request::WalletSend{id, "payer", to, "0.1"}}));
    wait_pending(id);
  }
  std::vector<std::optional<Response>> answers;
  EXPECT_EQ(command(Action{Action::ApproveRequest{"first"}}).status, zere_zover::DaemonResponseStatus::Ok);
  answers.push_back(agents[0]->read_response(60s));
  EXPECT_EQ(command(Action{Action::ApproveRequest{"second"}}).status, zere_zover::DaemonResponseStatus::Ok);
  answers.push_back(agents[1]->read_response(60s));
  Outcome o = outcome_of(answers);
  EXPECT_EQ(o.paid, 1);
  EXPECT_EQ(o.held_naming_the_paid, 1);
  EXPECT_TRUE(o.other.empty()) << o.other.front();
  EXPECT_EQ(RpcPeer::shared().balance(to), 100'000'000u);
}

// A repeat that comes while the first is still in its simulation waits for the
// first to be kept, and is held naming it.
TEST_F(SamePaymentAtOnce, ARepeatWhileTheFirstIsInItsSimulationIsHeld) {
  const std::string token = create_key(wallet_id, "5");
  const std::string to = new_address();
  auto sent = second_while_first_simulates(token, Request{Request::WalletSend{"first", "payer", to, "0.1"}},
                                           Request{Request::WalletSend{"repeat", "payer", to, "0.1"}}, 1000);
  Outcome o = outcome_of({sent.first.get(), sent.second});
  EXPECT_EQ(o.paid, 1);
  EXPECT_EQ(o.held_naming_the_paid, 1);
  EXPECT_TRUE(o.other.empty()) << o.other.front();
  EXPECT_EQ(RpcPeer::shared().balance(to), 100'000'000u);
  EXPECT_EQ(amount_used(), "0.1");
}

// An MCP client that gave up waiting while the first call was in its
// simulation asks again: at once, while the first is still on its way, or once
// the first has paid, its answer lost with the closed call. Either way the
// retry is held naming the first, which paid.
class McpRetry : public SamePaymentAtOnce, public ::testing::WithParamInterface<int> {};

TEST_P(McpRetry, AnMcpRetryAfterTheClientGaveUpIsHeldNamingTheFirst) {
  const std::string token = create_key(wallet_id, "5");
  const std::string to = new_address();
  fault("simulateTransaction", fields({{"delayMs", 1500}}));
  vorn_json::Value args = fields({{"wallet", "payer"}, {"recipient", to}, {"amount", "0.1"}, {"slk", token}});
  const std::string out =
      vorn_test::run_shell("cd '" VORN_PEERS_DIR "' && VORN_SOCKET_PATH='" + daemon->agent_socket().string() +
                           "' node mcp_retry_call.js '" VORN_EXE "' wallet_send '" + json(args) + "' 300 " +
                           std::to_string(GetParam()))
          .out;
  auto report = vorn_json::parse(out);
  ASSERT_TRUE(report && report->find("retry")) << out;
  EXPECT_FALSE(report->find("first")->find("ok")->as_bool()) << out;  // the client's own time-out
  const vorn_json::Value& retry = *report->find("retry");
  ASSERT_TRUE(retry.find("ok")->as_bool()) << out;
  const std::string said = retry.find("text")->as_string();
  // The first went on without its client and paid; the retry names it.
  ASSERT_TRUE(eventually([&] { return RpcPeer::shared().balance(to) == 100'000'000u; })) << said;
  const vorn_json::Value uses = ok_data(Action{Action::SlkUsageHistory{active_key_id()}});
  std::optional<std::string> paid_by;
  for (const auto& use : uses.items())
    if (const vorn_json::Value* tx = use.find("tx_id"); tx && tx->is_string()) paid_by = tx->as_string();
  ASSERT_TRUE(paid_by.has_value()) << json(uses);
  EXPECT_EQ(vorn_core::held_for_earlier_signature(said), paid_by) << said;
  EXPECT_EQ(RpcPeer::shared().balance(to), 100'000'000u);
  EXPECT_EQ(amount_used(), "0.1");
}

INSTANTIATE_TEST_SUITE_P(RetriedAfter, McpRetry, ::testing::Values(0, 2500),
                         [](const auto& info) { return info.param == 0 ? std::string("AtOnce") : std::string("ThePayment"); });

// Different payments of one wallet do not wait for each other: a second one
// is paid while the first is still in its simulation.
TEST_F(SamePaymentAtOnce, DifferentPaymentsOfOneWalletStillOverlap) {
  const std::string token = create_key(wallet_id, "5");
  const std::string to = new_address();
  auto sent = second_while_first_simulates(token, Request{Request::WalletSend{"slow", "payer", to, "0.1"}},
                                           Request{Request::WalletSend{"other", "payer", to, "0.2"}}, 3000);
  const auto* paid = std::get_if<Response::TransactionResult>(&sent.second.kind);
  ASSERT_TRUE(paid && paid->success) << zere_zover::to_json(sent.second);
  EXPECT_EQ(sent.first.wait_for(0s), std::future_status::timeout) << "the first ended before the other was paid";
  auto slow = sent.first.get();
  const auto* t = std::get_if<Response::TransactionResult>(&slow.kind);
  ASSERT_TRUE(t && t->success) << zere_zover::to_json(slow);
  EXPECT_EQ(RpcPeer::shared().balance(to), 300'000'000u);
}

}  // namespace
}  // namespace dadur::test
