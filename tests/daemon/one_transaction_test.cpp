// One transaction is one send: a node that refuses a copy of a transaction
// because the chain has it already has not refused the payment. The send kept
// under that signature is settled from the chain, its key keeps the claim,
// also across a restart, and a repeat is held by it.
#include "core/landing.hpp"
#include "key_route_fixture.hpp"

namespace dadur::test {
namespace {

class OneTransaction : public KeyRoute {
 protected:
  void SetUp() override {
    KeyRoute::SetUp();
    restart_settling_every(100ms);
  }

  // How the wallet lists a kept send: "unsure", "landed", "failed" or "not listed".
  std::string kept_state(const std::string& wallet_id, const std::string& signature) {
    const vorn_json::Value details = ok_data(Action{Action::WalletDetails{wallet_id}});
    for (const auto& k : details.find("kept_sends")->items())
      if (k.find("signature")->as_string() == signature) return k.find("state")->as_string();
    return "not listed";
  }
};

// The node takes one copy of the transaction and refuses this one as already
// processed; the status read that would have told how it ended fails. The
// send may have landed, is kept as such, and once the chain says it landed the
// key keeps its claim and the same payment is held naming it.
TEST_F(OneTransaction, ASendTheNodeRefusesAsAlreadyProcessedIsTheKeptSendAndKeepsItsClaim) {
  const std::string id = funded_wallet("payer").find("id")->as_string();
  const std::string to = new_address();
  const std::string token = create_key(id, "1");
  RpcPeer::shared().control("alreadyProcessed");
  fault("getSignatureStatuses", fields({{"status", 503}}));
  auto first = keyed(token, Request{Request::WalletSend{"first", "payer", to, "0.1"}});
  const auto* sent = std::get_if<Response::TransactionResult>(&first.kind);
  ASSERT_NE(sent, nullptr) << zere_zover::to_json(first);
  EXPECT_FALSE(sent->success);
  ASSERT_TRUE(sent->signature.has_value()) << sent->error.value_or("");
  const std::string signature = *sent->signature;
  EXPECT_EQ(vorn_core::may_have_landed_signature(sent->error.value_or("")), signature) << sent->error.value_or("");
  EXPECT_EQ(amount_used(), "0.1");

  restart_settling_every(100ms);
  ASSERT_TRUE(eventually([&] { return kept_state(id, signature) == "landed"; })) << kept_state(id, signature);
  EXPECT_EQ(amount_used(), "0.1");
  const vorn_json::Value uses = ok_data(Action{Action::SlkUsageHistory{active_key_id()}});
  ASSERT_EQ(uses.items().size(), 1u) << json(uses);
  EXPECT_EQ(uses.items()[0].find("outcome")->as_string(), "success") << json(uses);

  auto third = keyed(token, Request{Request::WalletSend{"third", "payer", to, "0.1"}});
  const auto* held = std::get_if<Response::TransactionResult>(&third.kind);
  ASSERT_NE(held, nullptr) << zere_zover::to_json(third);
  EXPECT_FALSE(held->success);
  EXPECT_EQ(held->code, std::optional<std::string>("earlier_send_may_land"));
  EXPECT_EQ(held->error.value_or(""),
            vorn_core::held_for_landed_text(signature, vorn_core::HeldReader::Agent));
  EXPECT_EQ(RpcPeer::shared().balance(to), 100'000'000u);
  EXPECT_EQ(amount_used(), "0.1");
}

}  // namespace
}  // namespace dadur::test
