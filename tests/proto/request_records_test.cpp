/*
 * Tests the JSON reading and writing of two request records, TokenConstraintInput and TxFilter.
 * Each test parses text with the record's reader, writes the record back as compact text and
 * compares exact strings. The tests cover round trips, absent or null fields being left out of the
 * written form, unknown keys being skipped and the positional array form. They also check the
 * exact error messages for wrong types, out-of-range numbers, duplicate keys and wrong array
 * lengths, plus the schema text and the default history limit.
 */
#include <gtest/gtest.h>

#include <string>

#include "json/parse.hpp"
#include "json/write.hpp"
#include "proto/token_constraint_input.hpp"
#include "proto/tx_filter.hpp"

namespace {

using zere_zover::TokenConstraintInput;
using zere_zover::TxFilter;

// Returns either the parsed record or a vorn_json::Error; the failure tests compare the error's
// message word for word.
std::expected<TokenConstraintInput, vorn_json::Error> tci(std::string_view text) {
  return vorn_json::from_text(text, zere_zover::read_token_constraint_input);
}
std::expected<TxFilter, vorn_json::Error> filter(std::string_view text) {
  return vorn_json::from_text(text, zere_zover::read_tx_filter);
}
// Compact output has no whitespace, so the tests can compare whole strings, including key order.
std::string compact(const vorn_json::Value& v) { return vorn_json::to_compact(v); }

TEST(TokenConstraintInput, WritesAbsentAmountsByLeavingThemOut) {
  auto empty = tci("{}");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, TokenConstraintInput{});
  // The optional amounts are left out when absent, but recipient_whitelist is written even when it
  // is empty.
  EXPECT_EQ(compact(zere_zover::to_value(*empty)), R"({"recipient_whitelist":[]})");

  // The positional order is max_amount_per_tx, total_budget, recipient_whitelist, which is also
  // the key order in the written text.
  const TokenConstraintInput full{"1.5", "10", {"a", "b"}};
  const std::string text = compact(zere_zover::to_value(full));
  EXPECT_EQ(text, R"({"max_amount_per_tx":"1.5","total_budget":"10","recipient_whitelist":["a","b"]})");
  // Parsing the written text gives back an equal record.
  EXPECT_EQ(*tci(text), full);

  // Null reads as absent, the unknown key "x" is skipped with its nested value, and "-abc" is kept
  // as it is, so the reader does not check amount texts.
  auto null_amount = tci(R"({"max_amount_per_tx":null,"x":{"y":[1,2]},"total_budget":"-abc"})");
  ASSERT_TRUE(null_amount);
  EXPECT_FALSE(null_amount->max_amount_per_tx);
  EXPECT_EQ(null_amount->total_budget, "-abc");
  EXPECT_EQ(compact(zere_zover::to_value(*null_amount)), R"({"total_budget":"-abc","recipient_whitelist":[]})");

  // A two-element array is accepted and the whitelist defaults to empty, while one element, zero
  // elements or four elements are refused below.
  auto array_form = tci(R"(["2",null])");
  ASSERT_TRUE(array_form);
  EXPECT_EQ(*array_form, (TokenConstraintInput{"2", std::nullopt, {}}));

  // debug_text writes optionals as None or Some("…") and lists the fields in positional order.
  EXPECT_EQ(zere_zover::debug_text(TokenConstraintInput{std::nullopt, "5", {"r"}}),
            R"(TokenConstraintInput { max_amount_per_tx: None, total_budget: Some("5"), recipient_whitelist: ["r"] })");
}

TEST(TokenConstraintInput, Failures) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({"recipient_whitelist":null})", "invalid type: null, expected a sequence"},
      {R"({"recipient_whitelist":[1]})", "invalid type: integer `1`, expected a string"},
      {R"({"max_amount_per_tx":5})", "invalid type: integer `5`, expected a string"},
      {R"({"total_budget":"1","total_budget":"1"})", "duplicate field `total_budget`"},
      {R"(["1"])", "invalid length 1, expected struct TokenConstraintInput with 3 elements"},
      {R"([])", "invalid length 0, expected struct TokenConstraintInput with 3 elements"},
      {R"("x")", "invalid type: string \"x\", expected struct TokenConstraintInput"},
  };
  for (const auto& c : cases) {
    auto r = tci(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().message, c.error) << c.text;
  }
  // A four-element array fails; only the failure is checked, not the message.
  EXPECT_FALSE(tci(R"([null,null,[],1])"));
}

// The default schema marks both amounts as nullable strings and gives the whitelist a default of
// [] with no required list. The Writing schema adds "required":["recipient_whitelist"] because the
// writer always emits that key.
TEST(TokenConstraintInput, SchemaText) {
  EXPECT_EQ(zere_zover::token_constraint_input_schema_text(),
            R"({"description":"Token constraint input for MCP SLK requests.","type":"object","properties":{)"
            R"("max_amount_per_tx":{"type":"string","nullable":true},"total_budget":{"type":"string","nullable":true},)"
            R"("recipient_whitelist":{"type":"array","items":{"type":"string"},"default":[]}}})");
  const std::string writing = zere_zover::token_constraint_input_schema_text(zere_zover::SchemaUse::Writing);
  EXPECT_NE(writing.find(R"("required":["recipient_whitelist"])"), std::string::npos);
}

TEST(TxFilter, WritesOnlyPresentFields) {
  // Every TxFilter field is optional, so an empty filter writes as {}.
  EXPECT_EQ(compact(zere_zover::to_value(TxFilter{})), "{}");
  EXPECT_EQ(*filter("{}"), TxFilter{});

  // The nine fields take edge values: a negative after, the largest i64 for before, and the
  // largest u32 for limit.
  const TxFilter all{"sent", "1", "2", "cp", "mint", -5, 9223372036854775807, 4294967295u, 5};
  const std::string text = compact(zere_zover::to_value(all));
  EXPECT_EQ(text,
            R"({"direction":"sent","min_amount":"1","max_amount":"2","counterparty":"cp","token_mint":"mint",)"
            R"("after":-5,"before":9223372036854775807,"limit":4294967295,"offset":5})");
  EXPECT_EQ(*filter(text), all);

  // Null values read as absent, and the unknown key "other" is ignored.
  auto nulls = filter(R"({"direction":null,"limit":null,"other":[{}]})");
  ASSERT_TRUE(nulls);
  EXPECT_EQ(*nulls, TxFilter{});

  // The array form needs all nine positions; eight and ten are refused below.
  auto array_form = filter("[null,null,null,null,null,null,null,50,null]");
  ASSERT_TRUE(array_form);
  EXPECT_EQ(array_form->limit, 50u);
  // history_limit returns the filter's limit when one is set, and 20 both without a filter and
  // with a filter that has no limit.
  EXPECT_EQ(zere_zover::history_limit(*array_form), 50u);
  EXPECT_EQ(zere_zover::history_limit(std::nullopt), 20u);
  EXPECT_EQ(zere_zover::history_limit(TxFilter{}), 20u);
}

// limit must fit u32 and after/before must fit i64, a float is refused as a type error, and a
// duplicate key fails even when its first value was null.
TEST(TxFilter, Failures) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({"limit":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"limit":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"after":1.5})", "invalid type: floating point `1.5`, expected i64"},
      {R"({"before":9223372036854775808})", "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"direction":1})", "invalid type: integer `1`, expected a string"},
      {R"({"limit":null,"limit":5})", "duplicate field `limit`"},
      {R"([null,null,null,null,null,null,null,null])", "invalid length 8, expected struct TxFilter with 9 elements"},
      {R"(true)", "invalid type: boolean `true`, expected struct TxFilter"},
  };
  for (const auto& c : cases) {
    auto r = filter(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().message, c.error) << c.text;
  }
  EXPECT_FALSE(filter("[null,null,null,null,null,null,null,null,null,null]"));
}

}  // namespace
