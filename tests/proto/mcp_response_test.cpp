/*
 * Checks the JSON form of every McpResponse variant. A golden table pairs each built response with
 * its exact compact text. One test writes each response, reads it back from compact text and from
 * indented text, and requires equality. Further tables pin which fields reading lets be left out
 * or given as a positional array, and the exact message for each malformed input. Smaller tests
 * pin the indented layout, which failures carry a position, that compact text is one line opening
 * with the type key, and that debug text hides key tokens.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/parse.hpp"
#include "proto/mcp_response.hpp"

namespace {

using Resp = zere_zover::McpResponse;
using E = vorn_core::SlkValidationError;
using vorn_json::In;
using vorn_json::Source;

// The json string is the only text the writer may produce for the response, so its key order is
// the writer's field order; reordering fields in the writer breaks these goldens.
struct ResponseGolden {
  Resp response;
  std::string json;
};

// Sets only some fields, so the golden shows the defaults: unset optionals of the info write as
// null, unset flags as false and unset lists as []. The constraint for "M" leaves its first field
// unset and sets a budget of "5". In the golden that unset field is left out of the constraint's
// object entirely, while the info's own unset fields are written as null.
zere_zover::SlkInfoData sample_info() {
  zere_zover::SlkInfoData info;
  info.name = "k";
  info.status = "Active";
  info.amount_used = "0";
  info.valid_until = "2025-03-02T00:00:00+00:00";
  info.valid_from = "2025-03-01T00:00:00.500+00:00";
  // A wallet with empty name and address still writes both keys as empty strings.
  info.wallets = {{"1b4e28ba-2fa1-11d2-883f-0016d3cca427", "", ""}};
  info.can_balance = true;
  info.token_constraints = {{"M", {std::nullopt, "5", {}}}};
  return info;
}

// Covers all 20 variants, some more than once: a transaction result with and without the optional
// code, where an unset code leaves the key out while an unset signature writes null; an empty and
// a full wallet list; found and not-found key info. Edge numbers are included as well: -1 and the
// largest i64 as contact ids, the largest u64 as a session expiry, and a newline in an error
// message that must be written as the two characters \n.
std::vector<ResponseGolden> response_goldens() {
  return {
      {Resp{Resp::AuthResult{"a1", true}}, R"({"type":"auth_result","id":"a1","approved":true})"},
      {Resp{Resp::WalletAddress{"r", "Addr", "Solana"}},
       R"({"type":"wallet_address","request_id":"r","address":"Addr","network":"Solana"})"},
      {Resp{Resp::TransactionResult{"r", false, std::nullopt, "Wallet is locked"}},
       R"({"type":"transaction_result","request_id":"r","success":false,"signature":null,"error":"Wallet is locked"})"},
      // A repeat held for an earlier same payment says so in a word a program tests.
      {Resp{Resp::TransactionResult{"r", false, std::nullopt, "Not sent", "earlier_send_may_land"}},
       R"({"type":"transaction_result","request_id":"r","success":false,"signature":null,"error":"Not sent",)"
       R"("code":"earlier_send_may_land"})"},
      {Resp{Resp::TokenTransactionResult{"r", false, std::nullopt, "Not sent", "M", "earlier_send_may_land"}},
       R"({"type":"token_transaction_result","request_id":"r","success":false,"signature":null,"error":"Not sent",)"
       R"("mint":"M","code":"earlier_send_may_land"})"},
      {Resp{Resp::WalletList{"r", {{"1b4e", "main", "Addr", "Solana", "0.000000001"}}}},
       R"({"type":"wallet_list","request_id":"r","wallets":[{"id":"1b4e","name":"main","address":"Addr",)"
       R"("network":"Solana","balance":"0.000000001"}]})"},
      {Resp{Resp::WalletList{"r", {}}}, R"({"type":"wallet_list","request_id":"r","wallets":[]})"},
      {zere_zover::error_response(std::nullopt, "line one\nline two"),
       R"({"type":"error","request_id":null,"message":"line one\nline two"})"},
      {Resp{Resp::SlkCreated{"r", std::nullopt, false, "denied"}},
       R"({"type":"slk_created","request_id":"r","token":null,"approved":false,"message":"denied"})"},
      {Resp{Resp::SlkValidationError{std::nullopt, E{E::AmountExceedsPerTx{"2", "1"}}}},
       R"({"type":"slk_validation_error","request_id":null,"error":{"code":"AMOUNT_EXCEEDS_PER_TX","requested":"2","max":"1"}})"},
      {Resp{Resp::SlkInfo{"r", false, std::nullopt}}, R"({"type":"slk_info","request_id":"r","found":false,"info":null})"},
      {Resp{Resp::SlkInfo{"r", true, sample_info()}},
       R"({"type":"slk_info","request_id":"r","found":true,"info":{"name":"k","status":"Active","remaining_budget":null,)"
       R"("total_budget":null,"amount_used":"0","valid_until":"2025-03-02T00:00:00+00:00",)"
       R"("valid_from":"2025-03-01T00:00:00.500+00:00","wallets":[{"id":"1b4e28ba-2fa1-11d2-883f-0016d3cca427",)"
       R"("name":"","address":""}],"can_balance":true,"can_receive":false,"can_send":false,"can_sign":false,)"
       R"("can_swap":false,"can_send_tokens":false,"allowed_tokens":[],"denied_tokens":[],)"
       R"("token_constraints":{"M":{"total_budget":"5","recipient_whitelist":[]}},"max_slippage_bps":null,)"
       R"("max_amount_per_tx":null,"whitelist":[]}})"},
      {Resp{Resp::TokenList{"r", {{"M", "USDC", "USD Coin", "1.500000", 6}}}},
       R"({"type":"token_list","request_id":"r","tokens":[{"mint":"M","symbol":"USDC","name":"USD Coin",)"
       R"("balance":"1.500000","decimals":6}]})"},
      {Resp{Resp::TokenTransactionResult{"r", true, "Sig", std::nullopt, "M"}},
       R"({"type":"token_transaction_result","request_id":"r","success":true,"signature":"Sig","error":null,"mint":"M"})"},
      {Resp{Resp::WalletDetails{"r", "main", "1b4e", "Addr", "Solana"}},
       R"({"type":"wallet_details","request_id":"r","name":"main","short_id":"1b4e","address":"Addr","network":"Solana"})"},
      {Resp{Resp::WalletBalance{"r", "2.000000000", {{"M", std::nullopt, std::nullopt, "42", 0}}}},
       R"({"type":"wallet_balance","request_id":"r","sol_balance":"2.000000000","tokens":[{"mint":"M","symbol":null,)"
       R"("name":null,"balance":"42","decimals":0}]})"},
      {Resp{Resp::WalletTransactions{"r", {{"S", 0, "Unknown", "", std::nullopt, std::nullopt, std::nullopt, std::nullopt, true}}, 1}},
       R"({"type":"wallet_transactions","request_id":"r","transactions":[{"signature":"S","timestamp":0,)"
       R"("direction":"Unknown","amount":"","counterparty":null,"token_mint":null,"token_symbol":null,"memo":null,)"
       R"("success":true}],"total_count":1})"},
      {Resp{Resp::AddressBookEntries{"r", {{-1, "Alice", "A", "solana", std::nullopt}}}},
       R"({"type":"address_book_entries","request_id":"r","contacts":[{"id":-1,"name":"Alice","address":"A",)"
       R"("network":"solana","memo":null}]})"},
      {Resp{Resp::AddressBookEntry{"r", 9223372036854775807, "Bob", "B", "solana", ""}},
       R"({"type":"address_book_entry","request_id":"r","id":9223372036854775807,"name":"Bob","address":"B",)"
       R"("network":"solana","memo":""})"},
      {Resp{Resp::SlkRevoked{"r", true, "SLK revoked"}},
       R"({"type":"slk_revoked","request_id":"r","revoked":true,"message":"SLK revoked"})"},
      {Resp{Resp::SwapResult{"r", true, "Sig", std::nullopt, "SOL", "USDC", "1.5", std::nullopt, std::nullopt, "Raydium", 0}},
       R"({"type":"swap_result","request_id":"r","success":true,"signature":"Sig","error":null,"input_mint":"SOL",)"
       R"("output_mint":"USDC","input_amount":"1.5","output_amount":null,"price_impact":null,"platform":"Raydium",)"
       R"("platform_fee_bps":0})"},
      {Resp{Resp::WcConnectResult{"r", false, ""}}, R"({"type":"wc_connect_result","request_id":"r","success":false,"message":""})"},
      {Resp{Resp::WcSessionList{"r", {{"t", "App", "https://a", "W", 18446744073709551615ull, 1}}}},
       R"({"type":"wc_session_list","request_id":"r","sessions":[{"topic":"t","peer_name":"App","peer_url":"https://a",)"
       R"("wallet_address":"W","expiry":18446744073709551615,"created_at":1}]})"},
      {Resp{Resp::WcDisconnectResult{"r", true, "done"}},
       R"({"type":"wc_disconnect_result","request_id":"r","success":true,"message":"done"})"},
  };
}

// Each golden must write to exactly its text and read back equal. It must also read back with "
// \r\n" appended, so trailing whitespace is allowed. Its indented form must read back equal too,
// which ties the indented writer to the reader.
TEST(McpResponse, EveryKindWrittenAndReadBack) {
  // One flag per alternative of the kind variant, indexed by its position. 20 matches the number
  // of tags listed in the Failures test, so adding a variant means growing this vector and adding
  // a golden.
  std::vector<bool> seen(20, false);
  for (const auto& g : response_goldens()) {
    // Marks which variant this golden exercises, by index, so a missing variant can be reported
    // below.
    seen[g.response.kind.index()] = true;
    EXPECT_EQ(zere_zover::to_json(g.response), g.json);
    auto back = zere_zover::mcp_response_from_text(g.json + " \r\n");
    ASSERT_TRUE(back) << g.json << ": " << back.error().to_string();
    EXPECT_EQ(*back, g.response) << g.json;
    auto pretty = zere_zover::mcp_response_from_text(zere_zover::to_json_pretty(g.response));
    ASSERT_TRUE(pretty);
    EXPECT_EQ(*pretty, g.response);
  }
  // A variant with no golden fails here and is named by mcp_response_tags, whose order must match
  // the variant's alternative order for the name to be right.
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_TRUE(seen[i]) << zere_zover::mcp_response_tags()[i];
}

// Pins the indented layout: two spaces per level, ": " after each key, and an empty array kept as
// [] on one line. A nested object in an array opens on its own line, one level deeper, and unset
// optionals are still written as null.
TEST(McpResponse, IndentedForm) {
  EXPECT_EQ(zere_zover::to_json_pretty(Resp{Resp::WalletList{"r", {}}}),
            "{\n  \"type\": \"wallet_list\",\n  \"request_id\": \"r\",\n  \"wallets\": []\n}");
  EXPECT_EQ(zere_zover::to_json_pretty(Resp{Resp::TokenList{"r", {{"M", std::nullopt, std::nullopt, "1", 0}}}}),
            "{\n  \"type\": \"token_list\",\n  \"request_id\": \"r\",\n  \"tokens\": [\n    {\n      \"mint\": \"M\",\n"
            "      \"symbol\": null,\n      \"name\": null,\n      \"balance\": \"1\",\n      \"decimals\": 0\n    }\n"
            "  ]\n}");
}

// Reading is more lenient than writing. Fields may come in any order, and unknown fields such as
// "code" on an error or "created_at" on a contact are skipped. A response may be a positional
// array whose first element is the tag. Missing optional fields become nullopt, and a positional
// swap_result may drop its last element, with platform_fee_bps then 0; 65535 is still accepted
// there. Decimals up to 255 fit.
TEST(McpResponse, ReadingDefaultsAndLeniency) {
  struct Case {
    const char* text;
    Resp want;
  } cases[] = {
      {R"({"message":"m","type":"error","code":7})", zere_zover::error_response(std::nullopt, "m")},
      {R"(["error",null,"Request denied by user"])", zere_zover::error_response(std::nullopt, "Request denied by user")},
      {R"({"type":"swap_result","request_id":"r","success":true,"input_mint":"a","output_mint":"b","input_amount":"1"})",
       Resp{Resp::SwapResult{"r", true, std::nullopt, std::nullopt, "a", "b", "1", std::nullopt, std::nullopt, std::nullopt, 0}}},
      {R"(["swap_result","r",false,null,null,"a","b","1",null,null,null])",
       Resp{Resp::SwapResult{"r", false, std::nullopt, std::nullopt, "a", "b", "1", std::nullopt, std::nullopt, std::nullopt, 0}}},
      {R"(["swap_result","r",false,null,null,"a","b","1",null,null,null,65535])",
       Resp{Resp::SwapResult{"r", false, std::nullopt, std::nullopt, "a", "b", "1", std::nullopt, std::nullopt, std::nullopt, 65535}}},
      {R"({"type":"slk_created","request_id":"r","approved":true,"message":"m","token":""})",
       Resp{Resp::SlkCreated{"r", "", true, "m"}}},
      {R"({"type":"slk_info","request_id":"r","found":false})", Resp{Resp::SlkInfo{"r", false, std::nullopt}}},
      {R"({"type":"address_book_entry","request_id":"r","id":0,"name":"n","address":"a","network":"x","created_at":1})",
       Resp{Resp::AddressBookEntry{"r", 0, "n", "a", "x", std::nullopt}}},
      {R"({"type":"token_list","request_id":"r","tokens":[{"mint":"M","balance":"1","decimals":255}]})",
       Resp{Resp::TokenList{"r", {{"M", std::nullopt, std::nullopt, "1", 255}}}}},
      {R"({"type":"transaction_result","request_id":"r","success":true,"signature":null,"error":null})",
       Resp{Resp::TransactionResult{"r", true, std::nullopt, std::nullopt}}},
  };
  // Each lenient text must parse and equal the response it stands for.
  for (const auto& c : cases) {
    auto r = zere_zover::mcp_response_from_text(c.text);
    ASSERT_TRUE(r) << c.text << ": " << r.error().to_string();
    EXPECT_EQ(*r, c.want) << c.text;
  }

  // Leaves out every info field that has a default (budgets, token lists, constraints, slippage,
  // per-transaction cap, can_swap, can_send_tokens) and gives status a free string, all of which
  // reading still accepts.
  const char* info_without_defaults =
      R"({"type":"slk_info","request_id":"r","found":true,"info":{"name":"k","status":"whatever","amount_used":"0",)"
      R"("valid_until":"u","valid_from":"f","wallets":[],"can_balance":false,"can_receive":false,"can_send":false,)"
      R"("can_sign":false,"whitelist":[]}})";
  auto info = zere_zover::mcp_response_from_text(info_without_defaults);
  ASSERT_TRUE(info) << info.error().to_string();
  // found is true here, so info is expected to be set and is dereferenced directly.
  const auto& data = *std::get<Resp::SlkInfo>(info->kind).info;
  // Each left-out field must come back as its default: false, empty or unset.
  EXPECT_FALSE(data.can_swap);
  EXPECT_TRUE(data.token_constraints.empty());
  EXPECT_FALSE(data.remaining_budget);
  EXPECT_FALSE(data.max_slippage_bps);
}

// Pins the exact message for each rejected input; callers compare by message. In array forms the
// tag element is not counted: ["error",null] reports length 1. Too few elements say "struct
// variant ... with N elements", and too many say "N elements in sequence". Tags are
// case-sensitive, and an integer tag is refused at this top level. Duplicate fields, floats or
// strings where integers or booleans are wanted, and integers outside u8, u16, u32, i64 or u64 all
// fail.
TEST(McpResponse, Failures) {
  // Every tag in variant index order; this is the tail of each unknown-variant message.
  const std::string tags =
      "one of `auth_result`, `wallet_address`, `transaction_result`, `wallet_list`, `error`, `slk_created`, "
      "`slk_validation_error`, `slk_info`, `token_list`, `token_transaction_result`, `wallet_details`, "
      "`wallet_balance`, `wallet_transactions`, `address_book_entries`, `address_book_entry`, `slk_revoked`, "
      "`swap_result`, `wc_connect_result`, `wc_session_list`, `wc_disconnect_result`";
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {R"({"request_id":"r"})", "missing field `type`"},
      {R"({"type":"error","type":"error","message":"m"})", "duplicate field `type`"},
      {R"({"type":"Error","message":"m"})", "unknown variant `Error`, expected " + tags},
      {R"({"type":"wallet_receive"})", "unknown variant `wallet_receive`, expected " + tags},
      {R"({"type":4,"message":"m"})", "invalid type: integer `4`, expected variant identifier"},
      {R"({"type":"error","message":"m","message":"n"})", "duplicate field `message`"},
      {R"({"type":"error","message":null})", "invalid type: null, expected a string"},
      {R"(["error",null])", "invalid length 1, expected struct variant McpResponse::Error with 2 elements"},
      {R"(["error",null,"m","x"])", "invalid length 3, expected 2 elements in sequence"},
      {R"("error")", "invalid type: string \"error\", expected internally tagged enum McpResponse"},
      {R"(null)", "invalid type: null, expected internally tagged enum McpResponse"},
      {R"({"type":"error","message":"m"} x)", "trailing characters"},
      {R"({"type":"wallet_balance","request_id":"r","sol_balance":"1"})", "missing field `tokens`"},
      {R"({"type":"wallet_balance","request_id":"r","sol_balance":1.5,"tokens":[]})",
       "invalid type: floating point `1.5`, expected a string"},
      {R"(["wallet_address","r","a"])", "invalid length 2, expected struct variant McpResponse::WalletAddress with 3 elements"},
      {R"(["wallet_address","r","a","n","x"])", "invalid length 4, expected 3 elements in sequence"},
      {R"({"type":"token_list","request_id":"r","tokens":[{"mint":"M","balance":"1"}]})", "missing field `decimals`"},
      {R"({"type":"token_list","request_id":"r","tokens":[{"mint":"M","balance":"1","decimals":256}]})",
       "invalid value: integer `256`, expected u8"},
      {R"({"type":"token_list","request_id":"r","tokens":[{"mint":"M","balance":"1","decimals":6.5}]})",
       "invalid type: floating point `6.5`, expected u8"},
      {R"({"type":"token_list","request_id":"r","tokens":["M"]})", "invalid type: string \"M\", expected struct TokenInfo"},
      {R"({"type":"address_book_entry","request_id":"r","id":9223372036854775808,"name":"n","address":"a","network":"x"})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"type":"address_book_entry","request_id":"r","id":"5","name":"n","address":"a","network":"x"})",
       "invalid type: string \"5\", expected i64"},
      {R"({"type":"address_book_entry","request_id":"r","id":1,"name":"n","address":"a"})", "missing field `network`"},
      {R"({"type":"wc_session_list","request_id":"r","sessions":[{"topic":"t","peer_name":"p","peer_url":"u",)"
       R"("wallet_address":"w","expiry":-1,"created_at":0}]})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"type":"swap_result","request_id":"r","input_mint":"a"})", "missing field `success`"},
      {R"({"type":"swap_result","request_id":"r","success":true,"output_mint":"b","input_amount":"1","input_mint":"a",)"
       R"("platform_fee_bps":65536})",
       "invalid value: integer `65536`, expected u16"},
      {R"(["swap_result","r",false,null,null,"a","b","1",null,null])",
       "invalid length 9, expected struct variant McpResponse::SwapResult with 11 elements"},
      {R"({"type":"auth_result","request_id":"r","approved":true})", "missing field `id`"},
      {R"({"type":"slk_created","token":null})", "missing field `request_id`"},
      {R"({"type":"slk_created","request_id":"r"})", "missing field `approved`"},
      {R"(["slk_created","r",null,true])", "invalid length 3, expected struct variant McpResponse::SlkCreated with 4 elements"},
      {R"({"type":"slk_validation_error","request_id":null})", "missing field `error`"},
      {R"({"type":"slk_revoked","request_id":"r","revoked":1,"message":"m"})", "invalid type: integer `1`, expected a boolean"},
      {R"({"type":"wc_disconnect_result","request_id":"r","success":true})", "missing field `message`"},
      {R"({"type":"wc_connect_result","request_id":"r","success":"true","message":""})",
       "invalid type: string \"true\", expected a boolean"},
      {R"({"type":"wallet_transactions","request_id":"r","transactions":[],"total_count":-1})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"type":"wallet_transactions","request_id":"r","transactions":[{"signature":"s","timestamp":1,"direction":"d","amount":"1"}],"total_count":1})",
       "missing field `success`"},
      {R"({"type":"slk_info","request_id":"r","found":true,"info":{"whitelist":[]}})", "missing field `name`"},
      {R"({"type":"slk_info","request_id":"r","found":true,"info":[]})",
       "invalid length 0, expected struct SlkInfoData with 20 elements"},
      {R"({"type":"slk_info","request_id":"r","found":true,"info":["k","s",null,null,"0","u","f",[],true,true,true,true]})",
       "invalid length 17, expected struct SlkInfoData with 20 elements"},
      {R"({"type":"slk_info","request_id":"r","found":true,"info":"x"})",
       "invalid type: string \"x\", expected struct SlkInfoData"},
  };
  // Only the message is compared; whether a position is present is checked separately below.
  for (const auto& c : cases) {
    auto r = zere_zover::mcp_response_from_text(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().message, c.error) << c.text;
  }
}

// An unknown tag is found while the text is being scanned, so its error carries a position. A
// missing field is found only after the whole object has been read, so its error has none.
TEST(McpResponse, PositionsOnlyForScanningFailures) {
  auto unknown = zere_zover::mcp_response_from_text(R"({"type":"nope"})");
  ASSERT_FALSE(unknown);
  EXPECT_TRUE(unknown.error().position.has_value());
  auto missing = zere_zover::mcp_response_from_text(R"({"type":"error"})");
  ASSERT_FALSE(missing);
  EXPECT_FALSE(missing.error().position.has_value());
}

// Every golden's compact text must start with the type key and hold no raw newline, so a newline
// inside a string must be escaped.
TEST(McpResponse, CompactTextIsOneLine) {
  for (const auto& g : response_goldens()) {
    const std::string text = zere_zover::to_json(g.response);
    EXPECT_EQ(text.rfind(R"({"type":")", 0), 0u);
    EXPECT_EQ(text.find('\n'), std::string::npos);
  }
}

// Debug text shows the variant and field names, with optional fields as None or Some(...) and
// required ones bare. A unit error variant prints just its name. The key token of SlkCreated is
// shown as Some([REDACTED]), so the secret never appears in logs built from this text.
TEST(McpResponse, DebugText) {
  EXPECT_EQ(zere_zover::debug_text(zere_zover::error_response(std::nullopt, "m")),
            R"(Error { request_id: None, message: "m" })");
  EXPECT_EQ(zere_zover::debug_text(Resp{Resp::WalletList{"r", {{"1b4e", "n", "a", "Solana", "0.000000000"}}}}),
            R"(WalletList { request_id: "r", wallets: [WalletInfo { id: "1b4e", name: "n", address: "a", )"
            R"(network: "Solana", balance: "0.000000000" }] })");
  const std::string created = zere_zover::debug_text(Resp{Resp::SlkCreated{"r", "slk_live_secret", true, "ok"}});
  EXPECT_EQ(created, R"(SlkCreated { request_id: "r", token: Some([REDACTED]), approved: true, message: "ok" })");
  EXPECT_EQ(zere_zover::debug_text(Resp{Resp::SlkValidationError{"r", E{E::TokenNotFound{}}}}),
            R"(SlkValidationError { request_id: Some("r"), error: TokenNotFound })");
}

}  // namespace
