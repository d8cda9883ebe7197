// Sends whose landing is not known: a second payment of the same amount to the
// same recipient is held until the human names the earlier one, and a send the
// node dropped is settled as failed once its blockhash can no longer land.
#include "core/landing.hpp"
#include "key_route_fixture.hpp"

namespace dadur::test {
namespace {

class UnsureSends : public KeyRoute {
 protected:
  // The daemon again, asking the chain about unsure sends every 100 ms.
  void restart_with_quick_checks() {
    daemon->stop();
    daemon.reset();
    DaemonOptions o = test_options(dir.path());
    o.service.unsure_send_check = 100ms;
    start(std::move(o));
  }

  // The stored requests (a copy: a loop over a temporary's items would dangle).
  std::vector<vorn_json::Value> listed() {
    const vorn_json::Value rows = ok_data(Action{Action::ListRequests{}});
    return rows.is_array() ? rows.items() : std::vector<vorn_json::Value>{};
  }

  zere_zover::DaemonResponse send(const std::string& wallet_id, const std::string& to, const std::string& amount,
                                  std::optional<std::string> despite = std::nullopt) {
    return command(Action{Action::WalletSend{wallet_id, to, amount, std::move(despite)}});
  }

  // The active key's latest use.
  vorn_json::Value newest_use() {
    const vorn_json::Value uses = ok_data(Action{Action::SlkUsageHistory{active_key_id()}});
    if (!uses.is_array() || uses.items().empty()) vorn_test::stop_test("no use recorded");
    return uses.items()[0];
  }

  // The signature of a send the node took and dropped: it may have landed.
  std::string dropped_send(const std::string& wallet_id, const std::string& to, const std::string& amount) {
    fault("sendTransaction", fields({{"drop", true}}));
    auto r = send(wallet_id, to, amount);
    EXPECT_EQ(r.status, zere_zover::DaemonResponseStatus::Error);
    auto signature = vorn_core::may_have_landed_signature(r.error.value_or(""));
    if (!signature) vorn_test::stop_test("the dropped send does not say it may have landed: " + r.error.value_or(""));
    return *signature;
  }
};

TEST_F(UnsureSends, ASecondPaymentOfTheSameAmountIsHeldNamingTheEarlierOneUntilTheHumanNamesItBack) {
  const std::string id = funded_wallet("payer").find("id")->as_string();
  const std::string to = vorn_wallet::test::random_keypair().pubkey().to_base58();
  const std::string other = vorn_wallet::test::random_keypair().pubkey().to_base58();
  const std::string earlier = dropped_send(id, to, "0.3");
  struct Case {
    std::string to, amount;
    bool held;
  };
  // Amounts are compared as numbers, recipients exactly; nothing held is sent.
  for (const Case& c : {Case{to, "0.3", true}, Case{to, "0.30", true}, Case{to, "0.300000000", true},
                        Case{to, ".3", true}, Case{to, "0.31", false}, Case{other, "0.3", false}}) {
    SCOPED_TRACE(c.to + " " + c.amount);
    auto r = send(id, c.to, c.amount);
    if (!c.held) {
      EXPECT_EQ(r.status, zere_zover::DaemonResponseStatus::Ok) << r.error.value_or("");
      continue;
    }
    EXPECT_EQ(r.status, zere_zover::DaemonResponseStatus::Error);
    EXPECT_EQ(r.error.value_or(""), vorn_core::held_for_earlier_text(earlier));
    EXPECT_EQ(r.code, zere_zover::DaemonErrorCode::EarlierSendMayLand);
  }
  EXPECT_EQ(RpcPeer::shared().balance(to), 310'000'000u);
  EXPECT_EQ(RpcPeer::shared().balance(other), 300'000'000u);
  // Named back, it goes; a signature the human was not shown does not let it.
  // Paying again is a new transaction: on a new blockhash (on the earlier
  // one it would be the earlier send itself).
  EXPECT_EQ(send(id, to, "0.30", std::string(88, '1')).code, zere_zover::DaemonErrorCode::EarlierSendMayLand);
  RpcPeer::shared().control("expireBlockhash");
  auto again = send(id, to, "0.30", earlier);
  ASSERT_EQ(again.status, zere_zover::DaemonResponseStatus::Ok) << again.error.value_or("");
  EXPECT_EQ(RpcPeer::shared().balance(to), 610'000'000u);
}

TEST_F(UnsureSends, ADroppedSendIsSettledFailedOnceItsBlockhashExpiredAndNoLongerHoldsTheNextOne) {
  restart_with_quick_checks();
  const std::string id = funded_wallet("payer").find("id")->as_string();
  const std::string to = vorn_wallet::test::random_keypair().pubkey().to_base58();
  const std::string earlier = dropped_send(id, to, "0.2");
  // The chain does not know it, and its blockhash can still land: it stays unsure.
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(send(id, to, "0.2").code, zere_zover::DaemonErrorCode::EarlierSendMayLand);
  RpcPeer::shared().control("advanceBlocks", fields({{"count", 300}}));
  zere_zover::DaemonResponse next;
  ASSERT_TRUE(eventually([&] {
    next = send(id, to, "0.2");
    return next.code != zere_zover::DaemonErrorCode::EarlierSendMayLand;
  })) << next.error.value_or("");
  EXPECT_EQ(next.status, zere_zover::DaemonResponseStatus::Ok) << next.error.value_or("");
  EXPECT_EQ(RpcPeer::shared().balance(to), 200'000'000u);
}

TEST_F(UnsureSends, AnApprovedSendTheNodeDroppedIsStoredFailedOnceItsBlockhashExpired) {
  const std::string id = funded_wallet("payer").find("id")->as_string();
  const std::string to = vorn_wallet::test::random_keypair().pubkey().to_base58();
  AgentConnection agent(daemon->agent_socket());
  agent.send_line(zere_zover::to_json(Request{Request::WalletSend{"dropped", "payer", to, "0.2"}}));
  ASSERT_TRUE(eventually([&] { return json(ok_data(Action{Action::ListRequests{}})).find("\"Pending\"") != std::string::npos; }));
  fault("sendTransaction", fields({{"drop", true}}));
  auto approved = ok_data(Action{Action::ApproveRequest{"dropped"}});
  const vorn_json::Value* said = approved.find("outcome")->find("error");
  ASSERT_TRUE(said && said->is_string() && vorn_core::may_have_landed_signature(said->as_string())) << json(approved);
  auto told = agent.read_line();
  ASSERT_TRUE(told.has_value());
  EXPECT_NE(told->find("may have landed"), std::string::npos) << *told;

  auto stored_error = [&] {
    for (const auto& r : listed())
      if (r.find("id")->as_string() == "dropped") {
        const vorn_json::Value* outcome = r.find("outcome");
        const vorn_json::Value* error = outcome ? outcome->find("error") : nullptr;
        return error && error->is_string() ? error->as_string() : std::string("no error");
      }
    return std::string("no request");
  };
  // Read again and again while the blockhash can still land: still unsure.
  for (int i = 0; i < 3; ++i) {
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(vorn_core::may_have_landed_signature(stored_error()).has_value()) << stored_error();
  }
  auto events = watch_events();
  RpcPeer::shared().control("advanceBlocks", fields({{"count", 300}}));
  std::string error;
  ASSERT_TRUE(eventually([&] { return (error = stored_error()).starts_with("Not landed:"); })) << error;
  EXPECT_EQ(error, "Not landed: the transaction's blockhash expired before the network took it; nothing was paid");
  // Every interface hears it.
  std::optional<std::string> line;
  while ((line = events->read_line(5s)) && line->find("\"dropped\"") == std::string::npos) {
  }
  ASSERT_TRUE(line.has_value());
  EXPECT_NE(line->find("Not landed"), std::string::npos) << *line;
  EXPECT_EQ(RpcPeer::shared().balance(to), 0u);
}

// A keyed send the node dropped gives its key's claim back once its blockhash
// expired, once only, across settling rounds and a restart; one that landed
// keeps its claim.
TEST_F(UnsureSends, AKeyedSendTheNodeDroppedGivesItsKeysClaimBackOnceItsBlockhashExpired) {
  restart_with_quick_checks();
  const std::string id = funded_wallet("payer").find("id")->as_string();
  const std::string to = vorn_wallet::test::random_keypair().pubkey().to_base58();
  const std::string token = create_key(id, "1");

  auto landed = keyed(token, Request{Request::WalletSend{"landed", "payer", to, "0.1"}});
  auto* paid = std::get_if<Response::TransactionResult>(&landed.kind);
  ASSERT_TRUE(paid && paid->success) << zere_zover::to_json(landed);
  EXPECT_EQ(amount_used(), "0.1");

  fault("sendTransaction", fields({{"drop", true}}));
  auto dropped = keyed(token, Request{Request::WalletSend{"dropped", "payer", to, "0.2"}});
  auto* unsure = std::get_if<Response::TransactionResult>(&dropped.kind);
  ASSERT_TRUE(unsure && !unsure->success && unsure->signature) << zere_zover::to_json(dropped);
  // While the transaction may still land, its claim holds.
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(amount_used(), "0.3");
  EXPECT_EQ(newest_use().find("outcome")->as_string(), "unknown");

  RpcPeer::shared().control("advanceBlocks", fields({{"count", 300}}));
  ASSERT_TRUE(eventually([&] { return newest_use().find("outcome")->as_string() == "failed"; }))
      << json(newest_use());
  EXPECT_EQ(amount_used(), "0.1");
  const vorn_json::Value given_back = newest_use();
  const vorn_json::Value* error = given_back.find("error");
  ASSERT_TRUE(error && error->is_string());
  EXPECT_TRUE(error->as_string().starts_with("Not landed:")) << error->as_string();
  // More settling rounds and a new daemon give nothing back twice.
  std::this_thread::sleep_for(500ms);
  restart_with_quick_checks();
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(amount_used(), "0.1");
  EXPECT_EQ(RpcPeer::shared().balance(to), 100'000'000u);
}

// A node that answers a send with an error still holds its signed bytes and
// may land them: the request is told it may have landed, the key's claim
// holds, and the chain alone settles it, landed or, once its blockhash
// expired, not, giving the claim back once.
TEST_F(UnsureSends, AKeyedSendTheNodeRefusedMayHaveLandedAndIsSettledFromTheChain) {
  restart_with_quick_checks();
  const std::string id = funded_wallet("payer").find("id")->as_string();
  struct Case {
    const char* what;
    bool lands;
    std::string used_settled, outcome_settled;
    std::uint64_t paid;
  };
  const Case cases[] = {
      {"refused, and landed all the same", true, "0.2", "success", 200'000'000u},
      {"refused, and never landed", false, "0", "failed", 0u},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string to = vorn_wallet::test::random_keypair().pubkey().to_base58();
    const std::string token = create_key(id, "1");
    RpcPeer::shared().control("refuseSend", fields({{"land", c.lands}}));
    auto r = keyed(token, Request{Request::WalletSend{"refused-" + std::to_string(n++), "payer", to, "0.2"}});
    auto* t = std::get_if<Response::TransactionResult>(&r.kind);
    ASSERT_NE(t, nullptr) << zere_zover::to_json(r);
    EXPECT_FALSE(t->success);
    ASSERT_TRUE(t->signature.has_value()) << t->error.value_or("");
    EXPECT_NE(t->error.value_or("").find("The transfer may have landed: check signature " + *t->signature +
                                         " before any retry"),
              std::string::npos)
        << t->error.value_or("");
    EXPECT_EQ(amount_used(), "0.2");

    if (!c.lands) RpcPeer::shared().control("advanceBlocks", fields({{"count", 300}}));
    ASSERT_TRUE(eventually([&] { return newest_use().find("outcome")->as_string() == c.outcome_settled; }))
        << json(newest_use());
    EXPECT_EQ(amount_used(), c.used_settled);
    // More settling rounds and a new daemon change nothing.
    std::this_thread::sleep_for(500ms);
    restart_with_quick_checks();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(amount_used(), c.used_settled);
    EXPECT_EQ(newest_use().find("outcome")->as_string(), c.outcome_settled);
    EXPECT_EQ(RpcPeer::shared().balance(to), c.paid);
    ok_data(Action{Action::SlkRevoke{active_key_id()}});
  }
}

// A node whose live status backend never sees a send its history backend
// holds: the settler finds the send landed while its request still waits for
// the confirmation, which ends unanswered. The agent hears "may have landed"
// with the signature; the key's use and the approved request say what the
// chain holds, also after a restart.
TEST_F(UnsureSends, ASendTheChainSettledLandedBeforeItsLateAnswerStaysLanded) {
  daemon->stop();
  daemon.reset();
  DaemonOptions o = test_options(dir.path());
  o.service.unsure_send_check = 100ms;
  o.service.rpc_tuning.confirm_timeout = 3s;
  o.service.rpc_tuning.sleep = {};  // the confirmation really polls, 20 ms apart
  start(std::move(o));
  const std::string id = funded_wallet("payer").find("id")->as_string();
  const std::string token = create_key(id, "1");
  const std::string keyed_to = vorn_wallet::test::random_keypair().pubkey().to_base58();
  const std::string approved_to = vorn_wallet::test::random_keypair().pubkey().to_base58();
  RpcPeer::shared().control("hideLiveStatuses", fields({{"on", true}}));

  auto answered = keyed(token, Request{Request::WalletSend{"keyed-late", "payer", keyed_to, "0.1"}});
  auto* told = std::get_if<Response::TransactionResult>(&answered.kind);
  ASSERT_TRUE(told && !told->success && told->signature) << zere_zover::to_json(answered);
  const std::string keyed_signature = *told->signature;
  EXPECT_EQ(vorn_core::may_have_landed_signature(told->error.value_or("")), keyed_signature)
      << told->error.value_or("");

  AgentConnection agent(daemon->agent_socket());
  agent.send_line(zere_zover::to_json(Request{Request::WalletSend{"approved-late", "payer", approved_to, "0.05"}}));
  wait_pending("approved-late");
  const vorn_json::Value approval = ok_data(Action{Action::ApproveRequest{"approved-late"}});
  auto agent_told = agent.read_line();
  ASSERT_TRUE(agent_told.has_value());
  EXPECT_NE(agent_told->find("may have landed"), std::string::npos) << *agent_told;
  const vorn_json::Value* shown = approval.find("outcome");
  ASSERT_TRUE(shown && shown->find("success")) << json(approval);
  EXPECT_TRUE(shown->find("success")->as_bool()) << json(approval);
  RpcPeer::shared().control("hideLiveStatuses", fields({{"on", false}}));
  EXPECT_EQ(RpcPeer::shared().balance(keyed_to), 100'000'000u);
  EXPECT_EQ(RpcPeer::shared().balance(approved_to), 50'000'000u);

  for (const char* when : {"after the late answers", "after a restart"}) {
    SCOPED_TRACE(when);
    const vorn_json::Value use = newest_use();
    EXPECT_EQ(use.find("outcome")->as_string(), "success") << json(use);
    EXPECT_TRUE(use.find("success")->as_bool()) << json(use);
    EXPECT_EQ(use.find("tx_id")->as_string(), keyed_signature) << json(use);
    EXPECT_EQ(amount_used(), "0.1");
    bool found = false;
    for (const auto& r : listed()) {
      if (r.find("id")->as_string() != "approved-late") continue;
      found = true;
      const vorn_json::Value* outcome = r.find("outcome");
      ASSERT_TRUE(outcome && !outcome->is_null()) << json(r);
      EXPECT_TRUE(outcome->find("success")->as_bool()) << json(r);
      const vorn_json::Value* error = outcome->find("error");
      EXPECT_TRUE(!error || error->is_null()) << json(r);
      const vorn_json::Value* signature = outcome->find("signature");
      ASSERT_TRUE(signature && signature->is_string()) << json(r);
      EXPECT_TRUE(RpcPeer::shared().control("signatureStatus", fields({{"signature", signature->as_string()}}))
                      .find("known")
                      ->as_bool());
    }
    EXPECT_TRUE(found);
    restart_with_quick_checks();
    std::this_thread::sleep_for(300ms);
  }
}

}  // namespace
}  // namespace dadur::test
