/*
 * Tests how McpRequest, a variant over 17 request kinds, is written to JSON and read back. Each
 * golden request is written with to_json and must match its text exactly, then it is read back
 * both from raw text and from an already parsed value, and each result must equal the original.
 * Other tests cover what reading accepts loosely (missing fields filled with defaults, unknown
 * keys ignored, a positional array form, integer kind indices from a value) and the exact wording
 * of each rejection. The last test checks that debug_text hides key tokens.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/parse.hpp"
#include "proto/mcp_request.hpp"

namespace {

using Req = zere_zover::McpRequest;
using vorn_json::In;
using vorn_json::Source;

// The JSON string is compared byte for byte, so it fixes the key order: "type" first, then the
// fields in the order the request declares them.
struct RequestGolden {
  Req request;
  std::string json;
};

// Only the fields with no default are set. The golden shows every other field is still written out
// as false, [], null or {}.
Req::RequestSlk minimal_slk_request() {
  Req::RequestSlk r;
  r.request_id = "r3";
  r.name = "k";
  r.duration_secs = 3600;
  return r;
}

// This request uses the extreme values: duration_secs is the u64 maximum, and 65535 is the highest
// max_slippage_bps accepted, since 65536 is rejected in Failures.
Req::RequestSlk full_slk_request() {
  Req::RequestSlk r;
  r.request_id = "r4";
  r.name = "bot";
  r.wallet_names = {"main", "1b4e"};
  r.can_balance = true;
  r.can_send = true;
  r.max_amount_per_tx = "0.5";
  r.whitelist = {"addr1"};
  r.duration_secs = 18446744073709551615ull;
  r.can_send_tokens = true;
  r.allowed_tokens = {"mA"};
  r.denied_tokens = {"mD"};
  // The unset middle field of this token constraint is left out of the written JSON, not written
  // as null.
  r.token_constraints = {{"mA", {"1", std::nullopt, {"x"}}}};
  r.can_swap = true;
  r.max_slippage_bps = 65535;
  return r;
}

// Every kind appears at least once. Kinds with optional fields appear twice, once with them unset
// and once with them set. Note that AddressBookAdd leaves out an unset memo, while WalletSwap and
// WalletTransactions write null.
std::vector<RequestGolden> request_goldens() {
  zere_zover::TxFilter filter;
  filter.direction = "sent";
  filter.limit = 50;
  return {
      {Req{Req::WalletReceive{"r0", "main"}}, R"({"type":"wallet_receive","request_id":"r0","wallet_name":"main"})"},
      {Req{Req::WalletSend{"r1", "main", "Rcpt", "1.5"}},
       R"({"type":"wallet_send","request_id":"r1","wallet_name":"main","recipient":"Rcpt","amount":"1.5"})"},
      {Req{Req::WalletList{""}}, R"({"type":"wallet_list","request_id":""})"},
      {Req{minimal_slk_request()},
       R"({"type":"request_slk","request_id":"r3","name":"k","wallet_names":[],"can_balance":false,)"
       R"("can_receive":false,"can_send":false,"can_sign":false,"max_amount_per_tx":null,"total_amount":null,)"
       R"("whitelist":[],"duration_secs":3600,"can_send_tokens":false,"allowed_tokens":[],"denied_tokens":[],)"
       R"("token_constraints":{},"can_swap":false,"max_slippage_bps":null})"},
      {Req{full_slk_request()},
       R"({"type":"request_slk","request_id":"r4","name":"bot","wallet_names":["main","1b4e"],"can_balance":true,)"
       R"("can_receive":false,"can_send":true,"can_sign":false,"max_amount_per_tx":"0.5","total_amount":null,)"
       R"("whitelist":["addr1"],"duration_secs":18446744073709551615,"can_send_tokens":true,"allowed_tokens":["mA"],)"
       R"("denied_tokens":["mD"],"token_constraints":{"mA":{"max_amount_per_tx":"1","recipient_whitelist":["x"]}},)"
       R"("can_swap":true,"max_slippage_bps":65535})"},
      {Req{Req::GetSlkInfo{"r5", ""}}, R"({"type":"get_slk_info","request_id":"r5","token":""})"},
      {Req{Req::WalletTokenList{"r6", "w"}}, R"({"type":"wallet_token_list","request_id":"r6","wallet_name":"w"})"},
      {Req{Req::WalletTokenSend{"r7", "w", "M", "R", "3"}},
       R"({"type":"wallet_token_send","request_id":"r7","wallet_name":"w","mint":"M","recipient":"R","amount":"3"})"},
      {Req{Req::WalletDetails{"r8", "w"}}, R"({"type":"wallet_details","request_id":"r8","wallet_name":"w"})"},
      {Req{Req::WalletBalance{"r9", "w"}}, R"({"type":"wallet_balance","request_id":"r9","wallet_name":"w"})"},
      {Req{Req::WalletTransactions{"r10", "w", std::nullopt}},
       R"({"type":"wallet_transactions","request_id":"r10","wallet_name":"w","filter":null})"},
      {Req{Req::WalletTransactions{"r10", "w", filter}},
       R"({"type":"wallet_transactions","request_id":"r10","wallet_name":"w","filter":{"direction":"sent","limit":50}})"},
      {Req{Req::AddressBookList{"r11"}}, R"({"type":"address_book_list","request_id":"r11"})"},
      {Req{Req::AddressBookAdd{"r12", "Ann", "Addr", "solana", std::nullopt}},
       R"({"type":"address_book_add","request_id":"r12","name":"Ann","address":"Addr","network":"solana"})"},
      {Req{Req::AddressBookAdd{"r12", "Ann", "Addr", "ethereum", "note\n"}},
       R"({"type":"address_book_add","request_id":"r12","name":"Ann","address":"Addr","network":"ethereum","memo":"note\n"})"},
      {Req{Req::SlkRevoke{"r13", "tok"}}, R"({"type":"slk_revoke","request_id":"r13","token":"tok"})"},
      {Req{Req::WalletSwap{"r14", "w", "SOL", "USDC", "1", std::nullopt, std::nullopt}},
       R"({"type":"wallet_swap","request_id":"r14","wallet_name":"w","input_mint":"SOL","output_mint":"USDC",)"
       R"("amount":"1","slippage_bps":null,"platform":null})"},
      {Req{Req::WalletSwap{"r14", "w", "SOL", "USDC", "1", 50, "Raydium"}},
       R"({"type":"wallet_swap","request_id":"r14","wallet_name":"w","input_mint":"SOL","output_mint":"USDC",)"
       R"("amount":"1","slippage_bps":50,"platform":"Raydium"})"},
      {Req{Req::WcConnect{"r15", "wc:abc@2"}}, R"({"type":"wc_connect","request_id":"r15","uri":"wc:abc@2"})"},
      {Req{Req::WcSessions{"r16"}}, R"({"type":"wc_sessions","request_id":"r16"})"},
      {Req{Req::WcDisconnect{"r17", "app"}}, R"({"type":"wc_disconnect","request_id":"r17","session":"app"})"},
  };
}

// seen is indexed by the variant's alternative number, so its size must equal the number of kinds.
// The final loop names any kind no golden covered.
TEST(McpRequest, EveryKindWrittenAndReadBack) {
  std::vector<bool> seen(17, false);
  for (const auto& g : request_goldens()) {
    seen[g.request.kind.index()] = true;
    EXPECT_EQ(zere_zover::to_json(g.request), g.json);
    auto back = zere_zover::mcp_request_from_text(g.json);
    ASSERT_TRUE(back) << g.json << ": " << back.error().to_string();
    EXPECT_EQ(*back, g.request) << g.json;
    const auto value = vorn_json::parse(g.json);
    // Source::Value selects the reading path for a parsed value. That path accepts some inputs the
    // text path rejects, such as an integer type.
    auto from_value = zere_zover::read_mcp_request(In{*value, Source::Value, {}});
    ASSERT_TRUE(from_value) << g.json;
    EXPECT_EQ(*from_value, g.request);
    // request_id(), called on the whole request, must return the same field that each alternative
    // stores.
    EXPECT_EQ(zere_zover::request_id(g.request), std::visit([](const auto& k) { return k.request_id; }, g.request.kind));
    const Req copy = g.request;  // deep copy: the daemon holds requests while it waits
    EXPECT_EQ(copy, g.request);
  }
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_TRUE(seen[i]) << zere_zover::mcp_request_tags()[i];
}

TEST(McpRequest, ReadingDefaultsAndLeniency) {
  // The type key may come last, the unknown "slk" key is ignored, network defaults to "solana"
  // when missing, and memo stays unset.
  auto add = zere_zover::mcp_request_from_text(
      R"({"request_id":"a","name":"n","address":"x","slk":"stray","type":"address_book_add"})");
  ASSERT_TRUE(add) << add.error().to_string();
  const auto& a = std::get<Req::AddressBookAdd>(add->kind);
  EXPECT_EQ(a.network, "solana");
  EXPECT_FALSE(a.memo);

  // The token and swap fields are left out of this input and read back as false, empty or unset.
  auto slk = zere_zover::mcp_request_from_text(
      R"({"type":"request_slk","request_id":"r","name":"n","wallet_names":[],"can_balance":true,)"
      R"("can_receive":true,"can_send":false,"can_sign":false,"whitelist":[],"duration_secs":60})");
  ASSERT_TRUE(slk) << slk.error().to_string();
  const auto& s = std::get<Req::RequestSlk>(slk->kind);
  EXPECT_FALSE(s.can_send_tokens);
  EXPECT_FALSE(s.can_swap);
  EXPECT_TRUE(s.token_constraints.empty());
  EXPECT_FALSE(s.max_slippage_bps);
  EXPECT_FALSE(s.max_amount_per_tx);

  // A repeated mint inside token_constraints is allowed and the later entry wins ("2"). A repeated
  // top-level field, by contrast, is an error, as Failures shows.
  auto repeated_mint = zere_zover::mcp_request_from_text(
      R"({"type":"request_slk","request_id":"r","name":"n","wallet_names":[],"can_balance":true,"can_receive":true,)"
      R"("can_send":false,"can_sign":false,"whitelist":[],"duration_secs":60,)"
      R"("token_constraints":{"m":{"total_budget":"1"},"m":{"total_budget":"2"}}})");
  ASSERT_TRUE(repeated_mint) << repeated_mint.error().to_string();
  EXPECT_EQ(std::get<Req::RequestSlk>(repeated_mint->kind).token_constraints.at("m").total_budget, "2");

  // In array form the first element is the tag and the remaining elements fill the fields in
  // declaration order.
  auto array_form = zere_zover::mcp_request_from_text(R"(["wallet_list","r1"])");
  ASSERT_TRUE(array_form);
  EXPECT_EQ(*array_form, Req{Req::WalletList{"r1"}});

  // Five elements are enough for the seven-field WalletSwap, so its trailing optional fields may
  // be left out. AddressBookAdd with four elements is still rejected in Failures.
  auto swap_array = zere_zover::mcp_request_from_text(R"(["wallet_swap","r","w","a","b","1"])");
  ASSERT_TRUE(swap_array) << swap_array.error().to_string();

  // When reading from a parsed value, type 1 selects WalletSend by index. From text, an integer
  // type is rejected.
  const auto indexed = vorn_json::parse(R"({"type":1,"request_id":"r","wallet_name":"w","recipient":"x","amount":"1"})");
  auto by_index = zere_zover::read_mcp_request(In{*indexed, Source::Value, {}});
  ASSERT_TRUE(by_index) << by_index.error().to_string();
  EXPECT_EQ(by_index->kind.index(), 1u);
}

TEST(McpRequest, Failures) {
  // The tags are listed in alternative-index order. This is the same list that mcp_request_tags
  // returns and the test above indexes.
  const std::string tags =
      "one of `wallet_receive`, `wallet_send`, `wallet_list`, `request_slk`, `get_slk_info`, `wallet_token_list`, "
      "`wallet_token_send`, `wallet_details`, `wallet_balance`, `wallet_transactions`, `address_book_list`, "
      "`address_book_add`, `slk_revoke`, `wallet_swap`, `wc_connect`, `wc_sessions`, `wc_disconnect`";
  // The prefix stops right after "duration_secs":, so each case supplies that value followed by
  // the rest of the object.
  const std::string slk_head =
      R"({"type":"request_slk","request_id":"r","wallet_names":[],"can_balance":true,"can_receive":true,)"
      R"("can_send":false,"duration_secs":)";
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {R"({"type":"wallet_connect","request_id":"r","uri":"u"})", "unknown variant `wallet_connect`, expected " + tags},
      {R"({"request_id":"r"})", "missing field `type`"},
      {R"({"type":"wallet_list","type":"wallet_list","request_id":"r"})", "duplicate field `type`"},
      {R"({"type":2,"request_id":"r"})", "invalid type: integer `2`, expected variant identifier"},
      {R"("wallet_list")", "invalid type: string \"wallet_list\", expected internally tagged enum McpRequest"},
      {R"({"type":"get_slk_info","request_id":"r"})", "missing field `token`"},
      {R"({"type":"wallet_send","request_id":"r","wallet_name":"w","recipient":"x","amount":1.5})",
       "invalid type: floating point `1.5`, expected a string"},
      {R"({"type":"address_book_add","request_id":"r","name":"n","address":"a","network":null})",
       "invalid type: null, expected a string"},
      {R"({"type":"wallet_list","request_id":"r","request_id":"s"})", "duplicate field `request_id`"},
      {slk_head + R"(60,"can_sign":false})", "missing field `name`"},
      {slk_head + R"(60,"name":"n","whitelist":[]})", "missing field `can_sign`"},
      {slk_head + R"(-1})", "invalid value: integer `-1`, expected u64"},
      {slk_head + R"(3600.5})", "invalid type: floating point `3600.5`, expected u64"},
      {slk_head + R"(1,"max_slippage_bps":65536})", "invalid value: integer `65536`, expected u16"},
      {slk_head + R"(1,"can_swap":null})", "invalid type: null, expected a boolean"},
      {R"(["wallet_list"])", "invalid length 0, expected struct variant McpRequest::WalletList with 1 element"},
      {R"(["wallet_send","r","w"])", "invalid length 2, expected struct variant McpRequest::WalletSend with 4 elements"},
      {R"(["address_book_add","r","n","a"])",
       "invalid length 4, expected struct variant McpRequest::AddressBookAdd with 5 elements"},
      {R"(["wallet_list","r","x"])", "invalid length 2, expected 1 element in sequence"},
      {R"([])", "missing field `type`"},
  };
  for (const auto& c : cases) {
    auto r = zere_zover::mcp_request_from_text(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().message, c.error) << c.text;
  }

  // Only the parsed-value path reads an integer type. Index 17 is one past the last kind, so it
  // fails with the valid range in the message.
  const auto out_of_range = vorn_json::parse(R"({"type":17,"request_id":"r"})");
  auto r = zere_zover::read_mcp_request(In{*out_of_range, Source::Value, {}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "invalid value: integer `17`, expected variant index 0 <= i < 17");
}

// Errors from the text path carry a position, and to_string appends it as line and column.
TEST(McpRequest, TextErrorsCarryAPosition) {
  auto r = zere_zover::mcp_request_from_text(R"({"type":"nope"})");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().position.has_value());
  EXPECT_NE(r.error().to_string().find(" at line 1 column "), std::string::npos);
}

// The token field of GetSlkInfo and SlkRevoke is replaced with [REDACTED] in debug text. All other
// fields are printed quoted.
TEST(McpRequest, DebugTextRedactsKeyTokens) {
  const auto info = zere_zover::debug_text(Req{Req::GetSlkInfo{"r", "slk_live_secret"}});
  EXPECT_EQ(info, R"(GetSlkInfo { request_id: "r", token: [REDACTED] })");
  EXPECT_EQ(zere_zover::debug_text(Req{Req::SlkRevoke{"r", "slk_live_secret"}}).find("slk_live_secret"), std::string::npos);
  EXPECT_EQ(zere_zover::debug_text(Req{Req::WalletSend{"r", "w", "x", "1"}}),
            R"(WalletSend { request_id: "r", wallet_name: "w", recipient: "x", amount: "1" })");
}

}  // namespace
