// The hold against paying twice on every road: a keyed repeat of a payment
// that may have landed is refused without charging the key, an agent's repeat
// put before the human names the earlier payment on its card and goes only as
// the human's knowing second payment, and the hold says so once the earlier
// one landed. Every interface can read how a kept send ended, and hears it.
#include "core/landing.hpp"
#include "key_route_fixture.hpp"

namespace dadur::test {
namespace {

class RepeatHold : public KeyRoute {
 protected:
  void SetUp() override {
    KeyRoute::SetUp();
    // The chain is asked about unsure sends every 100 ms.
    daemon->stop();
    daemon.reset();
    DaemonOptions o = test_options(dir.path());
    o.service.unsure_send_check = 100ms;
    start(std::move(o));
  }

  // A send that landed while its sender was told it may have landed: the
  // node never answers its confirmation.
  static void next_send_unconfirmed() {
    for (int i = 0; i < 2; ++i) fault("getSignatureStatuses", fields({{"status", 503}}));
  }

  zere_zover::DaemonResponse send(const std::string& wallet_id, const std::string& to, const std::string& amount,
                                  std::optional<std::string> despite = std::nullopt, std::string command_id = "cmd-1") {
    return command(Action{Action::WalletSend{wallet_id, to, amount, std::move(despite)}}, std::move(command_id));
  }

  // The human's own send that landed unconfirmed, asked for by the command
  // `command_id`; its signature.
  std::string unconfirmed_send(const std::string& wallet_id, const std::string& to, const std::string& amount,
                               std::string command_id = "cmd-1") {
    next_send_unconfirmed();
    auto r = send(wallet_id, to, amount, std::nullopt, std::move(command_id));
    auto signature = vorn_core::may_have_landed_signature(r.error.value_or(""));
    if (!signature) vorn_test::stop_test("the send does not say it may have landed: " + r.error.value_or(""));
    return *signature;
  }

  // The wallet's kept sends as an interface reads them.
  std::vector<vorn_json::Value> kept_sends(const std::string& wallet_id) {
    const vorn_json::Value details = ok_data(Action{Action::WalletDetails{wallet_id}});
    const vorn_json::Value* kept = details.find("kept_sends");
    if (!kept || !kept->is_array()) vorn_test::stop_test("no kept sends listed: " + json(details));
    return kept->items();
  }
  std::string kept_state(const std::string& wallet_id, const std::string& signature) {
    for (const auto& k : kept_sends(wallet_id))
      if (k.find("signature")->as_string() == signature) return k.find("state")->as_string();
    return "not listed";
  }

  // The earlier send a listed request's card names, as compact JSON; "none".
  std::string earlier_on_card(const std::string& id) {
    const vorn_json::Value rows = ok_data(Action{Action::ListRequests{}});
    for (const auto& r : rows.items()) {
      if (r.find("id")->as_string() != id) continue;
      const vorn_json::Value* details = r.find("details");
      const vorn_json::Value* earlier = details ? details->find("earlier_send") : nullptr;
      return earlier ? json(*earlier) : "none";
    }
    return "no request " + id;
  }

  // What an approval answered of the request's outcome.
  std::string approve(const std::string& id) {
    const vorn_json::Value approved = ok_data(Action{Action::ApproveRequest{id}});
    return json(*approved.find("outcome"));
  }
};

std::string card_json(const std::string& signature, bool landed) {
  return std::string(R"({"landed":)") + (landed ? "true" : "false") + R"(,"signature":")" + signature +
         R"(","text":")" + vorn_core::earlier_send_card_text(signature, landed) + R"("})";
}

// Under a key a repeat is refused naming the earlier send, and costs the key
// nothing, while the earlier one may land and once it landed.
TEST_F(RepeatHold, AKeyedRepeatIsRefusedNamingTheEarlierSendAndTheKeyIsNotCharged) {
  const std::string id = funded_wallet("payer").find("id")->as_string();
  const std::string to = new_address();
  const std::string token = create_key(id, "1");
  next_send_unconfirmed();
  auto first = keyed(token, Request{Request::WalletSend{"first", "payer", to, "0.2"}});
  auto* unsure = std::get_if<Response::TransactionResult>(&first.kind);
  ASSERT_TRUE(unsure && !unsure->success && unsure->signature) << zere_zover::to_json(first);
  const std::string earlier = *unsure->signature;
  EXPECT_EQ(amount_used(), "0.2");

  auto repeat = [&](const std::string& request_id) {
    auto r = keyed(token, Request{Request::WalletSend{request_id, "payer", to, "0.20"}});
    auto* t = std::get_if<Response::TransactionResult>(&r.kind);
    if (!t) vorn_test::stop_test("not a transaction result: " + zere_zover::to_json(r));
    return *t;
  };
  auto held = repeat("again");
  EXPECT_FALSE(held.success);
  // Unsure, or already settled as landed: the text names the earlier send.
  EXPECT_EQ(vorn_core::held_for_earlier_signature(held.error.value_or("")), earlier) << held.error.value_or("");
  EXPECT_EQ(held.code, std::optional<std::string>("earlier_send_may_land"));
  EXPECT_EQ(held.signature, std::nullopt);

  // Settled as landed: the repeat is held still, and says it landed.
  ASSERT_TRUE(eventually([&] { return kept_state(id, earlier) == "landed"; })) << kept_state(id, earlier);
  auto after = repeat("after landing");
  // Told what an agent can do: it cannot send it anyway.
  EXPECT_EQ(after.error.value_or(""), vorn_core::held_for_landed_text(earlier, vorn_core::HeldReader::Agent));
  EXPECT_EQ(after.code, std::optional<std::string>("earlier_send_may_land"));
  EXPECT_EQ(amount_used(), "0.2");
  EXPECT_EQ(ok_data(Action{Action::SlkUsageHistory{active_key_id()}}).items().size(), 1u);
  EXPECT_EQ(RpcPeer::shared().balance(to), 200'000'000u);
}

// An agent's repeat put before the human names the earlier send on its card,
// as it stands now; approving it is paying again knowingly. A request whose
// card named nothing is not paid past a send made after it was shown.
TEST_F(RepeatHold, AnAgentsRepeatBeforeTheHumanNamesTheEarlierSendAndPaysOnlyWhenApprovedKnowingly) {
  const std::string id = funded_wallet("payer").find("id")->as_string();
  const std::string to = new_address();
  AgentConnection first(daemon->agent_socket());
  first.send_line(zere_zover::to_json(Request{Request::WalletSend{"first", "payer", to, "0.2"}}));
  wait_pending("first");
  EXPECT_EQ(earlier_on_card("first"), "none");
  next_send_unconfirmed();
  const std::string said = approve("first");
  ASSERT_NE(said.find("may have landed"), std::string::npos) << said;
  const std::string earlier = *vorn_core::may_have_landed_signature(said);

  // Another agent asks the same while it may still land.
  AgentConnection again(daemon->agent_socket());
  again.send_line(zere_zover::to_json(Request{Request::WalletSend{"again", "payer", to, "0.2"}}));
  wait_pending("again");
  const std::string card = earlier_on_card("again");
  EXPECT_TRUE(card == card_json(earlier, false) || card == card_json(earlier, true)) << card;
  // Once it is settled, the card says it landed.
  ASSERT_TRUE(eventually([&] { return earlier_on_card("again") == card_json(earlier, true); }))
      << earlier_on_card("again");
  // A new blockhash: paying again is a new transaction, not the first resent.
  RpcPeer::shared().control("expireBlockhash");
  const std::string paid = approve("again");
  EXPECT_NE(paid.find(R"("success":true)"), std::string::npos) << paid;
  EXPECT_EQ(RpcPeer::shared().balance(to), 400'000'000u);

  // Shown with nothing earlier; the human's own same payment made after it is
  // unsure: approving it is refused naming that send, and nothing is paid.
  const std::string other = new_address();
  AgentConnection late(daemon->agent_socket());
  late.send_line(zere_zover::to_json(Request{Request::WalletSend{"late", "payer", other, "0.1"}}));
  wait_pending("late");
  EXPECT_EQ(earlier_on_card("late"), "none");
  const std::string own = unconfirmed_send(id, other, "0.1");
  const std::string refused = approve("late");
  // Said as unsure or, once settled, as landed: either way naming that send.
  EXPECT_EQ(vorn_core::held_for_earlier_signature(refused), own) << refused;
  auto told = late.read_response();
  ASSERT_TRUE(told.has_value());
  auto* t = std::get_if<Response::TransactionResult>(&told->kind);
  ASSERT_NE(t, nullptr) << zere_zover::to_json(*told);
  EXPECT_EQ(t->code, std::optional<std::string>("earlier_send_may_land"));
  EXPECT_EQ(RpcPeer::shared().balance(other), 100'000'000u);
}

// The human's own repeat after the earlier send landed is held, saying it
// landed, for the landed hold's while; the wallet lists how its unsure send
// ended, and every interface hears it as it is settled, both naming the
// command that asked for it.
TEST_F(RepeatHold, TheHumansRepeatAfterTheEarlierSendLandedIsHeldAndTheOutcomeIsListedAndAnnounced) {
  const std::string id = funded_wallet("payer").find("id")->as_string();
  const std::string to = new_address();
  auto events = watch_events();
  const std::string asked_by = "7d1e2f3a-4b5c-4d6e-8f90-a1b2c3d4e5f6";
  const std::string earlier = unconfirmed_send(id, to, "0.3", asked_by);
  ASSERT_TRUE(eventually([&] { return kept_state(id, earlier) == "landed"; })) << kept_state(id, earlier);
  for (const char* amount : {"0.3", "0.30", ".3"}) {
    auto r = send(id, to, amount);
    EXPECT_EQ(r.code, zere_zover::DaemonErrorCode::EarlierSendMayLand) << amount;
    EXPECT_EQ(r.error.value_or(""), vorn_core::held_for_landed_text(earlier)) << amount;
  }
  EXPECT_EQ(RpcPeer::shared().balance(to), 300'000'000u);
  const auto kept = kept_sends(id);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].find("text")->as_string(), vorn_core::settled_send_text(earlier, "transfer", true, ""));
  EXPECT_EQ(kept[0].find("amount")->as_string(), "300000000");
  EXPECT_EQ(kept[0].find("recipient")->as_string(), to);
  const vorn_json::Value* listed_by = kept[0].find("command_id");
  ASSERT_NE(listed_by, nullptr) << json(kept[0]);
  EXPECT_EQ(json(*listed_by), '"' + asked_by + '"');

  std::optional<std::string> line;
  while ((line = events->read_line(5s)) && line->find("send_settled") == std::string::npos) {
  }
  ASSERT_TRUE(line.has_value()) << "no send_settled event";
  EXPECT_EQ(*line, R"({"event":"send_settled","data":{"command_id":")" + asked_by + R"(","recipient":")" + to +
                       R"(","signature":")" + earlier + R"(","state":"landed","text":")" +
                       vorn_core::settled_send_text(earlier, "transfer", true, "") + R"(","wallet_id":")" + id +
                       R"("}})");
  // Named back, it goes: the human pays again knowingly.
  RpcPeer::shared().control("expireBlockhash");
  auto again = send(id, to, "0.3", earlier);
  EXPECT_EQ(again.status, zere_zover::DaemonResponseStatus::Ok) << again.error.value_or("");
  EXPECT_EQ(RpcPeer::shared().balance(to), 600'000'000u);
}

// The human may never have seen a send's answer (the page reloaded, the
// terminal's wait ran out): on the human's own road a landing holds a repeat
// for a while whatever the daemon answered, and every interface hears how
// the send ended, also when its own wait settled it.
TEST_F(RepeatHold, TheHumansRepeatOfASendAnsweredAsLandedIsHeldAndItsEndIsAnnounced) {
  const std::string id = funded_wallet("payer").find("id")->as_string();
  const std::string to = new_address();
  auto events = watch_events();
  auto first = send(id, to, "0.3");
  ASSERT_EQ(first.status, zere_zover::DaemonResponseStatus::Ok) << first.error.value_or("");
  const std::string earlier = first.data->find("signature")->as_string();
  std::optional<std::string> line;
  while ((line = events->read_line(5s)) && line->find("send_settled") == std::string::npos) {
  }
  ASSERT_TRUE(line.has_value()) << "the send's own landing was not announced";
  EXPECT_NE(line->find(R"("signature":")" + earlier + R"(","state":"landed")"), std::string::npos) << *line;

  auto again = send(id, to, "0.3", std::nullopt, "cmd-2");
  EXPECT_EQ(again.code, zere_zover::DaemonErrorCode::EarlierSendMayLand);
  EXPECT_EQ(again.error.value_or(""), vorn_core::held_for_landed_text(earlier));
  EXPECT_EQ(RpcPeer::shared().balance(to), 300'000'000u);
  // Named back, it goes.
  RpcPeer::shared().control("expireBlockhash");
  auto knowingly = send(id, to, "0.3", earlier, "cmd-3");
  EXPECT_EQ(knowingly.status, zere_zover::DaemonResponseStatus::Ok) << knowingly.error.value_or("");
  EXPECT_EQ(RpcPeer::shared().balance(to), 600'000'000u);
}

// Paying again past an earlier send is a new transaction. Signed on the
// blockhash the earlier send was signed on, it would be that send itself,
// which pays once: it is refused naming it, and the earlier send stays as the
// chain has it. On a newer blockhash the human pays again.
TEST_F(RepeatHold, PayingAgainIsNeverTheEarlierSendsOwnTransaction) {
  const std::string id = funded_wallet("payer").find("id")->as_string();
  const std::string to = new_address();
  const std::string earlier = unconfirmed_send(id, to, "0.3");
  auto same = send(id, to, "0.3", earlier);
  EXPECT_EQ(same.status, zere_zover::DaemonResponseStatus::Error);
  EXPECT_EQ(same.error.value_or(""), "Send failed: " + vorn_core::same_transaction_text(earlier));
  ASSERT_TRUE(eventually([&] { return kept_state(id, earlier) == "landed"; })) << kept_state(id, earlier);
  EXPECT_EQ(RpcPeer::shared().balance(to), 300'000'000u);

  RpcPeer::shared().control("expireBlockhash");
  auto again = send(id, to, "0.3", earlier);
  EXPECT_EQ(again.status, zere_zover::DaemonResponseStatus::Ok) << again.error.value_or("");
  EXPECT_EQ(RpcPeer::shared().balance(to), 600'000'000u);
}

}  // namespace
}  // namespace dadur::test
