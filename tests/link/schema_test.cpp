// The input schemas and the tool catalogue that an agent discovers.
#include <gtest/gtest.h>

#include <thread>

#include "json/write.hpp"
#include "link/server_info.hpp"
#include "link/tool_schema.hpp"
#include "link/tools.hpp"

namespace {

using namespace vorn_link;

// The expected strings list object keys alphabetically, so these checks depend on to_compact
// writing members in a stable sorted order.
std::string text(const std::shared_ptr<const vorn_json::Value>& v) { return vorn_json::to_compact(*v); }

TEST(InputSchemas, SmallRecords) {
  // A record with no fields gets neither properties nor required. An optional field becomes a
  // ["string","null"] type and stays out of required. In WalletSendInput, required follows the
  // field order (wallet, recipient, amount), while properties are sorted.
  EXPECT_EQ(
      text(tool_input_schema<WcSessionsInput>()),
      R"j({"$schema":"https://json-schema.org/draft/2020-12/schema","title":"WcSessionsInput","type":"object"})j");
  EXPECT_EQ(text(tool_input_schema<WalletListInput>()),
            R"j({"$schema":"https://json-schema.org/draft/2020-12/schema","properties":{"slk":{"description":)j"
            R"j("Optional SLK token for autonomous execution (filters to SLK-permitted wallets)",)j"
            R"j("type":["string","null"]}},"title":"WalletListInput","type":"object"})j");
  EXPECT_EQ(text(tool_input_schema<WalletSendInput>()),
            R"j({"$schema":"https://json-schema.org/draft/2020-12/schema","properties":{"amount":{"description":)j"
            R"j("Amount to send (e.g., \"1.5\")","type":"string"},"recipient":{"description":"Recipient address",)j"
            R"j("type":"string"},"slk":{"description":"Optional SLK token for autonomous execution (bypasses TUI )j"
            R"j(approval)","type":["string","null"]},"wallet":{"description":"Wallet identifier - use short )j"
            R"j(ID (4 chars from wallet_list) or wallet name","type":"string"}},"required":["wallet","recipient",)j"
            R"j("amount"],"title":"WalletSendInput","type":"object"})j");
}

TEST(InputSchemas, TransactionsWithNestedFilter) {
  // The optional nested filter is placed once under $defs and referenced through anyOf with null.
  // Integer fields carry a format. Unsigned ones (uint32) also carry minimum 0; int64 gets no
  // bound.
  const std::string expected =
      R"j({"$defs":{"TxFilterInput":{"properties":{)j"
      R"j("after":{"description":"Unix timestamp lower bound (seconds)","format":"int64","type":["integer","null"]},)j"
      R"j("before":{"description":"Unix timestamp upper bound (seconds)","format":"int64","type":["integer","null"]},)j"
      R"j("counterparty":{"description":"Filter by counterparty address","type":["string","null"]},)j"
      R"j("direction":{"description":"Filter by direction: \"sent\" or \"received\"","type":["string","null"]},)j"
      R"j("limit":{"description":"Max results (default 20, max 100)","format":"uint32","minimum":0,"type":["integer","null"]},)j"
      R"j("max_amount":{"description":"Maximum amount","type":["string","null"]},)j"
      R"j("min_amount":{"description":"Minimum amount (e.g. \"0.5\")","type":["string","null"]},)j"
      R"j("offset":{"description":"Pagination offset","format":"uint32","minimum":0,"type":["integer","null"]},)j"
      R"j("token_mint":{"description":"Filter by token mint address","type":["string","null"]}},"type":"object"}},)j"
      R"j("$schema":"https://json-schema.org/draft/2020-12/schema",)j"
      R"j("properties":{"filter":{"anyOf":[{"$ref":"#/$defs/TxFilterInput"},{"type":"null"}],)j"
      R"j("description":"Optional transaction filter"},)j"
      R"j("slk":{"description":"Optional SLK token for autonomous execution","type":["string","null"]},)j"
      R"j("wallet":{"description":"Wallet identifier - use short ID (4 chars) or wallet name from wallet_list","type":"string"}},)j"
      R"j("required":["wallet"],"title":"WalletTransactionsInput","type":"object"})j";
  EXPECT_EQ(text(tool_input_schema<WalletTransactionsInput>()), expected);
}

TEST(InputSchemas, RequestSlk) {
  const auto schema = tool_input_schema<RequestSlkInput>();
  const std::string s = text(schema);
  // Only the three fields without a default or an optional type are required; the rest of the 16
  // properties are optional.
  EXPECT_EQ(vorn_json::to_compact(*schema->find("required")), R"j(["name","wallet_names","duration_secs"])j");
  const auto* props = schema->find("properties");
  ASSERT_NE(props, nullptr);
  EXPECT_EQ(props->members().size(), 16u);
  // uint64 gets minimum 0 but no maximum; uint16 below also gets maximum 65535.
  EXPECT_EQ(
      vorn_json::to_compact(*props->find("duration_secs")),
      R"j({"description":"Duration in seconds (e.g., 3600 for 1 hour)","format":"uint64","minimum":0,"type":"integer"})j");
  EXPECT_EQ(
      vorn_json::to_compact(*props->find("max_slippage_bps")),
      R"j({"description":"Max slippage tolerance for swaps in basis points (e.g., 50 = 0.5%)","format":"uint16",)j"
      R"j("maximum":65535,"minimum":0,"type":["integer","null"]})j");
  // A map field becomes an object whose values refer to the nested type in $defs. Fields with
  // defaults (an empty map {}, false, an empty array []) carry "default" and are left out of
  // required.
  EXPECT_EQ(vorn_json::to_compact(*props->find("token_constraints")),
            R"j({"additionalProperties":{"$ref":"#/$defs/TokenConstraintInput"},"default":{},)j"
            R"j("description":"Per-token constraints (keyed by mint address)","type":"object"})j");
  EXPECT_EQ(vorn_json::to_compact(*props->find("can_swap")),
            R"j({"default":false,"description":"Permission: Can swap tokens via DEX","type":"boolean"})j");
  EXPECT_EQ(
      vorn_json::to_compact(*props->find("whitelist")),
      R"j({"default":[],"description":"Whitelist of allowed recipient addresses for SOL","items":{"type":"string"},"type":"array"})j");
  EXPECT_EQ(
      vorn_json::to_compact(*schema->find("$defs")),
      R"j({"TokenConstraintInput":{"description":"Token constraint input for MCP SLK requests.","properties":)j"
      R"j({"max_amount_per_tx":{"type":["string","null"]},"recipient_whitelist":{"default":[],"items":)j"
      R"j({"type":"string"},"type":"array"},"total_budget":{"type":["string","null"]}},"type":"object"}})j");
  // Optional fields get no "default" key at all, so nowhere in the schema does "default":null
  // appear.
  EXPECT_EQ(s.find("\"default\":null"), std::string::npos);
}

// Schemas are cached per thread. A second call on one thread returns the same object; another
// thread builds its own object, which is equal in value.
TEST(InputSchemas, SharedPerThreadEqualAcrossThreads) {
  auto a = tool_input_schema<RequestSlkInput>();
  EXPECT_EQ(a.get(), tool_input_schema<RequestSlkInput>().get());
  std::shared_ptr<const vorn_json::Value> other;
  std::thread([&] { other = tool_input_schema<RequestSlkInput>(); }).join();
  EXPECT_NE(a.get(), other.get());
  EXPECT_EQ(*a, *other);
}

TEST(ToolCatalogue, SeventeenToolsInNameOrder) {
  VornTools tools;
  std::vector<std::string> names;
  // list_tools is expected to give the tools sorted by name, each with a non-empty description and
  // a schema.
  for (const auto& t : tools.list_tools()) {
    names.push_back(t.name);
    EXPECT_FALSE(t.description.empty());
    ASSERT_TRUE(t.input_schema);
  }
  const std::vector<std::string> expected = {
      "address_book_add",  "address_book_list",  "get_slk_info",    "request_slk",       "slk_revoke",
      "wallet_balance",    "wallet_connect",     "wallet_details",  "wallet_disconnect", "wallet_list",
      "wallet_receive",    "wallet_send",        "wallet_sessions", "wallet_swap",       "wallet_token_list",
      "wallet_token_send", "wallet_transactions"};
  EXPECT_EQ(names, expected);
  EXPECT_TRUE(tools.get_tool("wallet_list"));
  // Lookup is an exact, case-sensitive match on the name.
  EXPECT_FALSE(tools.get_tool("Wallet_list"));
  // Each tool's schema title is the name of its input type.
  EXPECT_EQ(tools.get_tool("wallet_swap")->input_schema->find("title")->as_string(), "WalletSwapInput");
  EXPECT_EQ(tools.get_tool("slk_revoke")->description,
            "Revoke an active SLK by its token. Always allowed without TUI approval (permission-reducing operation).");
}

TEST(ServerIdentity, Instructions) {
  // The instruction text's length is pinned at 1382 characters, so any edit to kInstructions must
  // update this count.
  EXPECT_EQ(kInstructions.size(), 1382u);
  EXPECT_TRUE(kInstructions.starts_with("VORN: Human-in-the-loop authorization"));
  EXPECT_TRUE(kInstructions.ends_with("within the SLK's scope."));
}

}  // namespace
