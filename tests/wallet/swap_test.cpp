// Swap types, the two aggregator clients and the front end against the fake
// aggregators; a swap transaction re-signed by us executes on litesvm.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "codec/bytes.hpp"
#include "json/write.hpp"
#include "rpc_peer.hpp"
#include "wallet/rpc.hpp"
#include "wallet/swap_check.hpp"
#include "wallet/swap_dispatcher.hpp"
#include "wallet/token_list.hpp"

namespace vorn_wallet::swap {
namespace {

using test::fields;
using test::RpcPeer;
using vorn_json::Value;

// These mint texts are used as given; the tests below read 6 decimals for kUsdc and 5 for kBonk
// from the peer.
constexpr const char* kUsdc = "EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v";
constexpr const char* kBonk = "DezXAZ8z7PnrnRJjz3wXBoRgixCa6xjnB7YaB1pPB263";

TEST(SwapError, DisplayTexts) {
  const std::pair<SwapError, const char*> cases[] = {
      {SwapError::http("x"), "HTTP request failed: x"},
      {SwapError::no_route(), "no route found for this token pair"},
      {{SwapError::Kind::QuoteExpired, {}}, "quote has expired"},
      {SwapError::deserialize("bad"), "failed to deserialize transaction: bad"},
      {{SwapError::Kind::Signing, "k"}, "signing failed: k"},
      {{SwapError::Kind::SlippageExceeded, {}}, "slippage exceeded"},
      {SwapError::not_configured("Jupiter"), "platform not configured: Jupiter"},
      {SwapError::all_failed("a; b"), "all platforms failed: a; b"},
      {SwapError::ambiguous("USD"), "ambiguous symbol 'USD': multiple tokens match"},
      {SwapError::unknown_token("zzz"), "unknown symbol or mint: zzz"},
  };
  // Each error kind has a fixed text, and kinds that carry detail append it after a colon.
  for (const auto& [error, text] : cases) EXPECT_EQ(error.to_string(), text);
  EXPECT_EQ(platform_text(SwapPlatform::Jupiter), "Jupiter");
  EXPECT_EQ(platform_text(SwapPlatform::Raydium), "Raydium");
  // bps_to_percent divides by 100 and keeps two decimals: 50 gives "0.50", 1 gives "0.01", and the
  // largest 16-bit value, 65535, gives "655.35".
  EXPECT_EQ(bps_to_percent(50), "0.50");
  EXPECT_EQ(bps_to_percent(0), "0.00");
  EXPECT_EQ(bps_to_percent(1), "0.01");
  EXPECT_EQ(bps_to_percent(100), "1.00");
  EXPECT_EQ(bps_to_percent(65535), "655.35");
}

class SwapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // ok() is false when the peer failed to start, so the test stops here rather than failing on
    // every control call.
    ASSERT_TRUE(peer().ok());
    // The peer process is shared by every test in the executable, so each test resets faults,
    // reply overrides and the request log before it runs.
    peer().control("clearFaults");
    clear_overrides();
    peer().control("clearLog");
  }
  void TearDown() override {
    clear_overrides();
    // swapCraft is sent with no fields after every test; the durable-nonce test below is the one
    // that sends it with a field.
    peer().control("swapCraft");
  }
  static RpcPeer& peer() { return RpcPeer::shared(); }

  void clear_overrides() {
    for (const char* p : {"jupiter", "raydium"}) {
      // A null reply for each platform's quote and swap removes any override that override_reply
      // set.
      peer().control("setQuote", fields({{"platform", p}, {"reply", nullptr}}));
      peer().control("setSwap", fields({{"platform", p}, {"reply", nullptr}}));
    }
  }
  // body: a JSON text sent as it stands.
  void override_reply(const char* kind, const char* platform, int status, const std::string& body) {
    // The body is wrapped as a string Value, so the peer replies with that text as it stands, even
    // a malformed text such as "[1,2".
    peer().control(kind, fields({{"platform", platform}, {"reply", fields({{"status", status}, {"body", Value(body)}})}}));
  }
  JupiterClient jupiter(std::optional<std::string> key = std::nullopt) {
    // Keyed and keyless Jupiter calls go to different routes on the peer, so the log shows which
    // route a key selected.
    return JupiterClient(std::move(key), JupiterEndpoints{peer().base() + "/jupiter-keyed", peer().base() + "/jupiter"});
  }
  RaydiumClient raydium(std::optional<std::string> key = std::nullopt) {
    return RaydiumClient(std::move(key), peer().base() + "/raydium");
  }
  SwapDispatcher dispatcher() { return SwapDispatcher(jupiter(), raydium()); }
  // Returns every logged request whose route matches, in log order, going back to the last
  // clearLog.
  std::vector<Value> requests(const std::string& route) {
    std::vector<Value> out;
    const Value log = peer().control("log");
    for (const auto& e : log.find("log")->items()) {
      if (e.find("route")->as_string() == route) out.push_back(e);
    }
    return out;
  }
  // A minimal Jupiter quote: 1000 in, 500 out, threshold 490. `extra` is inserted before
  // routePlan, and an empty route_plan leaves routePlan out entirely.
  static std::string jupiter_quote_body(const std::string& route_plan, const std::string& extra = "") {
    return std::string(R"({"inputMint":"So11111111111111111111111111111111111111112","inAmount":"1000",)") +
           R"("outputMint":")" + kBonk + R"(","outAmount":"500","otherAmountThreshold":"490")" + extra +
           (route_plan.empty() ? "" : R"(,"routePlan":)" + route_plan) + "}";
  }
};

TEST_F(SwapTest, JupiterQuoteWithAndWithoutKey) {
  // 1,000,000 base units in with 50 bps slippage; the fake answers 1,000 out, and min_out 995 is
  // 1,000 less 0.5%.
  auto keyless = jupiter().quote(std::string(kWrappedSolMint), kUsdc, 1'000'000, 50);
  ASSERT_TRUE(keyless) << keyless.error().to_string();
  EXPECT_EQ(keyless->platform, "jupiter");
  // The keyless quote carries a 20 bps platform fee, and the keyed quote below carries 0.
  EXPECT_EQ(keyless->platform_fee_bps, 20);
  EXPECT_EQ(keyless->route, "Whirlpool(100%)");
  EXPECT_EQ(keyless->in_amount, 1'000'000u);
  EXPECT_EQ(keyless->out_amount, 1'000u);
  EXPECT_EQ(keyless->min_out_amount, 995u);
  EXPECT_EQ(keyless->price_impact_pct, "0.0012");
  EXPECT_EQ(keyless->input_decimals, 9);
  EXPECT_EQ(keyless->output_decimals, 6);
  // raw_quote keeps members the client does not map into its own fields.
  EXPECT_EQ(keyless->raw_quote.find("swapMode")->as_string(), "ExactIn");  // kept whole

  auto keyed = jupiter("secret-key").quote(std::string(kWrappedSolMint), kUsdc, 1'000'000, 50);
  ASSERT_TRUE(keyed);
  EXPECT_EQ(keyed->platform_fee_bps, 0);

  // Only the keyless call appears under "jupiter", and it carries no x-api-key header; the keyed
  // call is logged under "jupiter-keyed".
  auto seen = requests("jupiter");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].find("path")->as_string(), "/jupiter/quote");
  EXPECT_EQ(seen[0].find("headers")->find("x-api-key"), nullptr);
  const Value* query = seen[0].find("query");
  EXPECT_EQ(query->find("inputMint")->as_string(), kWrappedSolMint);
  EXPECT_EQ(query->find("outputMint")->as_string(), kUsdc);
  // The amount and the slippage go in the query as decimal text.
  EXPECT_EQ(query->find("amount")->as_string(), "1000000");
  EXPECT_EQ(query->find("slippageBps")->as_string(), "50");
  auto keyed_seen = requests("jupiter-keyed");
  ASSERT_EQ(keyed_seen.size(), 1u);
  EXPECT_EQ(keyed_seen[0].find("headers")->find("x-api-key")->as_string(), "secret-key");

  // With a key containing CR LF, the quote fails as an HTTP error naming the header, whatever the
  // mints and amount are.
  EXPECT_EQ(jupiter("bad\r\nkey").quote("a", "b", 1, 1).error().to_string(),
            "HTTP request failed: Jupiter quote request failed: invalid header value for x-api-key");
}

TEST_F(SwapTest, JupiterRouteLabels) {
  // No routePlan, or an empty one, gives "direct". Steps are joined by " -> " as label(percent%).
  // A null or missing label falls back to the first 8 characters of ammKey ("short" is shown
  // whole), and a missing percent shows as 0%.
  const std::pair<std::string, const char*> cases[] = {
      {"", "direct"},
      {"[]", "direct"},
      {R"([{"swapInfo":{"ammKey":"k1","label":"A","inputMint":"x","outputMint":"y","inAmount":"1","outAmount":"1"},"percent":60},)"
       R"({"swapInfo":{"ammKey":"k2","label":"B","inputMint":"x","outputMint":"y","inAmount":"1","outAmount":"1"},"percent":40}])",
       "A(60%) -> B(40%)"},
      {R"([{"swapInfo":{"ammKey":"5BUwFW4nRbftYTDMbgxy","label":null,"inputMint":"x","outputMint":"y","inAmount":"1","outAmount":"1"}}])",
       "5BUwFW4n(0%)"},
      {R"([{"swapInfo":{"ammKey":"short","inputMint":"x","outputMint":"y","inAmount":"1","outAmount":"1","feeAmount":"3"},"percent":100}])",
       "short(100%)"},
  };
  for (const auto& [plan, label] : cases) {
    override_reply("setQuote", "jupiter", 200, jupiter_quote_body(plan));
    auto q = jupiter().quote("a", "b", 1000, 50);
    ASSERT_TRUE(q) << plan << ": " << q.error().to_string();
    EXPECT_EQ(q->route, label);
    // These bodies carry no priceImpactPct, which leaves the field empty; the first failure case
    // below shows that an explicit null is refused.
    EXPECT_EQ(q->price_impact_pct, "");
    EXPECT_EQ(q->output_decimals, 5);  // from the reply's output mint
  }
}

TEST_F(SwapTest, JupiterQuoteFailures) {
  // Each malformed 200 reply fails as an HTTP-kind error whose prefix names the step: field types,
  // a missing field in a route step, an amount that is not plain unsigned decimal, an amount of
  // 2^64 that overflows 64 bits, or JSON that does not parse.
  const std::pair<std::string, const char*> cases[] = {
      {jupiter_quote_body("", R"(,"priceImpactPct":null)"), "Jupiter quote deserialize failed: invalid type: null"},
      {jupiter_quote_body(R"([{"swapInfo":{"ammKey":"k","inputMint":"x","outputMint":"y","inAmount":"1"}}])"),
       "Jupiter quote deserialize failed: missing field `outAmount`"},
      {R"({"inputMint":"a","outputMint":"b","inAmount":"+7","outAmount":"-1","otherAmountThreshold":"1"})",
       "Invalid outAmount in Jupiter response"},
      {R"({"inputMint":"a","outputMint":"b","inAmount":"1.5","outAmount":"1","otherAmountThreshold":"1"})",
       "Invalid inAmount in Jupiter response"},
      {R"({"inputMint":"a","outputMint":"b","inAmount":"1","outAmount":"1","otherAmountThreshold":"18446744073709551616"})",
       "Invalid otherAmountThreshold in Jupiter response"},
      {"[1,2", "Jupiter quote parse failed: "},
  };
  for (const auto& [body, text] : cases) {
    override_reply("setQuote", "jupiter", 200, body);
    auto q = jupiter().quote("a", "b", 1, 1);
    ASSERT_FALSE(q) << body;
    EXPECT_EQ(q.error().kind, SwapError::Kind::HttpRequest);
    EXPECT_TRUE(q.error().text.starts_with(text)) << q.error().text;
  }
  // A non-200 status fails with the status line in the text, even when the body is valid JSON.
  override_reply("setQuote", "jupiter", 500, "{}");
  EXPECT_EQ(jupiter().quote("a", "b", 1, 1).error().text,
            "Jupiter quote request failed: HTTP status 500 Internal Server Error");
}

TEST_F(SwapTest, JupiterSwapSendsTheQuoteBackUnchanged) {
  // The quote carries an unknown nested member with a fractional number, which the swap request
  // must send back exactly as received.
  override_reply("setQuote", "jupiter", 200, jupiter_quote_body("", R"(,"unknownKey":{"nested":[1,2.5]})"));
  auto q = jupiter().quote("a", "b", 1, 1);
  ASSERT_TRUE(q);
  // A small transaction built in place; it goes base64-encoded into the fake reply and must come
  // back equal to what was built.
  const VersionedTransaction fake_tx{{Signature{}}, VersionedMessage{0, {1, 0, 0}, {Pubkey{}}, Hash{}, {}, {}}};
  override_reply("setSwap", "jupiter", 200,
                 R"({"swapTransaction":")" + vorn_codec::base64_encode(serialize_versioned_transaction(fake_tx)) + "\"}");
  const Pubkey user = test::random_keypair().pubkey();
  auto tx = jupiter().swap_transaction(*q, user);
  ASSERT_TRUE(tx) << tx.error().to_string();
  EXPECT_EQ(*tx, fake_tx);
  auto seen = requests("jupiter");
  const Value& body = *seen.back().find("body");
  // Comparing compact texts checks that member order and number text both survive the round trip.
  EXPECT_EQ(vorn_json::to_compact(*body.find("quoteResponse")), vorn_json::to_compact(q->raw_quote));
  EXPECT_EQ(body.find("userPublicKey")->as_string(), user.to_base58());
  EXPECT_EQ(seen.back().find("headers")->find("content-type")->as_string(), "application/json");

  // "AAAA" is valid base64 but not a transaction, so it fails at decoding. "***" fails at base64,
  // and a reply without swapTransaction fails at parsing.
  override_reply("setSwap", "jupiter", 200, R"({"swapTransaction":"AAAA"})");
  auto not_tx = jupiter().swap_transaction(*q, user);
  ASSERT_FALSE(not_tx);
  EXPECT_EQ(not_tx.error().kind, SwapError::Kind::DeserializeTransaction);
  EXPECT_TRUE(not_tx.error().text.starts_with("Transaction decode: ")) << not_tx.error().text;
  override_reply("setSwap", "jupiter", 200, R"({"swapTransaction":"***"})");
  EXPECT_EQ(jupiter().swap_transaction(*q, user).error().to_string(),
            "failed to deserialize transaction: Base64 decode: invalid base64 text");
  override_reply("setSwap", "jupiter", 200, R"({"tx":"AAAA"})");
  EXPECT_TRUE(jupiter().swap_transaction(*q, user).error().text.starts_with("Jupiter swap parse failed: missing field"));
}

TEST_F(SwapTest, RaydiumQuoteAndSwapRules) {
  // 2,000 lamports in; Raydium quotes show no platform fee and a fixed route label.
  auto q = raydium().quote(std::string(kWrappedSolMint), kBonk, 2'000, 50);
  ASSERT_TRUE(q) << q.error().to_string();
  EXPECT_EQ(q->platform, "raydium");
  EXPECT_EQ(q->route, "Raydium AMM");
  EXPECT_EQ(q->platform_fee_bps, 0);
  EXPECT_EQ(q->in_amount, 2'000u);
  EXPECT_EQ(q->price_impact_pct, "0.05");
  EXPECT_EQ(q->output_decimals, 5);
  // raw_quote is the client's own record of what it asked for, with 50 bps written as the percent
  // text "0.50", not the aggregator's reply.
  EXPECT_EQ(vorn_json::to_compact(q->raw_quote),
            std::string(R"({"inputMint":"So11111111111111111111111111111111111111112","outputMint":")") + kBonk +
                R"(","amount":"2000","slippage":"0.50"})");
  auto seen = requests("raydium");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].find("query")->find("slippage")->as_string(), "0.50");
  EXPECT_EQ(seen[0].find("headers")->find("authorization"), nullptr);

  // A slippage that is not text falls back to 0.5; the key goes as a bearer token.
  override_reply("setSwap", "raydium", 200, R"({"success":false})");
  // The copy's raw_quote has only a numeric slippage, which falls back to "0.5" in the swap body.
  SwapQuote odd = *q;
  odd.raw_quote = *vorn_json::parse(R"({"slippage":1})");
  // A swap reply of success false without a msg gives "unknown error".
  EXPECT_EQ(raydium("rk").swap_transaction(odd, test::random_keypair().pubkey()).error().text,
            "Raydium swap transaction failed: unknown error");
  seen = requests("raydium");
  const Value& body = *seen.back().find("body");
  // The body still leads with inputMint and carries amount 2000, though the copy's raw_quote has
  // neither, so those come from the quote's other fields.
  EXPECT_EQ(vorn_json::to_compact(body).substr(0, 12), R"({"inputMint")");
  EXPECT_EQ(body.find("slippage")->as_string(), "0.5");
  EXPECT_EQ(body.find("amount")->as_string(), "2000");
  EXPECT_EQ(seen.back().find("headers")->find("authorization")->as_string(), "Bearer rk");

  const std::pair<std::string, SwapError> failures[] = {
      {R"({"success":false,"msg":"ROUTE_NOT_FOUND"})", SwapError::no_route()},
      {R"({"success":true,"data":null})", SwapError::http("Raydium quote response missing data")},
      {R"({"success":true,"data":{"outputAmount":"x","minOutputAmount":"1","priceImpact":"0"}})",
       SwapError::http("Invalid outputAmount in Raydium response")},
      {R"({"success":true,"data":{"outputAmount":"1","minOutputAmount":"","priceImpact":"0"}})",
       SwapError::http("Invalid minOutputAmount in Raydium response")},
  };
  for (const auto& [reply, error] : failures) {
    override_reply("setQuote", "raydium", 200, reply);
    EXPECT_EQ(raydium().quote("a", "b", 1, 0).error(), error) << reply;
  }
  override_reply("setQuote", "raydium", 200, R"({"data":null})");
  // A reply without "success" fails at parsing, before data is looked at.
  EXPECT_TRUE(raydium().quote("a", "b", 1, 0).error().text.starts_with("Raydium quote parse failed: missing field `success`"));
  override_reply("setSwap", "raydium", 200, R"({"success":true,"data":null,"msg":null})");
  // A successful swap reply with null data has its own text.
  EXPECT_EQ(raydium().swap_transaction(*q, Pubkey{}).error().text, "Raydium swap response missing data");
}

TEST_F(SwapTest, DispatcherOrderFallbackAndFailures) {
  // With no preference Raydium is asked first, and because it answers, Jupiter is never called.
  auto plain = dispatcher().quote(std::nullopt, std::string(kWrappedSolMint), kBonk, 5'000, 50);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->platform, "raydium");
  EXPECT_TRUE(requests("jupiter").empty());

  peer().control("clearLog");
  // A preferred platform is asked first, and the other one is not asked when it succeeds.
  auto preferred = dispatcher().quote(SwapPlatform::Jupiter, std::string(kWrappedSolMint), kBonk, 5'000, 50);
  ASSERT_TRUE(preferred);
  EXPECT_EQ(preferred->platform, "jupiter");
  EXPECT_TRUE(requests("raydium").empty());

  override_reply("setQuote", "raydium", 200, R"({"success":false,"msg":"no pool"})");
  // Raydium refusing, even when it is preferred, makes the dispatcher fall back to Jupiter.
  auto fallback = dispatcher().quote(SwapPlatform::Raydium, std::string(kWrappedSolMint), kBonk, 5'000, 50);
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->platform, "jupiter");

  override_reply("setQuote", "jupiter", 503, "{}");
  // The Raydium override from above still applies, and its success false with msg "no pool" also
  // reads as no route. The error lists each platform's failure in the order tried, joined by "; ".
  auto both = dispatcher().quote(std::nullopt, "a", "b", 1, 1);
  ASSERT_FALSE(both);
  EXPECT_EQ(both.error().to_string(),
            "all platforms failed: Raydium: no route found for this token pair; Jupiter: HTTP request failed: "
            "Jupiter quote request failed: HTTP status 503 Service Unavailable");
  // The expected "connection failed" relies on nothing answering on loopback port 1; with Jupiter
  // preferred, its failure comes first in the text.
  SwapDispatcher nowhere(JupiterClient(std::nullopt, {"http://127.0.0.1:1", "http://127.0.0.1:1"}),
                         RaydiumClient(std::nullopt, "http://127.0.0.1:1"));
  EXPECT_TRUE(nowhere.quote(SwapPlatform::Jupiter, "a", "b", 1, 1)
                  .error()
                  .to_string()
                  .starts_with("all platforms failed: Jupiter: HTTP request failed: Jupiter quote request failed: connection failed"));

  peer().control("clearLog");
  // The client is chosen by the quote's platform text. "Jupiter" and "" match neither client, so
  // not_configured names the text, and the empty log shows no request was sent.
  for (const char* platform : {"Jupiter", ""}) {
    SwapQuote q = *plain;
    q.platform = platform;
    EXPECT_EQ(dispatcher().swap_transaction(q, Pubkey{}).error(), SwapError::not_configured(platform));
  }
  EXPECT_TRUE(peer().control("log").find("log")->items().empty());
}

// A pool on the peer, a funded user, and the swap of 0.3 SOL for its token
// that the platform builds for the user.
class SwapLandingTest : public SwapTest, public ::testing::WithParamInterface<SwapPlatform> {
 protected:
  void SetUp() override {
    // SetUp builds the pool, funds the user, quotes through the parameter platform and builds the
    // transaction; any failure stops the test before its body runs.
    SwapTest::SetUp();
    // rateNum 1 over rateDen 1000 gives 1 base unit per 1,000 lamports, so 300,000,000 lamports
    // buy 300,000 units.
    const Value pool = peer().control("swapPool", fields({{"decimals", 6}, {"program", "spl"}, {"liquidity", 1'000'000'000},
                                                          {"rateNum", 1}, {"rateDen", 1000}}));
    mint = pool.find("mint")->as_string();
    ASSERT_TRUE(rpc.request_airdrop(me, 2'000'000'000));
    auto quoted = dispatcher().quote(GetParam(), std::string(kWrappedSolMint), mint, 300'000'000, 50);
    ASSERT_TRUE(quoted) << quoted.error().to_string();
    out_amount = quoted->out_amount;
    auto built = dispatcher().swap_transaction(*quoted, user.pubkey());
    ASSERT_TRUE(built) << built.error().to_string();
    tx = std::move(*built);
  }

  static SolanaRpc quick_rpc() {
    RpcTuning tuning;
    // A 20 ms confirmation poll keeps each confirmation wait against the peer short.
    tuning.confirm_poll = std::chrono::milliseconds(20);
    return SolanaRpc(peer().rpc_url(), "localnet", Commitment::Confirmed, tuning);
  }

  SolanaRpc rpc = quick_rpc();
  Keypair user = test::random_keypair();
  // Members are initialized in declaration order, so `me` must stay declared after `user`, whose
  // key it reads.
  std::string me = user.pubkey().to_base58();
  std::string mint;
  std::uint64_t out_amount = 0;
  VersionedTransaction tx;
};

TEST_P(SwapLandingTest, ReSignedSwapExecutes) {
  // 300,000,000 lamports / 1,000 = 300,000 base units.
  EXPECT_EQ(out_amount, 300'000u);
  ASSERT_EQ(tx.signatures.size(), 2u);  // the pool signed its own slot
  // The call signs the user's slot next to the pool's signature and sends the transaction.
  auto sig = rpc.send_versioned_transaction(std::move(tx), user);
  ASSERT_TRUE(sig) << sig.error().to_string();

  auto holdings = rpc.get_token_accounts(me);
  ASSERT_TRUE(holdings);
  ASSERT_EQ(holdings->size(), 1u);
  EXPECT_EQ((*holdings)[0].mint, mint);
  EXPECT_EQ((*holdings)[0].amount, 300'000u);
  // SOL paid: the amount, two signature fees and the new token account's rent.
  EXPECT_EQ(peer().balance(me), 2'000'000'000u - 300'000'000u - 2 * kTransferFeeLamports - 2'039'280u);
  auto history = rpc.get_signatures_for_address(me, 5);
  ASSERT_TRUE(history);
  // The newest entry comes first, so index 0 is this swap; its amount is the 300,000,000 lamports
  // sent, not the tokens received.
  EXPECT_EQ((*history)[0].signature, *sig);
  EXPECT_EQ((*history)[0].direction, TxDirection::Sent);
  EXPECT_EQ((*history)[0].amount, 300'000'000u);
}

// A swap leaves as a transfer does: preflighted at the commitment its
// blockhash was read at, and, refused by a node because the chain has it
// already, taken as sent and answered by its status.
TEST_P(SwapLandingTest, ASwapIsSentAsATransferIs) {
  struct Case {
    const char* what;
    std::function<std::expected<std::string, WalletError>()> send;
  };
  const Case cases[] = {
      {"transfer", [&] { return rpc.send_lamports(user, test::random_keypair().pubkey().to_base58(), 1'000'000); }},
      {"swap", [&] { return rpc.send_versioned_transaction(tx, user); }},
  };
  std::vector<std::string> configs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    peer().control("clearLog");
    // The peer refuses the next send as a transaction the chain already has; the send must still
    // succeed and return its signature.
    peer().control("alreadyProcessed");
    auto sent = c.send();
    ASSERT_TRUE(sent) << sent.error().to_string();
    // The status query shows the chain knows the returned signature.
    EXPECT_TRUE(peer().control("signatureStatus", fields({{"signature", *sent}})).find("known")->as_bool());
    for (const Value& request : requests("rpc"))
      if (request.find("rpcMethod")->as_string() == "sendTransaction")
        configs.push_back(vorn_json::to_compact(request.find("params")->items()[1]));
  }
  // Both sends use base64 encoding and preflight at "confirmed", the commitment quick_rpc set.
  EXPECT_EQ(configs, (std::vector<std::string>(2, R"({"encoding":"base64","preflightCommitment":"confirmed"})")));
}

INSTANTIATE_TEST_SUITE_P(BothPlatforms, SwapLandingTest, ::testing::Values(SwapPlatform::Jupiter, SwapPlatform::Raydium),
                         [](const auto& info) { return std::string(platform_text(info.param)); });

// What the wallet signs leaves only with a bound it read itself: the newest
// blockhash's last valid block height, read no earlier than the slot at which
// the node held the transaction's own blockhash as a recent one, and read
// again while the node is behind that slot. One whose bound cannot be read is
// not signed; one built on a durable nonce has no such bound: the swap check
// refuses it, naming the nonce it advances (or, without the advance, its
// blockhash), and it is not signed.
TEST_F(SwapTest, ASwapIsSignedOnlyWithABoundTheWalletRead) {
  const std::string mint = peer().control("swapPool", fields({{"decimals", 6}, {"program", "spl"},
                                                              {"liquidity", 1'000'000'000}}))
                               .find("mint")
                               ->as_string();
  SolanaRpc rpc(peer().rpc_url(), "localnet");
  const Keypair user = test::random_keypair();
  ASSERT_TRUE(rpc.request_airdrop(user.pubkey().to_base58(), 2'000'000'000));
  // Each call quotes 0.1 SOL on Raydium and builds a fresh transaction, stopping the test if
  // either step fails.
  const auto built = [&] {
    auto quote = dispatcher().quote(SwapPlatform::Raydium, std::string(kWrappedSolMint), mint, 100'000'000, 50);
    if (!quote) vorn_test::stop_test("quote: " + quote.error().to_string());
    auto tx = dispatcher().swap_transaction(*quote, user.pubkey());
    if (!tx) vorn_test::stop_test("swap transaction: " + tx.error().to_string());
    return std::move(*tx);
  };
  // Collects the params of every getLatestBlockhash request since the last clearLog.
  const auto newest_reads = [&] {
    std::vector<Value> reads;
    for (const Value& e : requests("rpc"))
      if (e.find("rpcMethod")->as_string() == "getLatestBlockhash") reads.push_back(*e.find("params"));
    return reads;
  };
  // A JSON-RPC error reply, code -32016, which the peer serves for a getLatestBlockhash request.
  const Value behind = fields({{"method", "getLatestBlockhash"}, {"status", 200},
                               {"body", *vorn_json::parse(R"({"jsonrpc":"2.0","id":1,"error":{"code":-32016,)"
                                                          R"("message":"Minimum context slot has not been reached"}})")}});
  // A bare 503 for the same method.
  const Value unavailable = fields({{"method", "getLatestBlockhash"}, {"status", 503}});
  const std::string unbounded = "Not signed: the transaction cannot be bounded in time: ";
  struct Case {
    const char* what;
    std::vector<Value> faults;
    std::string error;  // empty when signed
    std::size_t reads;
  };
  // One read at the slot. One lagging answer means a second read. Three lagging answers make it
  // give up after the third read. A 503 is not retried, so there is one read.
  const Case cases[] = {
      {"a node at the slot", {}, "", 1},
      {"a node behind it once", {behind}, "", 2},
      {"a node that stays behind", {behind, behind, behind},
       unbounded + "cannot read the newest blockhash: RPC response error -32016: Minimum context slot has not been "
                   "reached",
       3},
      {"a node that cannot say", {unavailable},
       unbounded + "cannot read the newest blockhash: HTTP status 503 Service Unavailable", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VersionedTransaction tx = built();
    // This bound is read before any faults are set; a successful sign must carry exactly this last
    // valid height and context slot.
    const auto latest = rpc.latest_blockhash();
    ASSERT_TRUE(latest && latest->last_valid_block_height && latest->context_slot);
    peer().control("clearLog");
    // Faults are set after clearLog and after the read above, so only sign_versioned's reads meet
    // them, one fault per request as the read counts show.
    peer().control("faults", fields({{"route", "rpc"}, {"faults", Value::array(c.faults)}}));
    auto signed_send = rpc.sign_versioned(std::move(tx), user);
    const std::vector<Value> reads = newest_reads();
    EXPECT_EQ(reads.size(), c.reads);
    if (!c.error.empty()) {
      ASSERT_FALSE(signed_send);
      EXPECT_EQ(signed_send.error().text, c.error);
      // A failed bound read means nothing was sent, so the caller may retry without a duplicate on
      // chain.
      EXPECT_EQ(signed_send.error().delivery, WalletError::Delivery::NotSent);
      continue;
    }
    ASSERT_TRUE(signed_send) << signed_send.error().to_string();
    EXPECT_EQ(signed_send->last_valid_block_height, latest->last_valid_block_height);
    EXPECT_EQ(signed_send->read_at_slot, latest->context_slot);
    for (const Value& params : reads) {
      // Every read, including the retried ones, asked for minContextSlot equal to the slot read
      // above.
      const Value* min_slot = params.items()[0].find("minContextSlot");
      ASSERT_NE(min_slot, nullptr);
      EXPECT_EQ(min_slot->as_uint(), *latest->context_slot);
    }
  }

  // The peer builds the next swap on a durable nonce and returns that nonce account.
  const std::string nonce = peer().control("swapCraft", fields({{"nonce", "durable"}})).find("nonce")->as_string();
  VersionedTransaction on_nonce = built();
  const std::string not_recent = "its blockhash " + on_nonce.message.recent_blockhash.to_base58() +
                                 " is not one of the chain's recent blockhashes (a durable nonce's value, or one that "
                                 "expired)";
  peer().control("clearLog");
  // Signing is refused before any newest-blockhash read, since the transaction's own blockhash is
  // not a recent one.
  auto refused = rpc.sign_versioned(on_nonce, user);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, unbounded + not_recent);
  EXPECT_TRUE(newest_reads().empty());

  // An allowance that fits this swap, so the refusal comes only from the missing time bound.
  const SwapAllowance allowed{user.pubkey(), std::string(kWrappedSolMint), 100'000'000, mint, 0, "anything"};
  auto checked = check_swap_transaction(rpc, on_nonce, allowed);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().text,
            "the swap's transaction is not bounded in time: it advances the durable nonce account " + nonce);
  // With the first instruction, the nonce advance, removed, the check names the blockhash instead.
  on_nonce.message.instructions.erase(on_nonce.message.instructions.begin());
  checked = check_swap_transaction(rpc, on_nonce, allowed);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().text, "the swap's transaction is not bounded in time: " + not_recent);
}

// A bound is read at the slot asked or later: a node that ignores the slot (a
// cache, a backend behind) and answers from before it gives a bound that may
// end before the transaction can land, which would later call a swap that
// still lands "not landed". Such an answer is a lagging one, asked again a
// slot later, as a node that refuses the slot is: a backend a reading or two
// behind catches up, and the swap is signed on the bound read at the slot.
TEST_F(SwapTest, ABoundFromBeforeTheSlotAskedIsALaggingAnswer) {
  const std::string mint = peer().control("swapPool", fields({{"decimals", 6}, {"program", "spl"},
                                                              {"liquidity", 1'000'000'000}}))
                               .find("mint")
                               ->as_string();
  std::vector<long> pauses;
  RpcTuning tuning;
  // Records every pause the RPC takes between readings while still sleeping for real.
  tuning.sleep = [&pauses](std::chrono::milliseconds d) {
    pauses.push_back(d.count());
    std::this_thread::sleep_for(d);
  };
  SolanaRpc rpc(peer().rpc_url(), "localnet", Commitment::Confirmed, tuning);
  const Keypair user = test::random_keypair();
  ASSERT_TRUE(rpc.request_airdrop(user.pubkey().to_base58(), 2'000'000'000));
  struct Case {
    const char* what;
    bool stale;         // answers from before the slot, else refuses it
    long behind_for_ms;  // from the first reading
    bool signed_at_slot;
  };
  // A 600 ms lag ends after one or two 400 ms pauses, while 60 s outlasts every retry.
  const Case cases[] = {
      {"answers from before the slot, two readings", true, 600, true},
      {"refuses the slot, two readings", false, 600, true},
      {"answers from before the slot throughout", true, 60'000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto quote = dispatcher().quote(SwapPlatform::Raydium, std::string(kWrappedSolMint), mint, 100'000'000, 50);
    ASSERT_TRUE(quote) << quote.error().to_string();
    auto tx = dispatcher().swap_transaction(*quote, user.pubkey());
    ASSERT_TRUE(tx) << tx.error().to_string();
    const auto latest = rpc.latest_blockhash();
    ASSERT_TRUE(latest && latest->last_valid_block_height && latest->context_slot);
    pauses.clear();
    // The peer's getLatestBlockhash lags for forMs from the first reading; stale picks answering
    // from before the slot over refusing it.
    peer().control("lagBlockhashes", fields({{"forMs", c.behind_for_ms}, {"stale", c.stale}}));
    auto signed_send = rpc.sign_versioned(std::move(*tx), user);
    // Cleared right away so the lag does not reach the next case's quote or bound read.
    peer().control("clearFaults");
    // A slot between readings; how many the backend needed depends on when it caught up.
    EXPECT_FALSE(pauses.empty());
    EXPECT_LE(pauses.size(), 2u);
    // Every pause is 400 ms, the one slot waited between readings.
    for (long pause : pauses) EXPECT_EQ(pause, 400);
    if (!c.signed_at_slot) {
      // Giving up takes two pauses, which means three readings.
      EXPECT_EQ(pauses.size(), 2u);
      ASSERT_FALSE(signed_send);
      // The stale answer's slot is one before the slot that was asked for.
      EXPECT_EQ(signed_send.error().text,
                "Not signed: the transaction cannot be bounded in time: cannot read the newest blockhash: a lagging "
                "answer: the node read it at slot " +
                    std::to_string(*latest->context_slot - 1) + ", before the slot " +
                    std::to_string(*latest->context_slot) + " asked");
      continue;
    }
    ASSERT_TRUE(signed_send) << signed_send.error().to_string();
    EXPECT_EQ(signed_send->last_valid_block_height, latest->last_valid_block_height);
    EXPECT_EQ(signed_send->read_at_slot, latest->context_slot);
  }
}

// The fee a swap's transaction may cost on top of its amount: per signature,
// plus the priority fee its compute-budget instructions set (rounded up).
TEST(SwapFee, SignaturesAndPriorityFee) {
  const Pubkey budget = pubkey_from_constant("ComputeBudget111111111111111111111111111111");
  const Pubkey other = pubkey_from_constant("11111111111111111111111111111111");
  // Key 0 is `other` and key 1 the compute-budget program; budget_data becomes instructions to key
  // 1, followed by `others` empty instructions to key 0.
  auto message = [&](std::uint8_t signatures, std::vector<ByteVec> budget_data, int others) {
    VersionedMessage m;
    m.header.num_required_signatures = signatures;
    m.static_account_keys = {other, budget};
    for (auto& d : budget_data) m.instructions.push_back(CompiledInstruction{1, {}, std::move(d)});
    for (int i = 0; i < others; ++i) m.instructions.push_back(CompiledInstruction{0, {}, {}});
    return m;
  };
  const ByteVec limit_300k{2, 0xe0, 0x93, 0x04, 0x00};                // 300,000 units
  const ByteVec price_2000{3, 0xd0, 0x07, 0, 0, 0, 0, 0, 0};          // 2,000 micro-lamports
  const ByteVec price_1{3, 1, 0, 0, 0, 0, 0, 0, 0};
  struct Case {
    const char* what;
    VersionedMessage m;
    std::uint64_t fee;
  } cases[] = {
      {"two signatures, no priority", message(2, {}, 3), 10'000},
      {"limit and price", message(1, {limit_300k, price_2000}, 2), 5'600},
      {"price over the default limit, rounded up", message(1, {price_1}, 3), 5'001},
  };
  for (const auto& c : cases) EXPECT_EQ(message_fee_lamports(c.m), c.fee) << c.what;

  // Without a limit the runtime reserves 3,000 units for each instruction of a
  // built-in program (the system transfer, the price itself) and 200,000 for
  // any other (the token and associated account programs): 406,000 units.
  VersionedMessage swap = message(1, {}, 1);
  swap.static_account_keys.push_back(pubkey_from_constant("TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA"));
  swap.static_account_keys.push_back(pubkey_from_constant("ATokenGPvbd2Eq4XNZVVaPZtgkAsfNMn8jNv7Fi4BRU8"));
  // The instructions are the empty one to key 0, this price, one to key 3 and one to key 2, so
  // four are counted.
  swap.instructions.push_back(CompiledInstruction{1, {}, {3, 0xa0, 0x86, 0x01, 0, 0, 0, 0, 0}});  // 100,000 micro-lamports
  swap.instructions.push_back(CompiledInstruction{3, {}, {}});
  swap.instructions.push_back(CompiledInstruction{2, {}, {}});
  // 406,000 units × 100,000 micro-lamports = 40,600 lamports; this function counts only the
  // priority part, with no signature fee.
  EXPECT_EQ(message_priority_fee_lamports(swap), 40'600u);
}

}  // namespace
}  // namespace vorn_wallet::swap
