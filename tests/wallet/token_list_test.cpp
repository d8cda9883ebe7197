// Token lookup, suggestions and the verified list cache.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "../support/wait_until.hpp"
#include "rpc_peer.hpp"
#include "wallet/token_list.hpp"

namespace vorn_wallet::swap {
namespace {

using test::fields;
using test::RpcPeer;
using vorn_json::Value;

constexpr const char* kBonkMint = "DezXAZ8z7PnrnRJjz3wXBoRgixCa6xjnB7YaB1pPB263";
constexpr const char* kUsdcMint = "EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v";
constexpr const char* kUsdt = "Es9vMFrzaCERmJfrF4H2FYD4KCoNkY11McCe8BenwNYB";
constexpr const char* kMsol = "mSoLzYCxHdYgdzU16g5QSh3i5K3z3KZK7ytfqcJm7So";
constexpr const char* kStsol = "7dHbWXmci3dT8UFYWYZweBLXgycu7Y3iL6trKn1Y7ARj";

// Fixture for the lookups that can reach the network: the verified-list cache lives outside any
// test object, so it is cleared before and after each test, and the shared peer's token route is
// set back to a plain 200 answer so one test's setting cannot leak into the next.
class TokenListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(peer().ok());
    // Drops faults still queued by an earlier test, such as the one-shot 503 and delay the
    // prefetch test installs.
    peer().control("clearFaults");
    peer().control("setTokenList", fields({{"status", 200}}));
    reset_jupiter_token_cache_for_testing();
  }
  void TearDown() override {
    peer().control("setTokenList", fields({{"status", 200}}));
    reset_jupiter_token_cache_for_testing();
  }
  static RpcPeer& peer() { return RpcPeer::shared(); }
  std::string list_base() { return peer().base() + "/tokens"; }
  // Nothing is expected to listen on port 1 of the loopback address, so any fetch against this
  // base fails to connect; a lookup that still succeeds here was answered without the network.
  std::string dead_base() { return "http://127.0.0.1:1"; }
  // Counts logged requests on the "tokens" route, adding each comparison's bool as 0 or 1; the log
  // keeps earlier requests until cleared, so callers send clearLog first to count only their own.
  std::size_t list_requests() {
    const Value log = peer().control("log");
    std::size_t n = 0;
    for (const auto& e : log.find("log")->items()) n += e.find("route")->as_string() == "tokens";
    return n;
  }
};

// Symbols match regardless of case against the fixed table, and a 44-character string of Base58
// characters has mint shape, so it comes back unchanged; the null cache afterwards shows none of
// these lookups started a fetch.
TEST_F(TokenListTest, ResolvesFromTheFixedSourcesWithoutTheNetwork) {
  EXPECT_EQ(resolve_token("SoL", dead_base()).value(), kWrappedSolMint);
  EXPECT_EQ(resolve_token("wsol", dead_base()).value(), kWrappedSolMint);
  EXPECT_EQ(resolve_token("usdc", dead_base()).value(), kUsdcMint);
  EXPECT_EQ(resolve_token("BONK", dead_base()).value(), kBonkMint);
  const std::string made_up(44, 'z');
  EXPECT_EQ(resolve_token(made_up, dead_base()).value(), made_up);
  EXPECT_EQ(cached_jupiter_tokens(), nullptr);
}

TEST_F(TokenListTest, FallsBackOnTheVerifiedListOnce) {
  // Unreachable list: the fetch failure is passed on and nothing is cached.
  auto down = resolve_token("POPCAT", dead_base());
  ASSERT_FALSE(down);
  EXPECT_TRUE(down.error().to_string().starts_with("HTTP request failed: Jupiter token list fetch failed: connection failed"))
      << down.error().to_string();
  // Forty-four characters, but '0' puts the string outside mint shape, so it goes to the list
  // fetch like any unknown symbol and fails with the HTTP kind.
  auto mint_with_zero = resolve_token(std::string(43, 'z') + "0", dead_base());  // not base58: a symbol
  ASSERT_FALSE(mint_with_zero);
  EXPECT_EQ(mint_with_zero.error().kind, SwapError::Kind::HttpRequest);

  peer().control("clearLog");
  EXPECT_EQ(resolve_token("popcat", list_base()).value(), "7GCihgDB8fe6KNjn2MYtkzZcRjQy3t9GHdC8uHYmW2hr");
  EXPECT_EQ(resolve_token("JITOSOL", list_base()).value(), "J1toso1uCk3RLmjorhTtrVwY9HJ7X8V9yYac6Y7kGCPn");
  EXPECT_EQ(resolve_token("solana", list_base()).error().to_string(), "unknown symbol or mint: solana");
  // One request in all: the first lookup fetches and fills the cache, and the later ones, the miss
  // on "solana" included, answer from it without fetching again.
  EXPECT_EQ(list_requests(), 1u);
  const auto cache = cached_jupiter_tokens();
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->at("BONK"), kBonkMint);  // the list's "Bonk", upper-cased
}

TEST_F(TokenListTest, BadListsLeaveTheCacheEmpty) {
  peer().control("setTokenList", fields({{"status", 503}, {"body", Value::object()}}));
  auto status = get_or_fetch_jupiter_tokens(list_base());
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().to_string(),
            "HTTP request failed: Jupiter token list fetch failed: HTTP status 503 Service Unavailable");

  // Each body can be sent but must be refused: a missing symbol, a non-string symbol, a repeated
  // symbol key, and an object where a list is expected.
  for (const char* body : {R"([{"address":"A"}])", R"([{"address":"A","symbol":5}])",
                           R"([{"address":"A","symbol":"X","symbol":"Y"}])", R"({"tokens":[]})"}) {
    // A text body is sent as it stands, repeated keys included.
    peer().control("setTokenList", fields({{"status", 200}, {"body", Value(std::string(body))}}));
    auto bad = get_or_fetch_jupiter_tokens(list_base());
    ASSERT_FALSE(bad) << body;
    // Checks the error's text field rather than to_string(), so only the message is pinned,
    // whatever kind wraps it.
    EXPECT_TRUE(bad.error().text.starts_with("Jupiter token list parse failed: ")) << bad.error().text;
    EXPECT_EQ(cached_jupiter_tokens(), nullptr);
  }
}

TEST_F(TokenListTest, PrefetchFillsTheCacheInTheBackgroundOnce) {
  constexpr const char* kPopcat = "7GCihgDB8fe6KNjn2MYtkzZcRjQy3t9GHdC8uHYmW2hr";
  // Waits until the peer has logged at least n list requests since the last clearLog.
  auto tokens_requested = [&](std::size_t n) { return vorn_test::wait_until([&] { return list_requests() >= n; }); };
  // A failed fetch is dropped: nothing is cached and the next lookup asks again.
  peer().control("faults", fields({{"route", "tokens"}, {"faults", Value::array({fields({{"status", 503}})})}}));
  peer().control("clearLog");
  prefetch_jupiter_tokens(list_base());
  // The failed fetch is observed through the peer's log, since the prefetch call returns nothing
  // to wait on.
  ASSERT_TRUE(tokens_requested(1));
  EXPECT_EQ(cached_jupiter_tokens(), nullptr);

  // The caller does not wait for the fetch: the list answers two seconds late.
  peer().control("faults", fields({{"route", "tokens"}, {"faults", Value::array({fields({{"delayMs", 2000}})})}}));
  peer().control("clearLog");
  prefetch_jupiter_tokens(list_base());
  EXPECT_EQ(cached_jupiter_tokens(), nullptr);
  ASSERT_TRUE(vorn_test::wait_until([] { return cached_jupiter_tokens() != nullptr; }));
  // Lookups answer from the cache: the unreachable list is never asked.
  EXPECT_EQ(resolve_token("popcat", dead_base()).value(), kPopcat);
  EXPECT_EQ(resolve_token("nothing-listed", dead_base()).error().to_string(), "unknown symbol or mint: nothing-listed");

  // With the cache filled a prefetch fetches nothing.
  prefetch_jupiter_tokens(list_base());
  // Gives a wrongly started fetch time to reach the log; the single counted request is the delayed
  // one made since the clearLog above.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(list_requests(), 1u);
}

TEST_F(TokenListTest, SearchRanksPrefixesAndShortSymbolsFirst) {
  auto symbols = [](const std::vector<TokenSearchResult>& r) {
    std::vector<std::string> out;
    for (const auto& t : r) out.push_back(t.symbol);
    return out;
  };
  // An empty query returns nothing rather than every token.
  EXPECT_TRUE(search_tokens("", 8).empty());
  EXPECT_EQ(search_tokens("usd", 8), (std::vector<TokenSearchResult>{{kUsdcMint, "USDC", "USD Coin", true},
                                                                    {kUsdt, "USDT", "Tether USD", true}}));
  // The limit is reached inside the table: collection order, no ranking.
  EXPECT_EQ(symbols(search_tokens("sol", 2)), (std::vector<std::string>{"SOL", "mSOL"}));
  EXPECT_EQ(symbols(search_tokens("s", 1)), (std::vector<std::string>{"SOL", "USDC"}));
  EXPECT_EQ(search_tokens("sol", 8).front(), (TokenSearchResult{std::string(kWrappedSolMint), "SOL", "Solana", true}));
  // With room under the limit the matches are ranked: SOL, the match at the start, first, then
  // mSOL and stSOL by length.
  EXPECT_EQ(symbols(search_tokens("sol", 8)), (std::vector<std::string>{"SOL", "mSOL", "stSOL"}));

  // With the verified list cached its symbols join in, prefixes first, shorter first.
  ASSERT_TRUE(get_or_fetch_jupiter_tokens(list_base()));
  // After SOL the rest go by length, 4, 4, 5 and 7 letters; the two four-letter matches come out
  // mSOL, from the fixed table, then BSOL.
  EXPECT_EQ(symbols(search_tokens("sol", 8)), (std::vector<std::string>{"SOL", "mSOL", "BSOL", "stSOL", "JITOSOL"}));
  // Entries taken from the list carry an empty name.
  EXPECT_EQ(search_tokens("popc", 8), (std::vector<TokenSearchResult>{{"7GCihgDB8fe6KNjn2MYtkzZcRjQy3t9GHdC8uHYmW2hr", "POPCAT", "", true}}));
  EXPECT_EQ(symbols(search_tokens("jup", 8)), (std::vector<std::string>{"JUP"}));
  (void)kMsol;
  (void)kStsol;
}

TEST(TokenLookup, MintShapesAndDecimals) {
  // Mint shape means 32 to 44 characters, all in the Base58 alphabet, which leaves out 'l'.
  EXPECT_FALSE(is_mint_address(std::string(31, '1')));
  EXPECT_TRUE(is_mint_address(std::string(32, '1')));
  EXPECT_TRUE(is_mint_address(std::string(44, 'z')));
  EXPECT_FALSE(is_mint_address(std::string(45, 'z')));
  EXPECT_FALSE(is_mint_address(std::string(43, 'z') + "l"));
  EXPECT_EQ(decimals_for_mint(kBonkMint), 5);
  EXPECT_EQ(decimals_for_mint("7vfCXTUXx5WJV5JADk17DUJ4ksgau7utNKj4b963voxs"), 8);
  EXPECT_EQ(decimals_for_mint(kUsdcMint), 6);
  // decimals_for_mint falls back to 9 for anything it does not list, text that is no mint
  // included; kMsol gets 9 the same way, as the nullopt from listed_mint_decimals below shows.
  EXPECT_EQ(decimals_for_mint("USDC"), 9);
  EXPECT_EQ(decimals_for_mint(kMsol), 9);
  // Unlisted: no guess where one is asked for.
  EXPECT_EQ(listed_mint_decimals(kUsdcMint), 6);
  EXPECT_EQ(listed_mint_decimals(kMsol), std::nullopt);
  EXPECT_EQ(listed_mint_decimals("USDC"), std::nullopt);
}

}  // namespace
}  // namespace vorn_wallet::swap
