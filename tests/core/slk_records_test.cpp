/*
 * Checks the readers and writers of SLK records over JSON values built by parse: permissions,
 * constraints, per-token constraints, the key record and its usage records. Each reader takes an
 * In that wraps a Value and returns either a record or an error whose message the tests compare
 * exactly, or by prefix where it runs on. In the compact text of to_value the keys are sorted, and
 * times are written in UTC with milliseconds. Reading a written value gives back an equal record.
 * The token constraint map also has its own text form, read and written directly, with its own
 * parse errors.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/slk.hpp"
#include "core/slk_usage.hpp"
#include "json/parse.hpp"
#include "json/write.hpp"

namespace {

using vorn_json::In;
using vorn_json::Source;
using vorn_json::Value;

// Marks a failure on text that does not parse and returns a default Value so the test can
// continue.
Value parsed(std::string_view text) {
  auto v = vorn_json::parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? *v : Value();
}

// Reads from an in-memory value and gives the error text, or "" on success.
template <class F>
std::string value_error(std::string_view text, F read) {
  const Value v = parsed(text);
  // Read from Source::Value, errors carry no line or column, unlike the wallet reader's errors.
  auto r = read(In{v, Source::Value, {}});
  return r ? std::string() : r.error().message;
}

// Test shorthands that dereference the parse result, so they take only well-formed text.
vorn_codec::Uuid uuid(std::string_view text) { return *vorn_codec::parse_uuid(text); }
vorn_codec::UtcTime time(std::string_view text) { return *vorn_codec::parse_rfc3339(text); }

// The four flags given are required. can_send_tokens, can_swap and the token lists default to
// false or empty when absent, but a present null is rejected rather than treated as absent.
TEST(SlkPermissions, DefaultsAndRequiredFields) {
  const Value v = parsed(R"({"can_balance":true,"can_receive":false,"can_send":true,"can_sign":false})");
  auto p = vorn_core::read_slk_permissions(In{v, Source::Value, {}});
  ASSERT_TRUE(p) << p.error().message;
  EXPECT_TRUE(p->can_balance);
  EXPECT_TRUE(p->can_send);
  EXPECT_FALSE(p->can_send_tokens);
  EXPECT_FALSE(p->can_swap);
  EXPECT_TRUE(p->allowed_tokens.empty());
  EXPECT_TRUE(p->denied_tokens.empty());

  struct Case {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({"can_balance":true,"can_receive":false,"can_send":true})", "missing field `can_sign`"},
      {R"({"can_balance":true,"can_receive":false,"can_send":true,"can_sign":false,"can_swap":null})",
       "invalid type: null, expected a boolean"},
      {R"(["a","b"])", "invalid type: string \"a\", expected a boolean"},
      {R"([true,true,true])", "invalid length 3, expected struct SlkPermissions with 8 elements"},
      {R"("x")", "invalid type: string \"x\", expected struct SlkPermissions"},
  };
  for (const auto& c : cases) EXPECT_EQ(value_error(c.json, vorn_core::read_slk_permissions), c.error) << c.json;

  // An array needs at least the four required flags. Three gives an invalid-length error naming
  // all eight fields, while four reads and leaves can_swap false.
  auto short_array = vorn_core::read_slk_permissions(In{parsed("[true,false,true,false]"), Source::Value, {}});
  ASSERT_TRUE(short_array) << short_array.error().message;
  EXPECT_FALSE(short_array->can_swap);
}

// Every field is written, including false flags and the empty denied_tokens list.
TEST(SlkPermissions, ValueListsKeysSorted) {
  vorn_core::SlkPermissions p;
  p.can_balance = true;
  p.allowed_tokens = {"m1"};
  EXPECT_EQ(vorn_json::to_compact(vorn_core::to_value(p)),
            R"({"allowed_tokens":["m1"],"can_balance":true,"can_receive":false,"can_send":false,)"
            R"("can_send_tokens":false,"can_sign":false,"can_swap":false,"denied_tokens":[]})");
}

// Only whitelist is required. Absent limits read as absent and token_constraints as an empty map,
// and all of them are written back, the limits as null.
TEST(SlkConstraints, ReadAndWrite) {
  auto c = vorn_core::read_slk_constraints(In{parsed(R"({"whitelist":[]})"), Source::Value, {}});
  ASSERT_TRUE(c) << c.error().message;
  EXPECT_EQ(*c, vorn_core::SlkConstraints{});
  EXPECT_EQ(vorn_json::to_compact(vorn_core::to_value(*c)),
            R"({"max_amount_per_tx":null,"max_slippage_bps":null,"token_constraints":{},"total_amount":null,)"
            R"("whitelist":[]})");

  // max_slippage_bps is a u16. 65536 and -1 are out of range, while a fraction or a numeric string
  // is the wrong type. total_amount must be a string, not a number.
  struct Case {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({})", "missing field `whitelist`"},
      {R"({"whitelist":[],"token_constraints":null})", "invalid type: null, expected a map"},
      {R"({"whitelist":[],"max_slippage_bps":65536})", "invalid value: integer `65536`, expected u16"},
      {R"({"whitelist":[],"max_slippage_bps":-1})", "invalid value: integer `-1`, expected u16"},
      {R"({"whitelist":[],"max_slippage_bps":50.5})", "invalid type: floating point `50.5`, expected u16"},
      {R"({"whitelist":[],"max_slippage_bps":"50"})", "invalid type: string \"50\", expected u16"},
      {R"({"whitelist":[],"total_amount":5})", "invalid type: integer `5`, expected a string"},
  };
  for (const auto& c : cases) EXPECT_EQ(value_error(c.json, vorn_core::read_slk_constraints), c.error) << c.json;

  // 65535, the largest u16, is the top value accepted.
  auto max = vorn_core::read_slk_constraints(In{parsed(R"({"whitelist":[],"max_slippage_bps":65535})"), Source::Value, {}});
  ASSERT_TRUE(max);
  EXPECT_EQ(max->max_slippage_bps, 65535);
  // A null max_slippage_bps reads as absent, while a null token_constraints is an error.
  auto null_bps =
      vorn_core::read_slk_constraints(In{parsed(R"({"whitelist":[],"max_slippage_bps":null})"), Source::Value, {}});
  ASSERT_TRUE(null_bps);
  EXPECT_FALSE(null_bps->max_slippage_bps);
}

// Every TokenConstraints field may be absent: {} reads to the default, whose amount_used is an
// empty string.
TEST(TokenConstraints, EmptyObjectAndStoredText) {
  auto t = vorn_core::read_token_constraints(In{parsed("{}"), Source::Value, {}});
  ASSERT_TRUE(t);
  EXPECT_EQ(*t, vorn_core::TokenConstraints{});
  EXPECT_EQ(t->amount_used, "");

  // The fields in order are max_amount_per_tx, total_budget, amount_used and recipient_whitelist.
  // The text writes them in that order, without sorting, and writes null for the absent budget.
  vorn_core::TokenConstraints limits{"1.5", std::nullopt, "0.25", {"r1", "r2"}};
  EXPECT_EQ(vorn_core::token_constraints_to_text(limits),
            R"({"max_amount_per_tx":"1.5","total_budget":null,"amount_used":"0.25","recipient_whitelist":["r1","r2"]})");

  EXPECT_EQ(vorn_core::token_constraints_map_to_text({}), "{}");
  auto empty = vorn_core::token_constraints_map_from_text("{}");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());

  // The quote in a mint key is escaped on writing and restored on reading, so the map comes back
  // equal.
  vorn_core::TokenConstraintsMap map{{"mintA", limits}, {"mint\"B", {}}};
  auto back = vorn_core::token_constraints_map_from_text(vorn_core::token_constraints_map_to_text(map));
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, map);
}

TEST(TokenConstraints, StoredTextFailures) {
  // In the text form a repeated mint key is allowed and the later entry wins. Unknown fields
  // inside an entry are skipped, however nested.
  auto later_wins = vorn_core::token_constraints_map_from_text(
      R"({"m":{"total_budget":"1","note":{"x":[1]}},"m":{"total_budget":"2"}})");
  ASSERT_TRUE(later_wins) << later_wins.error().message;
  EXPECT_EQ(later_wins->at("m").total_budget, "2");

  // A repeated field within one entry is an error. The text must be a single JSON object, complete
  // and with nothing after it.
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({"m":{"total_budget":"1","total_budget":"1"}})", "duplicate field `total_budget`"},
      {R"([])", "invalid type: sequence, expected a map"},
      {R"({"m":{}} x)", "trailing characters"},
      {R"({"m":)", "EOF while parsing a value"},
  };
  for (const auto& c : cases) {
    auto r = vorn_core::token_constraints_map_from_text(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().message, c.error) << c.text;
  }
}

// A full key record: an uppercase id, a wallet id without hyphens, a valid_from with a +02:00
// offset and a valid_until with half a second, to exercise normalisation of UUIDs and times.
constexpr const char* kKeyJson = R"({
  "id": "67E55044-10B1-426F-9247-BB680E5FE0C8",
  "token": "slk_secret",
  "name": "agent key",
  "wallet_ids": ["1b4e28ba2fa111d2883f0016d3cca427"],
  "permissions": {"can_balance":true,"can_receive":true,"can_send":false,"can_sign":false},
  "constraints": {"whitelist":["addr"],"total_amount":"10"},
  "amount_used": "0",
  "valid_from": "2025-03-01T10:30:00+02:00",
  "valid_until": "2025-03-02T08:30:00.5Z",
  "revoked": false,
  "created_at": "2025-03-01T08:00:00Z",
  "status": "Active"
})";

// UUIDs are written lowercase and hyphenated. 10:30 at +02:00 compares equal to 08:30 UTC, and
// half a second is written as .500 because written times keep milliseconds.
TEST(Slk, ReadsKeyListRecords) {
  auto k = vorn_core::read_slk(In{parsed(kKeyJson), Source::Value, {}});
  ASSERT_TRUE(k) << k.error().message;
  EXPECT_EQ(vorn_codec::to_string(k->id), "67e55044-10b1-426f-9247-bb680e5fe0c8");
  EXPECT_EQ(vorn_codec::to_string(k->wallet_ids.at(0)), "1b4e28ba-2fa1-11d2-883f-0016d3cca427");
  EXPECT_EQ(k->valid_from, time("2025-03-01T08:30:00Z"));
  EXPECT_FALSE(k->revoked_at);
  EXPECT_FALSE(k->fallback_to_approval);  // the daemon's key records leave it out
  EXPECT_EQ(k->constraints.total_amount, "10");

  const Value written = vorn_core::to_value(*k);
  auto back = vorn_core::read_slk(In{written, Source::Value, {}});
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, *k);
  EXPECT_EQ(written.find("valid_until")->as_string(), "2025-03-02T08:30:00.500Z");

  // debug_text starts with the id and shows [REDACTED] in place of the token, whose text appears
  // nowhere in the output.
  const std::string debug = vorn_core::debug_text(*k);
  EXPECT_EQ(debug.find("slk_secret"), std::string::npos);
  EXPECT_EQ(debug.rfind(R"(Slk { id: 67e55044-10b1-426f-9247-bb680e5fe0c8, token: [REDACTED], name: "agent key", )", 0), 0u)
      << debug;
}

// Errors are compared by prefix only, so the UUID message is checked up to where its detail
// begins. The array form must reach all thirteen fields.
TEST(Slk, Failures) {
  struct Case {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({"name":"x"})", "missing field `id`"},
      {R"({"id":"zz"})", "UUID parsing failed: "},
      {R"({"id":5})", "invalid type: integer `5`, expected a formatted UUID string"},
      {R"({"valid_from":1})", "invalid type: integer `1`, expected an RFC 3339 formatted date and time string"},
      {R"(["67e55044-10b1-426f-9247-bb680e5fe0c8","t"])", "invalid length 2, expected struct Slk with 13 elements"},
      {R"(null)", "invalid type: null, expected struct Slk"},
  };
  for (const auto& c : cases) {
    const std::string error = value_error(c.json, vorn_core::read_slk);
    EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error) << c.json;
  }

  // One bad entry after three good ones fails the whole list, and a map is not accepted as a list.
  const std::string list = std::string("[") + kKeyJson + "," + kKeyJson + "," + kKeyJson + R"(,{"id":1}])";
  EXPECT_FALSE(vorn_core::read_slk_list(In{parsed(list), Source::Value, {}}));
  EXPECT_EQ(value_error("{}", vorn_core::read_slk_list), "invalid type: map, expected a sequence");
}

// Absent fields are written as null, an outcome key is added, and 10:30:00.5 at +01:00 is written
// as 09:30:00.500Z.
TEST(SlkUsage, WritesEveryKeyAndReadsBack) {
  vorn_core::SlkUsage u;
  u.id = uuid("67E55044-10B1-426F-9247-BB680E5FE0C8");
  u.slk_id = uuid("1b4e28ba-2fa1-11d2-883f-0016d3cca427");
  u.wallet_id = u.slk_id;
  u.timestamp = time("2025-03-01T10:30:00.5+01:00");
  u.operation = "wallet_send";
  u.network = "solana";
  u.success = true;
  const std::string text = vorn_json::to_compact(vorn_core::to_value(u));
  EXPECT_EQ(text,
            R"({"amount":null,"error":null,"id":"67e55044-10b1-426f-9247-bb680e5fe0c8","network":"solana",)"
            R"("operation":"wallet_send","outcome":"success","recipient":null,)"
            R"("slk_id":"1b4e28ba-2fa1-11d2-883f-0016d3cca427",)"
            R"("success":true,"timestamp":"2025-03-01T09:30:00.500Z","tx_id":null,)"
            R"("wallet_id":"1b4e28ba-2fa1-11d2-883f-0016d3cca427"})");
  auto back = vorn_core::read_slk_usage(In{parsed(text), Source::Value, {}});
  ASSERT_TRUE(back) << back.error().message;
  // The outcome read back is the written "success", so the record matches the original only once
  // its outcome is set to match.
  u.outcome = "success";
  EXPECT_EQ(*back, u);
  // A record written before the outcome was kept reads without one.
  auto older = vorn_core::read_slk_usage(In{parsed(R"({"id":"67e55044-10b1-426f-9247-bb680e5fe0c8",)"
                                                  R"("slk_id":"67e55044-10b1-426f-9247-bb680e5fe0c8",)"
                                                  R"("timestamp":"2025-03-01T10:30:00Z","operation":"op",)"
                                                  R"("wallet_id":"67e55044-10b1-426f-9247-bb680e5fe0c8",)"
                                                  R"("network":"solana","success":false})"),
                                           Source::Value, {}});
  ASSERT_TRUE(older) << older.error().message;
  // Without a stored outcome, use_outcome falls back to success, so false gives "failed".
  EXPECT_EQ(vorn_core::use_outcome(*older), "failed");
}

// When several fields are missing only the first is named: the second case lacks both slk_id and
// network but reports slk_id. A ten-element array fails on length against the struct's twelve
// fields.
TEST(SlkUsage, Failures) {
  const std::string base =
      R"("id":"67e55044-10b1-426f-9247-bb680e5fe0c8","timestamp":"2025-03-01T10:30:00Z","operation":"op",)";
  struct Case {
    std::string json;
    const char* error;
  } cases[] = {
      {"{" + base + R"("slk_id":"67e55044-10b1-426f-9247-bb680e5fe0c8","network":"solana","success":true})",
       "missing field `wallet_id`"},
      {"{" + base + R"("wallet_id":"67e55044-10b1-426f-9247-bb680e5fe0c8","success":true})",
       "missing field `slk_id`"},
      {R"({"success":null})", "invalid type: null, expected a boolean"},
      {R"({"network":null})", "invalid type: null, expected a string"},
      {R"(["67e55044-10b1-426f-9247-bb680e5fe0c8","67e55044-10b1-426f-9247-bb680e5fe0c8","2025-03-01T10:30:00Z",)"
       R"("op","67e55044-10b1-426f-9247-bb680e5fe0c8","solana",null,null,null,true])",
       "invalid length 10, expected struct SlkUsage with 12 elements"},
  };
  for (const auto& c : cases) EXPECT_EQ(value_error(c.json, vorn_core::read_slk_usage), c.error) << c.json;
  // One bad record fails the whole usage list.
  EXPECT_FALSE(vorn_core::read_slk_usage_list(In{parsed(R"([{"id":1}])"), Source::Value, {}}));
}

}  // namespace
