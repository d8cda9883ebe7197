// Chain operations of stored wallets against the local litesvm RPC peer.
#include <gtest/gtest.h>

#include <functional>

#include "../wallet/rpc_peer.hpp"
#include "json/write.hpp"
#include "service/amounts.hpp"
#include "service_fixture.hpp"
#include "wallet/swap_dispatcher.hpp"
#include "wallet/token_list.hpp"

namespace vorn_service {
namespace {

using vorn_wallet::SecretString;
using vorn_wallet::test::fields;
using vorn_wallet::test::RpcPeer;

// Every test talks to one shared RPC peer. SetUp stops the test if the peer is down and clears
// faults that an earlier test injected.
class WalletChainTest : public test::ServiceFixture {
 protected:
  void SetUp() override {
    ServiceFixture::SetUp();
    // An ASSERT in SetUp ends this test before its body runs.
    ASSERT_TRUE(peer().ok()) << "rpc_server.js did not start";
    peer().control("clearFaults");
  }
  // One peer instance serves every test, so its faults and logs carry over between tests unless
  // they are cleared.
  static RpcPeer& peer() { return RpcPeer::shared(); }

  // A wallet whose endpoint is the peer; cleartext unless given a password.
  vorn_wallet::Wallet wallet(const std::string& name, const std::string& password = "") {
    // Creates the wallet and then points its RPC URL at the peer. Every chain call of the test
    // therefore reaches the local peer.
    auto w = run(ops().create_wallet(name, SecretString(password), vorn_wallet::Network::Solana));
    EXPECT_TRUE(w.has_value());
    EXPECT_TRUE(run(ops().update_wallet_settings(w->id, std::nullopt, peer().rpc_url(), std::nullopt)));
    return *w;
  }
  void unlock(const vorn_wallet::Wallet& w, const std::string& password = "") {
    // The password defaults to empty, which is what unlocks a cleartext wallet.
    ASSERT_TRUE(run(ops().unlock_wallet(w.id, SecretString(password))));
  }
};

// The id is freshly generated and never stored, so each operation stops at the wallet lookup with
// the same text.
TEST_F(WalletChainTest, AMissingWalletFailsBeforeAnyNetworkAccess) {
  const auto id = vorn_codec::uuid_v4();
  EXPECT_EQ(run(ops().get_sol_balance(id)).error(), "Wallet not found");
  EXPECT_EQ(run(ops().airdrop(id, 1)).error(), "Wallet not found");
  EXPECT_EQ(run(ops().send_sol(id, "x", 1)).error(), "Wallet not found");
  EXPECT_EQ(run(ops().get_transactions(id, std::nullopt)).error(), "Wallet not found");
}

TEST_F(WalletChainTest, SolMovesOnlyFromAnUnlockedWallet) {
  auto a = wallet("a", "pw");
  auto b = wallet("b");
  // 2,000,000,000 lamports is 2 SOL, enough for the transfer and its fee.
  ASSERT_TRUE(run(ops().airdrop(a.id, 2'000'000'000)).has_value());
  EXPECT_EQ(run(ops().get_sol_balance(a.id)).value(), 2'000'000'000u);

  // a is password-protected and not yet unlocked, so the send is refused.
  EXPECT_EQ(run(ops().send_sol(a.id, b.public_address, 100'000'000)).error(), "Wallet is locked");
  unlock(a, "pw");
  // "0.1" SOL becomes 0.1 × 10^9 = 100,000,000 lamports, the amount checked on b's balance below.
  auto lamports = parse_sol_amount("0.1");
  ASSERT_TRUE(lamports.has_value());
  auto sig = run(ops().send_sol(a.id, b.public_address, *lamports));
  ASSERT_TRUE(sig.has_value()) << sig.error();
  EXPECT_EQ(peer().balance(b.public_address), 100'000'000u);

  auto history = run(ops().get_transactions(a.id, 5));
  ASSERT_TRUE(history.has_value()) << history.error();
  ASSERT_FALSE(history->empty());
  // The newest entry is the transfer just sent, and its signature matches the one send_sol
  // returned.
  EXPECT_EQ(history->front().find("signature")->as_string(), *sig);
  // Amounts are returned as decimal text, as in the cached-history test.
  EXPECT_TRUE(history->front().find("amount")->is_string());

  auto bad = run(ops().send_sol(a.id, "not-an-address", 1));
  ASSERT_FALSE(bad.has_value());
  // rfind(prefix, 0) == 0 tests that the text starts with prefix, whatever detail follows it.
  EXPECT_EQ(bad.error().to_string().rfind("Send failed: ", 0), 0u) << bad.error();
}

TEST_F(WalletChainTest, TokenAmountsUseTheMintsOwnDecimals) {
  auto a = wallet("a");
  auto b = wallet("b");
  ASSERT_TRUE(run(ops().airdrop(a.id, 1'000'000'000)).has_value());
  // The mint has 3 decimals. The 10,000 base units minted to a are 10 whole tokens.
  const std::string mint =
      peer().control("createMint", fields({{"decimals", 3}, {"program", "spl"}})).find("mint")->as_string();
  peer().control("mintTo", fields({{"mint", mint}, {"owner", a.public_address}, {"amount", 10'000}}));
  unlock(a);

  auto too_precise = run(ops().send_token(a.id, mint, b.public_address, "1.2345"));
  ASSERT_FALSE(too_precise.has_value());
  // "1.2345" has four decimal places, one more than the mint allows, so it is refused before
  // anything is sent.
  EXPECT_EQ(too_precise.error(), "Invalid amount: 1.2345 has more than 3 decimal places");

  // With 3 decimals, "1.5" becomes 1,500 base units, the balance b shows afterwards.
  auto sig = run(ops().send_token(a.id, mint, b.public_address, "1.5"));
  ASSERT_TRUE(sig.has_value()) << sig.error();
  auto tokens = run(ops().get_token_balances(b.id));
  ASSERT_TRUE(tokens.has_value()) << tokens.error();
  ASSERT_EQ(tokens->size(), 1u);
  EXPECT_EQ(tokens->front().mint, mint);
  EXPECT_EQ(tokens->front().amount, 1'500u);
  EXPECT_EQ(tokens->front().decimals, 3u);
}

TEST_F(WalletChainTest, SwapsReadTheInputAmountExactlyAndLand) {
  namespace sw = vorn_wallet::swap;
  auto options = test::fast_options();
  const std::string base = peer().base();
  // Replaces the swap dispatcher with one routed to the peer. The optional API keys are passed
  // through unchanged.
  options.swap_dispatcher = [base](std::optional<std::string> jupiter_key, std::optional<std::string> raydium_key) {
    return vorn_wallet::test::peer_swap_dispatcher(base, std::move(jupiter_key), std::move(raydium_key));
  };
  // Reopens the service with the default config and these options, so swaps go through the
  // replaced dispatcher.
  open({}, std::nullopt, options);
  const std::string mint = vorn_wallet::test::swap_pool_mint(peer());
  auto a = wallet("a", "pw");
  ASSERT_TRUE(run(ops().airdrop(a.id, 2'000'000'000)).has_value());
  const std::string sol(sw::kWrappedSolMint);
  // The lock check comes before any routing, even with no route named.
  EXPECT_EQ(run(ops().swap(a.id, std::nullopt, sol, mint, "0.3", std::nullopt)).error(), "Wallet is locked");
  unlock(a, "pw");
  // Wrapped SOL has 9 decimals, and ten places are one too many.
  EXPECT_EQ(run(ops().swap(a.id, std::string("RAYDIUM"), sol, mint, "0.0000000001", std::nullopt)).error(),
            "Invalid amount: 0.0000000001 has more than 9 decimal places");
  auto sig = run(ops().swap(a.id, std::string("RAYDIUM"), sol, mint, "0.3", std::nullopt));
  ASSERT_TRUE(sig.has_value()) << sig.error();
  auto tokens = run(ops().get_token_balances(a.id));
  ASSERT_TRUE(tokens.has_value());
  ASSERT_EQ(tokens->size(), 1u);
  // The 300,000 base units come from the pool that swap_pool_mint set up on the peer in exchange
  // for 0.3 SOL.
  EXPECT_EQ(tokens->front().amount, 300'000u);
}

// Every transaction the wallet signs is kept before it leaves, a close too:
// simulated on its unsigned message, signed once, kept as the close of the
// account (nothing paid to anyone: its rent comes back), then sent, and the
// chain's answer kept with it.
TEST_F(WalletChainTest, AClosingIsSimulatedUnsignedThenKeptBeforeItLeaves) {
  auto a = wallet("a");
  ASSERT_TRUE(run(ops().airdrop(a.id, 1'000'000'000)).has_value());
  const std::string mint =
      peer().control("createMint", fields({{"decimals", 6}, {"program", "spl"}})).find("mint")->as_string();
  // Minting 0 tokens still creates a's token account for the mint. The empty account is what gets
  // closed.
  const std::string account = peer()
                                  .control("mintTo", fields({{"mint", mint}, {"owner", a.public_address}, {"amount", 0}}))
                                  .find("account")
                                  ->as_string();
  unlock(a);
  // Clears the peer's log so that only the close's simulate and send calls remain for the checks
  // below.
  peer().control("clearLog");
  auto closed = run(ops().close_token_account(a.id, account, std::string("cmd-close")));
  ASSERT_TRUE(closed.has_value()) << closed.error().error.to_string();

  // The outer result fails only on a database error. An empty inner optional means no record was
  // kept for that signature.
  auto kept = run(ops().send_db().find(*closed));
  ASSERT_TRUE(kept.has_value()) << kept.error().to_string();
  ASSERT_TRUE(kept->has_value()) << "the close was not kept";
  const vorn_db::SendRecord& send = **kept;
  EXPECT_EQ(send.wallet_id, vorn_codec::to_string(a.id));
  EXPECT_EQ(send.kind, "close");
  EXPECT_EQ(send.recipient, account);
  EXPECT_EQ(send.mint, std::nullopt);
  EXPECT_EQ(send.amount, std::optional<std::string>("0"));
  EXPECT_EQ(send.request_id, std::nullopt);
  EXPECT_EQ(send.command_id, std::optional<std::string>("cmd-close"));
  EXPECT_TRUE(send.last_valid_block_height.has_value());
  EXPECT_EQ(send.state, vorn_db::SendState::Landed);

  const auto simulated = vorn_wallet::test::logged_transactions(peer(), "simulateTransaction");
  const auto sent = vorn_wallet::test::logged_transactions(peer(), "sendTransaction");
  ASSERT_EQ(simulated.size(), 1u);
  ASSERT_EQ(sent.size(), 1u);
  // The simulation carried one default Signature, so it ran before signing. Its message equals the
  // sent one, so signing changed only the signature.
  EXPECT_EQ(simulated[0].signatures, std::vector<vorn_wallet::Signature>{vorn_wallet::Signature{}});
  EXPECT_EQ(simulated[0].message, sent[0].message);
  // The first signature of the sent transaction, in base58, is the id the close returned and the
  // key of its record.
  EXPECT_EQ(sent[0].signatures[0].to_base58(), *closed);
  // The account no longer exists once the close has landed.
  EXPECT_FALSE(peer().control("accountExists", fields({{"address", account}})).find("exists")->as_bool());
}

TEST_F(WalletChainTest, CachedHistoryIsServedWithoutTheChain) {
  auto a = wallet("a");
  vorn_db::TransactionRow row;
  row.signature = "cached-sig";
  row.wallet_address = a.public_address;
  row.slot = 7;
  row.direction = "Sent";
  // 42 lamports with 9 decimals is 0.000000042, the amount text expected below.
  row.amount = 42;
  row.success = true;
  ASSERT_TRUE(run(cstate().transaction_db.insert(row)).has_value());
  // The only row for this address is the cached one, and it is returned as stored without a chain
  // lookup.
  auto history = run(ops().get_transactions(a.id, 500));
  ASSERT_TRUE(history.has_value()) << history.error();
  ASSERT_EQ(history->size(), 1u);
  // Fields missing from the row come out as null and the timestamp as 0.
  EXPECT_EQ(vorn_json::to_compact(history->front()),
            R"({"amount":"0.000000042","counterparty":null,"direction":"Sent","memo":null,"signature":"cached-sig",)"
            R"("success":true,"timestamp":0,"token_mint":null,"token_symbol":null})");
}

TEST_F(WalletChainTest, AnUnreachableEndpointIsAnRpcError) {
  auto w = run(ops().create_wallet("off", SecretString(""), vorn_wallet::Network::Solana));
  // Nothing is expected to answer on port 1 of the loopback address, so each request fails to
  // connect.
  ASSERT_TRUE(run(ops().update_wallet_settings(w->id, std::nullopt, std::string("http://127.0.0.1:1/"),
                                                  std::nullopt)));
  auto r = run(ops().get_sol_balance(w->id));
  ASSERT_FALSE(r.has_value());
  // The prefix goes before the engine's own text, which begins the same way.
  const std::string text = r.error().to_string();
  // The text starts with three nested "RPC error: " prefixes.
  EXPECT_EQ(text.rfind("RPC error: RPC error: RPC error: ", 0), 0u) << text;
}

// Callers may match on these texts: the prefix goes before the engine's whole
// text however often that already says "RPC error: ".
TEST_F(WalletChainTest, AnEndpointThatStaysUnavailableGivesTheNestedRpcErrorText) {
  auto w = wallet("busy");
  struct Case {
    const char* method;
    std::function<std::string()> failure;
    std::string text;
  };
  const Case cases[] = {
      {"getBalance", [&] { return run(ops().get_sol_balance(w.id)).error().to_string(); },
       "RPC error: RPC error: RPC error: HTTP status 503 Service Unavailable"},
      {"getSignaturesForAddress", [&] { return run(ops().get_transactions(w.id, std::nullopt)).error().to_string(); },
       "RPC error: RPC error: Failed to get signatures: HTTP status 503 Service Unavailable"},
  };
  // Each case injects its faults only for its own method on the rpc route, then expects the full
  // error text.
  for (const auto& c : cases) {
    // Every attempt of the retry policy is answered 503.
    const auto unavailable = fields({{"status", 503}, {"method", c.method}});
    // The three 503 answers match the three attempts of the retry policy, so no attempt succeeds.
    peer().control("faults",
                   fields({{"route", "rpc"}, {"faults", vorn_json::Value::array({unavailable, unavailable, unavailable})}}));
    EXPECT_EQ(c.failure(), c.text) << c.method;
  }
}

}  // namespace
}  // namespace vorn_service
