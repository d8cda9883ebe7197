// A node shown a signed transfer before the wallet kept it can land it behind
// the wallet's back, and one shown a payment signed twice can land both. So no
// node sees a signed byte before the send is kept (the simulation runs on the
// unsigned message), and nothing a node answers to a simulation makes the
// wallet sign the payment again: whatever the node says, a request pays once
// at most, one told it failed paid nothing, and a key counts what left.
#include <functional>

#include "key_route_fixture.hpp"

namespace dadur::test {
namespace {

class LyingNode : public KeyRoute {
 protected:
  void SetUp() override {
    KeyRoute::SetUp();
    // A node that never answers is given up on after two seconds.
    restart_with_peer_swaps(2s);
  }
  void TearDown() override {
    RpcPeer::shared().control("clearFaults");
    KeyRoute::TearDown();
  }

  // What a request was answered.
  struct Answer {
    bool success = false;
    std::string text;
  };
  static Answer answer_of(const Response& r) {
    if (const auto* t = std::get_if<Response::TransactionResult>(&r.kind)) return {t->success, t->error.value_or("")};
    if (const auto* t = std::get_if<Response::TokenTransactionResult>(&r.kind))
      return {t->success, t->error.value_or("")};
    return {false, zere_zover::to_json(r)};
  }
  Answer human(zere_zover::DaemonAction action, const std::string& command_id) {
    auto r = command(std::move(action), command_id);
    return {r.status == zere_zover::DaemonResponseStatus::Ok, r.error.value_or("")};
  }
  static std::uint64_t lied_landed() {
    return RpcPeer::shared().control("liedLanded").find("landed")->as_uint();
  }
};

TEST_F(LyingNode, NoSignedByteReachesANodeBeforeTheSendIsKeptAndNoAnswerSignsThePaymentAgain) {
  auto payer = funded_wallet("payer");
  const std::string wallet_id = payer.find("id")->as_string();
  const std::string mint = create_mint(6);
  mint_to(mint, payer.find("address")->as_string(), 100'000'000);

  struct Lie {
    const char* what;
    int calls;
    const char* answer;
  };
  const Lie lies[] = {
      {"already processed, once", 1, "AlreadyProcessed"},
      {"already processed, three times", 3, "AlreadyProcessed"},
      {"no answer", 1, "silent"},
  };
  // A road pays `to` under the request or command `id`; `holds` reads what
  // `to` received; a keyed road's key counts `cost` for one payment.
  struct Road {
    const char* what;
    std::function<Answer(const std::string& token, const std::string& id, const std::string& to)> pay;
    std::function<std::string(const std::string& to)> holds;
    std::string one_payment;
    std::optional<std::string> cost;  // none on the human's own road
  };
  const auto sol_held = [](const std::string& to) { return std::to_string(RpcPeer::shared().balance(to)); };
  const auto tokens_held = [&](const std::string& to) { return token_balance(ata(mint, to)); };
  const Road roads[] = {
      {"a keyed transfer",
       [&](const std::string& token, const std::string& id, const std::string& to) {
         return answer_of(keyed(token, Request{Request::WalletSend{id, "payer", to, "0.1"}}));
       },
       sol_held, "100000000", "0.1"},
      {"the human's own transfer",
       [&](const std::string&, const std::string& id, const std::string& to) {
         return human(Action{Action::WalletSend{wallet_id, to, "0.1"}}, id);
       },
       sol_held, "100000000", std::nullopt},
      // The recipient's token account is made by the send: its rent is SOL
      // the key counts.
      {"a keyed token transfer",
       [&](const std::string& token, const std::string& id, const std::string& to) {
         return answer_of(keyed(token, Request{Request::WalletTokenSend{id, "payer", mint, to, "5"}}));
       },
       tokens_held, "5000000", "0.00203928"},
      {"the human's own token transfer",
       [&](const std::string&, const std::string& id, const std::string& to) {
         return human(Action{Action::WalletTokenSend{wallet_id, mint, to, "5"}}, id);
       },
       tokens_held, "5000000", std::nullopt},
  };
  const auto nothing_held = [](const Road& road) { return road.one_payment == "5000000" ? "none" : "0"; };

  int n = 0;
  for (const Road& road : roads) {
    for (const Lie& lie : lies) {
      SCOPED_TRACE(std::string(road.what) + ", " + lie.what);
      zere_zover::SlkGrantInput grants;
      grants.can_send = true;
      grants.can_send_tokens = true;
      grants.total_amount = "1";
      const std::string token = key_with(wallet_id, grants);
      const std::string to = new_address();
      // Every signing of a payment is a new transaction: each copy a node
      // holds could land.
      RpcPeer::shared().control("freshBlockhashes", fields({{"on", true}}));
      RpcPeer::shared().control("lieOnSimulations", fields({{"calls", lie.calls}, {"answer", lie.answer}}));
      const Answer first = road.pay(token, "lied-to-" + std::to_string(n), to);
      EXPECT_EQ(lied_landed(), 0u) << "the node was shown a signed transaction";
      EXPECT_EQ(road.holds(to), first.success ? road.one_payment : nothing_held(road)) << first.text;
      if (road.cost) {
        EXPECT_EQ(amount_used(), first.success ? *road.cost : "0") << first.text;
      }

      // Asked again of an honest node, the payment is made once.
      RpcPeer::shared().control("clearFaults");
      const Answer again = road.pay(token, "again-" + std::to_string(n), to);
      EXPECT_TRUE(again.success || first.success) << again.text;
      EXPECT_EQ(road.holds(to), road.one_payment) << first.text << " / " << again.text;
      if (road.cost) {
        EXPECT_EQ(amount_used(), *road.cost);
      }
      ok_data(Action{Action::SlkRevoke{active_key_id()}});
      ++n;
    }
  }
}

}  // namespace
}  // namespace dadur::test
