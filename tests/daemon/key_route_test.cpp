#include <future>

#include <fmt/format.h>

#include "../wallet/rpc_peer.hpp"
#include "daemon_fixture.hpp"

namespace dadur::test {
namespace {

using namespace std::chrono_literals;
using vorn_wallet::test::RpcPeer;

class KeyRoute : public DaemonFixture {
 protected:
  void SetUp() override {
    DaemonFixture::SetUp();
    ASSERT_TRUE(RpcPeer::shared().ok()) << "rpc_server.js did not start";
    RpcPeer::shared().control("clearFaults");
  }

  // A cleartext wallet on the local RPC peer, funded and unlocked.
  vorn_json::Value funded_wallet(const std::string& name) {
    auto created = ok_data(Action{Action::WalletCreate{name, std::nullopt, "solana"}});
    const std::string id = created.find("id")->as_string();
    ok_data(Action{Action::WalletUpdateSettings{id, std::nullopt, RpcPeer::shared().rpc_url(), std::nullopt}});
    ok_data(Action{Action::WalletAirdrop{id, 2.0}});
    ok_data(Action{Action::UnlockWallet{id, ""}});
    return created;
  }

  std::string create_key(const std::string& wallet_id, const std::string& total, bool fallback = false) {
    Action::SlkCreate k;
    k.name = "agent";
    k.wallet_ids = {wallet_id, "not-a-uuid"};
    k.duration_secs = 3600;
    k.can_balance = true;
    k.can_send = true;
    k.total_amount = total;
    k.all_addresses = true;
    k.fallback_to_approval = fallback;
    auto created = ok_data(Action{k});
    return created.find("token")->as_string();
  }

  static std::string send_line(const std::string& token, const std::string& request_id, const std::string& wallet,
                               const std::string& to, const std::string& amount) {
    zere_zover::McpRequestEnvelope envelope{token, Request{Request::WalletSend{request_id, wallet, to, amount}}};
    return zere_zover::to_json(envelope);
  }
};

TEST_F(KeyRoute, ACleartextWalletSendsWithoutAPassword) {
  auto created = ok_data(Action{Action::WalletCreate{"open", std::nullopt, "solana"}});
  const std::string id = created.find("id")->as_string();
  ok_data(Action{Action::WalletUpdateSettings{id, std::nullopt, RpcPeer::shared().rpc_url(), std::nullopt}});
  ok_data(Action{Action::WalletAirdrop{id, 1.0}});
  auto to = ok_data(Action{Action::WalletCreate{"sealed", std::string("pw"), "solana"}});
  const std::string to_address = to.find("address")->as_string();

  // Never unlocked: the human's send goes through, and so does an approved agent request.
  auto sent = ok_data(Action{Action::WalletSend{id, to_address, "0.25"}});
  EXPECT_FALSE(sent.find("signature")->as_string().empty());
  AgentConnection agent(daemon->agent_socket());
  agent.send_line(zere_zover::to_json(Request{Request::WalletSend{"agent-1", "open", to_address, "0.3"}}));
  for (int i = 0; i < 400 && !(*daemon->state()->try_read())->pending_requests.contains("agent-1"); ++i)
    std::this_thread::sleep_for(5ms);
  auto approved = ok_data(Action{Action::ApproveRequest{"agent-1"}});
  EXPECT_TRUE(approved.find("outcome")->find("success")->as_bool()) << json(approved);
  EXPECT_EQ(RpcPeer::shared().balance(to_address), 550'000'000u);

  // A password wallet still asks.
  const std::string sealed_id = to.find("id")->as_string();
  EXPECT_EQ(command(Action{Action::WalletSend{sealed_id, to_address, "0.1"}}).status,
            zere_zover::DaemonResponseStatus::PasswordRequired);
}

TEST_F(KeyRoute, ParallelSendsNeverSpendPastTheKeysBudget) {
  auto from = funded_wallet("payer");
  auto to = ok_data(Action{Action::WalletCreate{"payee", std::nullopt, "solana"}});
  const std::string token = create_key(from.find("id")->as_string(), "0.3");

  // Amounts differ a little so that no two transfers are the same
  // transaction; any three fit the budget, no four do.
  auto lamports = [](int i) { return 90'000'000u + static_cast<unsigned>(i) * 100u; };
  std::vector<std::future<std::optional<Response>>> answers;
  for (int i = 0; i < 20; ++i) {
    answers.push_back(std::async(std::launch::async, [&, i] {
      AgentConnection agent(daemon->agent_socket());
      agent.send_line(send_line(token, "send-" + std::to_string(i), "payer", to.find("address")->as_string(),
                                fmt::format("0.{:09}", lamports(i))));
      return agent.read_response(60s);
    }));
  }
  int sent = 0, refused = 0;
  std::uint64_t moved = 0;
  for (int i = 0; i < 20; ++i) {
    auto r = answers[i].get();
    ASSERT_TRUE(r.has_value());
    if (auto* t = std::get_if<Response::TransactionResult>(&r->kind)) {
      EXPECT_TRUE(t->success) << t->error.value_or("");
      sent += t->success ? 1 : 0;
      moved += t->success ? lamports(i) : 0;
    } else {
      EXPECT_TRUE(std::holds_alternative<Response::SlkValidationError>(r->kind)) << zere_zover::to_json(*r);
      ++refused;
    }
  }
  EXPECT_EQ(sent, 3);
  EXPECT_EQ(refused, 17);
  EXPECT_EQ(RpcPeer::shared().balance(to.find("address")->as_string()), moved);
  // Nothing went to the human.
  EXPECT_EQ(ok_data(Action{Action::ListRequests{}}).items().size(), 0u);
}

TEST_F(KeyRoute, KeyRunsAllowedRequestsAtOnceAndRefusesOthers) {
  auto w = funded_wallet("main");
  auto other = ok_data(Action{Action::WalletCreate{"other", std::nullopt, "solana"}});
  const std::string token = create_key(w.find("id")->as_string(), "1");
  AgentConnection agent(daemon->agent_socket());

  zere_zover::McpRequestEnvelope details{token, Request{Request::WalletDetails{"d1", "main"}}};
  agent.send_line(zere_zover::to_json(details));
  auto r = agent.read_response();
  ASSERT_TRUE(r);
  auto* d = std::get_if<Response::WalletDetails>(&r->kind);
  ASSERT_NE(d, nullptr) << zere_zover::to_json(*r);
  EXPECT_EQ(d->address, w.find("address")->as_string());

  // A wallet outside the key's scope.
  zere_zover::McpRequestEnvelope outside{token, Request{Request::WalletBalance{"d2", "other"}}};
  agent.send_line(zere_zover::to_json(outside));
  r = agent.read_response();
  ASSERT_TRUE(r);
  EXPECT_TRUE(std::holds_alternative<Response::SlkValidationError>(r->kind)) << zere_zover::to_json(*r);

  // Over the budget.
  agent.send_line(send_line(token, "d3", "main", other.find("address")->as_string(), "5"));
  r = agent.read_response();
  ASSERT_TRUE(r);
  EXPECT_TRUE(std::holds_alternative<Response::SlkValidationError>(r->kind)) << zere_zover::to_json(*r);

  // A revoked key no longer works.
  auto keys = ok_data(Action{Action::SlkList{}});
  ASSERT_EQ(keys.items().size(), 1u);
  ok_data(Action{Action::SlkRevoke{keys.items()[0].find("id")->as_string()}});
  agent.send_line(zere_zover::to_json(details));
  r = agent.read_response();
  ASSERT_TRUE(r);
  EXPECT_EQ(zere_zover::to_json(*r), R"({"type":"error","request_id":"d1","message":"SLK is Revoked, not active"})");
}

TEST_F(KeyRoute, BrokenRuleGoesToTheHumanWhenTheKeyFallsBack) {
  auto w = funded_wallet("main");
  auto other = ok_data(Action{Action::WalletCreate{"other", std::nullopt, "solana"}});
  const std::string token = create_key(w.find("id")->as_string(), "0.1", true);
  AgentConnection agent(daemon->agent_socket());
  agent.send_line(send_line(token, "big", "main", other.find("address")->as_string(), "0.5"));
  for (int i = 0; i < 400 && !parked("big"); ++i)
    std::this_thread::sleep_for(5ms);
  ok_data(Action{Action::ApproveRequest{"big"}});
  auto r = agent.read_response(60s);
  ASSERT_TRUE(r);
  auto* t = std::get_if<Response::TransactionResult>(&r->kind);
  ASSERT_NE(t, nullptr) << zere_zover::to_json(*r);
  EXPECT_TRUE(t->success) << t->error.value_or("");
  EXPECT_EQ(RpcPeer::shared().balance(other.find("address")->as_string()), 500'000'000u);
}

}  // namespace
}  // namespace dadur::test
