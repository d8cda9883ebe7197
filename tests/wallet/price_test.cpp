// The SOL price against the fake price service.
#include <gtest/gtest.h>

#include "rpc_peer.hpp"
#include "wallet/price.hpp"

namespace vorn_wallet {
namespace {

using test::fields;
using test::RpcPeer;
using vorn_json::Value;

// Every test shares one fake price service. SetUp clears injected faults, and TearDown restores
// the reply {"solana":{"usd":142.37}}, so the next test starts from that known price.
class PriceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(peer().ok());
    peer().control("clearFaults");
  }
  void TearDown() override { set_reply(200, *vorn_json::parse(R"({"solana":{"usd":142.37}})")); }
  static RpcPeer& peer() { return RpcPeer::shared(); }
  // As the logged path shows, the client adds /api/v3/simple/price to this base.
  std::string base() { return peer().base() + "/price"; }
  // The peer keeps answering price requests with this status and JSON body until it is told
  // otherwise.
  void set_reply(int status, Value body) { peer().control("setPrice", fields({{"status", status}, {"body", std::move(body)}})); }
};

TEST_F(PriceTest, ReadsTheUsdPrice) {
  // The log is cleared so that item 0 is the request made by this fetch.
  peer().control("clearLog");
  EXPECT_DOUBLE_EQ(fetch_sol_usd_price(base()).value(), 142.37);
  const Value log = peer().control("log");
  const Value& request = log.find("log")->items().at(0);
  EXPECT_EQ(request.find("path")->as_string(), "/price/api/v3/simple/price");
  EXPECT_EQ(request.find("query")->find("ids")->as_string(), "solana");
  EXPECT_EQ(request.find("query")->find("vs_currencies")->as_string(), "usd");
  EXPECT_EQ(request.find("headers")->find("accept")->as_string(), "application/json");

  // Extra fields in the reply are ignored, and the integer 150 reads as 150.0.
  set_reply(200, *vorn_json::parse(R"({"solana":{"usd":150,"usd_24h_change":1.5},"other":1})"));
  EXPECT_DOUBLE_EQ(fetch_sol_usd_price(base()).value(), 150.0);
}

TEST_F(PriceTest, FailuresNameTheirStage) {
  struct Case {
    int status;
    const char* body;
    const char* prefix;
  };
  // Each expected text is "RPC error: " followed by the stage that failed: the price entry is
  // missing, the entry does not parse (a missing or mistyped `usd`, or a top-level array), or the
  // HTTP status.
  const Case cases[] = {
      {200, "{}", "RPC error: No SOL price in response"},
      {200, R"({"solana":null})", "RPC error: No SOL price in response"},
      {200, R"({"solana":{}})", "RPC error: Price parse failed: missing field `usd`"},
      {200, R"({"solana":{"usd":"1"}})", "RPC error: Price parse failed: invalid type"},
      {200, "[1]", "RPC error: Price parse failed: "},
      {429, R"({"status":{"error_code":429}})", "RPC error: Price fetch failed: HTTP status 429 Too Many Requests"},
  };
  for (const auto& c : cases) {
    set_reply(c.status, *vorn_json::parse(c.body));
    auto price = fetch_sol_usd_price(base());
    ASSERT_FALSE(price) << c.body;
    EXPECT_TRUE(price.error().to_string().starts_with(c.prefix)) << price.error().to_string();
  }
  // Here `text` is checked, not to_string(), so the expected prefix has no "RPC error: ".
  auto refused = fetch_sol_usd_price("http://127.0.0.1:1");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().text.starts_with("Price fetch failed: connection failed")) << refused.error().text;
}

TEST_F(PriceTest, RepliesOverTheCapAreRefused) {
  // A JSON string 10 characters over kMaxReplyBytes makes the body longer than the cap, and the
  // message states the cap as 10485760.
  set_reply(200, Value(std::string(kMaxReplyBytes + 10, 'x')));
  auto price = fetch_sol_usd_price(base());
  ASSERT_FALSE(price);
  EXPECT_TRUE(price.error().text.starts_with("Price parse failed: reply body is longer than 10485760 bytes"))
      << price.error().text;
}

}  // namespace
}  // namespace vorn_wallet
