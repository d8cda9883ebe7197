// What leaves the wallet under a key is bounded by the key: wrapped SOL, rent
// for a recipient's new token account and a swap's transaction count as SOL
// spending; an agent learns the signature of a send that may have landed.
#include <fmt/format.h>

#include "core/landing.hpp"
#include "db/block_on.hpp"
#include "db/connection.hpp"
#include "db/pool.hpp"
#include "key_route_fixture.hpp"

namespace dadur::test {
namespace {

constexpr const char* kWrappedSol = "So11111111111111111111111111111111111111112";

class KeySpending : public KeyRoute {
 protected:
  Response token_send(const std::string& token, const std::string& id, const std::string& mint,
                      const std::string& to, const std::string& amount) {
    return keyed(token, Request{Request::WalletTokenSend{id, "main", mint, to, amount}});
  }
  // The newest use of the one key.
  vorn_json::Value newest_use() {
    auto uses = ok_data(Action{Action::SlkUsageHistory{active_key_id()}});
    if (uses.items().empty()) vorn_test::stop_test("no use recorded");
    return uses.items()[0];
  }
};

// A token send of wrapped SOL is a SOL send: it needs the SOL permission, the
// SOL limits bound it, and the mint lists apply to it as to any mint.
TEST_F(KeySpending, WrappedSolSentAsATokenIsSpendingSol) {
  auto main = funded_wallet("main");
  const std::string wallet_id = main.find("id")->as_string();
  const std::string address = main.find("address")->as_string();
  const std::string wrapped =
      RpcPeer::shared().control("wrapSol", fields({{"owner", address}, {"lamports", 2'000'000'000}}))
          .find("account")
          ->as_string();
  const std::string other_mint = create_mint(6);
  const std::string to = new_address();

  auto grants = [](auto change) {
    zere_zover::SlkGrantInput g;
    g.can_balance = true;
    g.can_send = true;
    g.can_send_tokens = true;
    change(g);
    return g;
  };
  struct Case {
    const char* what;
    zere_zover::SlkGrantInput grants;
    std::string code;
  };
  const Case cases[] = {
      {"mint denied", grants([](auto& g) { g.denied_tokens = {kWrappedSol}; }), "TOKEN_MINT_DENIED"},
      {"only another mint allowed", grants([&](auto& g) { g.allowed_tokens = {other_mint}; }),
       "TOKEN_MINT_NOT_ALLOWED"},
      {"SOL limit per transaction", grants([](auto& g) { g.max_amount_per_tx = "0.01"; }), "AMOUNT_EXCEEDS_PER_TX"},
      {"SOL budget", grants([](auto& g) { g.total_amount = "0.01"; }), "AMOUNT_EXCEEDS_BUDGET"},
      {"no SOL permission", grants([](auto& g) { g.can_send = false; }), "PERMISSION_DENIED"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string token = key_with(wallet_id, c.grants);
    EXPECT_EQ(code_of(token_send(token, "w" + std::to_string(n++), kWrappedSol, to, "0.5")), c.code) << c.what;
    EXPECT_EQ(token_balance(wrapped), "2000000000") << c.what;
    ok_data(Action{Action::SlkRevoke{active_key_id()}});
  }

  // Within the key's SOL budget it goes, and the budget counts it (with the
  // rent of the recipient's new account).
  const std::string token = key_with(wallet_id, grants([](auto& g) { g.total_amount = "1"; }));
  auto r = token_send(token, "w-ok", kWrappedSol, to, "0.5");
  auto* sent = std::get_if<Response::TokenTransactionResult>(&r.kind);
  ASSERT_NE(sent, nullptr) << zere_zover::to_json(r);
  EXPECT_TRUE(sent->success) << sent->error.value_or("");
  EXPECT_EQ(token_balance(wrapped), "1500000000");
  EXPECT_EQ(token_balance(ata(kWrappedSol, to)), "500000000");
  EXPECT_EQ(amount_used(), "0.50203928");
}

// The rent of a token account created for a recipient leaves the wallet for
// good: it counts against the key's SOL limits, shows in the usage record, and
// a key without room for it is refused (or, falling back, shown to the human
// with the rent).
TEST_F(KeySpending, RentOfARecipientsNewTokenAccountIsSolSpending) {
  auto main = funded_wallet("main");
  const std::string wallet_id = main.find("id")->as_string();
  const std::string address = main.find("address")->as_string();
  const std::string mint = create_mint(6);
  const std::string held = mint_to(mint, address, 1'000'000);
  zere_zover::SlkGrantInput tokens_only;
  tokens_only.can_balance = true;
  tokens_only.can_send_tokens = true;
  tokens_only.max_amount_per_tx = "0.001";
  tokens_only.total_amount = "0.001";

  // Too little room for one account's rent: nothing leaves.
  const std::string tight = key_with(wallet_id, tokens_only);
  const std::uint64_t before = RpcPeer::shared().balance(address);
  std::vector<std::string> recipients;
  for (int i = 0; i < 5; ++i) {
    recipients.push_back(new_address());
    EXPECT_EQ(code_of(token_send(tight, "t" + std::to_string(i), mint, recipients.back(), "0.000001")),
              "AMOUNT_EXCEEDS_PER_TX");
    EXPECT_FALSE(exists(ata(mint, recipients.back())));
  }
  EXPECT_EQ(RpcPeer::shared().balance(address), before);
  EXPECT_EQ(token_balance(held), "1000000");
  EXPECT_EQ(amount_used(), "0");
  ok_data(Action{Action::SlkRevoke{active_key_id()}});

  // A budget for two accounts: two new recipients, then a refusal; a recipient
  // whose account exists costs no SOL.
  tokens_only.max_amount_per_tx.reset();
  tokens_only.total_amount = "0.005";
  const std::string two = key_with(wallet_id, tokens_only);
  for (int i = 0; i < 2; ++i) {
    auto r = token_send(two, "r" + std::to_string(i), mint, recipients[static_cast<std::size_t>(i)], "0.000001");
    auto* t = std::get_if<Response::TokenTransactionResult>(&r.kind);
    ASSERT_NE(t, nullptr) << zere_zover::to_json(r);
    EXPECT_TRUE(t->success) << t->error.value_or("");
  }
  EXPECT_EQ(newest_use().find("amount")->as_string(), "0.000001 + 0.00203928 SOL rent");
  EXPECT_EQ(code_of(token_send(two, "r2", mint, recipients[2], "0.000001")), "AMOUNT_EXCEEDS_BUDGET");
  EXPECT_FALSE(exists(ata(mint, recipients[2])));
  auto again = token_send(two, "r3", mint, recipients[0], "0.000001");
  auto* t = std::get_if<Response::TokenTransactionResult>(&again.kind);
  ASSERT_NE(t, nullptr) << zere_zover::to_json(again);
  EXPECT_TRUE(t->success) << t->error.value_or("");
  EXPECT_EQ(amount_used(), "0.00407856");
  EXPECT_EQ(token_balance(held), "999997");
  ok_data(Action{Action::SlkRevoke{active_key_id()}});

  // A key that falls back shows the human the rent it would pay.
  tokens_only.total_amount = "0.001";
  const std::string fallback = key_with(wallet_id, tokens_only, true);
  AgentConnection agent(daemon->agent_socket());
  agent.send_line(zere_zover::to_json(zere_zover::McpRequestEnvelope{
      fallback, Request{Request::WalletTokenSend{"ask", "main", mint, recipients[3], "0.000001"}}}));
  wait_pending("ask");
  std::string sent_by;
  parked_details("ask", &sent_by);
  EXPECT_NE(sent_by.find("Requested 0.00203928 exceeds remaining budget of 0.001 (total: 0.001) (includes "
                         "0.00203928 SOL rent for the recipient's new token account)"),
            std::string::npos)
      << sent_by;
}

// A recipient's new Token-2022 account is charged at the size the mint's
// extensions give it: exactly the rent the wallet pays for it.
TEST_F(KeySpending, Token2022RentIsChargedForTheAccountsOwnSize) {
  auto main = funded_wallet("main");
  const std::string address = main.find("address")->as_string();
  zere_zover::SlkGrantInput g;
  g.can_balance = true;
  g.can_send_tokens = true;
  g.total_amount = "1";
  const std::string token = key_with(main.find("id")->as_string(), g);
  struct Case {
    const char* what;
    std::vector<vorn_json::Value> extensions;
    std::uint64_t space;
    const char* used;  // the key's amount used after it
  };
  const Case cases[] = {
      {"no extension", {}, 170, "0.00207408"},
      {"a transfer fee", {vorn_json::Value("transferFee")}, 182, "0.00423168"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string mint =
        RpcPeer::shared()
            .control("createMint", fields({{"decimals", 6}, {"program", "2022"},
                                           {"extensions", vorn_json::Value::array(c.extensions)}}))
            .find("mint")
            ->as_string();
    mint_to(mint, address, 1'000'000);
    const std::string to = new_address();
    const std::uint64_t before = RpcPeer::shared().balance(address);
    auto r = token_send(token, "t22-" + std::to_string(n++), mint, to, "0.001");
    auto* t = std::get_if<Response::TokenTransactionResult>(&r.kind);
    ASSERT_NE(t, nullptr) << zere_zover::to_json(r);
    ASSERT_TRUE(t->success) << c.what << ": " << t->error.value_or("");
    const vorn_json::Value created = RpcPeer::shared().control("accountSize", fields({{"address", ata(mint, to)}}));
    EXPECT_EQ(created.find("space")->as_uint(), c.space) << c.what;
    const std::uint64_t rent = created.find("lamports")->as_uint();
    EXPECT_EQ(before - RpcPeer::shared().balance(address), rent + 5'000) << c.what;
    EXPECT_EQ(amount_used(), c.used) << c.what;
  }
}

// A send whose outcome is unknown keeps its claim on the budget and is answered
// with its signature and a warning; one that provably failed says only that.
TEST_F(KeySpending, ASendThatMayHaveLandedIsAnsweredWithItsSignature) {
  daemon->stop();
  daemon.reset();
  auto options = test_options(dir.path());
  options.service.rpc_tuning.http.total_timeout = 1500ms;
  start(std::move(options));
  auto main = funded_wallet("main");
  const std::string to = new_address();
  const std::string token = create_key(main.find("id")->as_string(), "1");

  // The node holds the transaction past the time-out, then runs it.
  vorn_json::Value late = vorn_json::Value::object();
  late.set("delayMs", 3000);
  fault("sendTransaction", std::move(late));
  auto r = keyed(token, Request{Request::WalletSend{"late", "main", to, "0.2"}});
  auto* t = std::get_if<Response::TransactionResult>(&r.kind);
  ASSERT_NE(t, nullptr) << zere_zover::to_json(r);
  EXPECT_FALSE(t->success);
  ASSERT_TRUE(t->signature.has_value()) << zere_zover::to_json(r);
  EXPECT_NE(t->error.value_or("").find("The transfer may have landed: check signature " + *t->signature +
                                       " before any retry"),
            std::string::npos)
      << t->error.value_or("");
  EXPECT_EQ(amount_used(), "0.2");
  EXPECT_EQ(newest_use().find("outcome")->as_string(), "unknown");
  for (int i = 0; i < 400 && RpcPeer::shared().balance(to) == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(RpcPeer::shared().balance(to), 200'000'000u);
  EXPECT_EQ(RpcPeer::shared().control("lastTransaction").find("signature")->as_string(), *t->signature);

  // Refused by the node, which holds the signed bytes all the same: it may land.
  vorn_json::Value refused = vorn_json::Value::object();
  refused.set("status", 200);
  refused.set("body", *vorn_json::parse(R"({"jsonrpc":"2.0","id":1,"error":{"code":-32002,"message":"Transaction simulation failed: Blockhash not found"}})"));
  fault("sendTransaction", std::move(refused));
  r = keyed(token, Request{Request::WalletSend{"refused", "main", to, "0.1"}});
  t = std::get_if<Response::TransactionResult>(&r.kind);
  ASSERT_NE(t, nullptr) << zere_zover::to_json(r);
  EXPECT_FALSE(t->success);
  ASSERT_TRUE(t->signature.has_value()) << t->error.value_or("");
  EXPECT_NE(t->error.value_or("").find("may have landed: check signature " + *t->signature), std::string::npos)
      << t->error.value_or("");
  EXPECT_EQ(amount_used(), "0.3");
}

// Under a key, a swap's transaction is simulated before it is signed: an honest
// one goes, one that takes more than the amount asked is refused, naming what
// it would have taken, and nothing leaves the wallet.
TEST_F(KeySpending, AKeyedSwapIsBoundedByWhatItsTransactionTakes) {
  restart_with_peer_swaps();
  auto main = funded_wallet("main");
  const std::string address = main.find("address")->as_string();
  const std::string mint = vorn_wallet::test::swap_pool_mint(RpcPeer::shared());
  zere_zover::SlkGrantInput g;
  g.can_swap = true;
  g.can_balance = true;
  g.total_amount = "1";
  const std::string token = key_with(main.find("id")->as_string(), g);
  auto swap = [&](const std::string& id) {
    return keyed(token, Request{Request::WalletSwap{id, "main", "SOL", mint, "0.1", std::nullopt,
                                                    std::string("raydium")}});
  };

  auto r = swap("honest");
  auto* s = std::get_if<Response::SwapResult>(&r.kind);
  ASSERT_NE(s, nullptr) << zere_zover::to_json(r);
  EXPECT_TRUE(s->success) << s->error.value_or("");
  EXPECT_EQ(token_balance(ata(mint, address)), "100000");
  EXPECT_EQ(amount_used(), "0.1");

  RpcPeer::shared().control("swapTakesMore", fields({{"lamports", 400'000'000}}));
  const std::uint64_t before = RpcPeer::shared().balance(address);
  r = swap("greedy");
  RpcPeer::shared().control("swapTakesMore", fields({{"lamports", 0}}));
  s = std::get_if<Response::SwapResult>(&r.kind);
  ASSERT_NE(s, nullptr) << zere_zover::to_json(r);
  EXPECT_FALSE(s->success);
  EXPECT_EQ(s->error.value_or(""),
            "Swap refused: the swap's transaction would take 0.50001 SOL from the wallet; the request allows "
            "0.10001 SOL with the network fee");
  EXPECT_EQ(RpcPeer::shared().balance(address), before);
  EXPECT_EQ(token_balance(ata(mint, address)), "100000");
  EXPECT_EQ(amount_used(), "0.1");
  EXPECT_EQ(newest_use().find("outcome")->as_string(), "failed");
}

// The same fault gets the same answer whatever road it takes.
TEST_F(KeySpending, OneAnswerPerFault) {
  auto main = funded_wallet("main");
  const std::string wallet_id = main.find("id")->as_string();
  const std::string to = new_address();
  const std::string token = create_key(wallet_id, "1");

  // An amount no wallet holds is an invalid amount, as every other bad amount.
  const std::string huge(44, '9');
  auto r = keyed(token, Request{Request::WalletSend{"huge", "main", to, huge}});
  EXPECT_EQ(zere_zover::to_json(r),
            fmt::format(R"({{"type":"error","request_id":"huge","message":"Invalid amount: {}"}})", huge));
  r = keyed(token, Request{Request::WalletSend{"fine", "main", to, "0.0000000000001"}});
  EXPECT_EQ(zere_zover::to_json(r),
            R"({"type":"error","request_id":"fine","message":"Invalid amount: 0.0000000000001"})");
  EXPECT_EQ(amount_used(), "0");

  // Adding a contact needs can_send, as the tool's description says.
  ok_data(Action{Action::SlkRevoke{active_key_id()}});
  zere_zover::SlkGrantInput signer;
  signer.can_sign = true;
  const std::string sign_only = key_with(wallet_id, signer);
  auto denied = keyed(sign_only, Request{Request::AddressBookAdd{"c1", "bob", to, "solana", std::nullopt}});
  auto* refusal = std::get_if<Response::SlkValidationError>(&denied.kind);
  ASSERT_NE(refusal, nullptr) << zere_zover::to_json(denied);
  EXPECT_EQ(refusal->error.message(), "SLK lacks 'address_book_add' permission (requires 'can_send')");
  ok_data(Action{Action::SlkRevoke{active_key_id()}});
  zere_zover::SlkGrantInput sender;
  sender.can_send = true;
  const std::string sends = key_with(wallet_id, sender);
  r = keyed(sends, Request{Request::AddressBookAdd{"c2", "bob", to, "solana", std::nullopt}});
  EXPECT_TRUE(std::holds_alternative<Response::AddressBookEntry>(r.kind)) << zere_zover::to_json(r);

  // A key row that cannot be read is no key to its token: the same ordinary
  // answer for a send and a read (the human is told of the row).
  vorn_db::DbPool pool = db_pool();
  auto damaged = vorn_db::block_on(
      pool.run_job([](vorn_db::Connection& c) { return c.exec("UPDATE slks SET whitelist = 'not json'"); }));
  ASSERT_TRUE(damaged.has_value());
  const std::string send = zere_zover::to_json(keyed(sends, Request{Request::WalletSend{"d1", "main", to, "0.1"}}));
  const std::string read = zere_zover::to_json(keyed(sends, Request{Request::WalletBalance{"d2", "main"}}));
  EXPECT_NE(send.find(R"("message":"SLK not found or invalid")"), std::string::npos) << send;
  EXPECT_NE(read.find(R"("message":"SLK not found or invalid")"), std::string::npos) << read;
}

// An approved send whose confirmation the node never gave is kept as "may have
// landed" with its signature, not as a failure; once the chain answers for the
// signature, a listing of the requests keeps what happened instead.
TEST_F(KeySpending, AnApprovedSendThatMayHaveLandedIsSettledOnceTheChainAnswers) {
  auto main = funded_wallet("main");
  const std::string to = new_address();
  AgentConnection agent(daemon->agent_socket());
  agent.send_line(zere_zover::to_json(Request{Request::WalletSend{"unsure", "main", to, "0.3"}}));
  wait_pending("unsure");
  // The send's own status question fails, and so does the first one after it.
  for (int i = 0; i < 2; ++i) fault("getSignatureStatuses", fields({{"status", 503}}));
  auto approved = ok_data(Action{Action::ApproveRequest{"unsure"}});
  const vorn_json::Value* outcome = approved.find("outcome");
  ASSERT_NE(outcome, nullptr) << vorn_json::to_compact(approved);
  const vorn_core::ExecutionOutcome said{outcome->find("success")->as_bool(),
                                         outcome->find("signature")->is_string()
                                             ? std::optional(outcome->find("signature")->as_string())
                                             : std::nullopt,
                                         outcome->find("error")->is_string()
                                             ? std::optional(outcome->find("error")->as_string())
                                             : std::nullopt};
  EXPECT_TRUE(vorn_core::may_have_landed(said)) << vorn_json::to_compact(approved);
  ASSERT_TRUE(said.signature.has_value());
  EXPECT_EQ(RpcPeer::shared().balance(to), 300'000'000u);

  auto stored = [&]() -> vorn_json::Value {
    const vorn_json::Value rows = ok_data(Action{Action::ListRequests{}});
    for (const auto& r : rows.items())
      if (r.find("id")->as_string() == "unsure") return *r.find("outcome");
    vorn_test::stop_test("the request is not listed");
  };
  // The first listing asks the chain, whose answer fails: still unsure.
  EXPECT_FALSE(stored().find("success")->as_bool());
  vorn_json::Value settled;
  for (int i = 0; i < 400; ++i) {
    settled = stored();
    if (settled.find("success")->as_bool()) break;
    std::this_thread::sleep_for(25ms);
  }
  EXPECT_EQ(vorn_json::to_compact(settled),
            R"({"error":null,"signature":")" + *said.signature + R"(","success":true})");
}

}  // namespace
}  // namespace dadur::test
