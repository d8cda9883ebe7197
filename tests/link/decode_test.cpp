// How tool arguments are accepted or refused, with the exact error texts.
#include "link/decode.hpp"

#include <gtest/gtest.h>

#include "json/parse.hpp"
#include "link/tool_inputs.hpp"

namespace {

using namespace vorn_link;

// Dereferences the parse result, so the text must be valid JSON. The optional wrapper matches
// decode_tool_arguments, where nullopt stands for arguments that were not sent at all.
std::optional<vorn_json::Value> args(std::string_view text) { return *vorn_json::parse(text); }

// Returns "decoded" on success, so one string comparison covers both outcomes. On failure it also
// checks that the error code is kInvalidParams and returns the full message, prefix included.
template <class Input>
std::string failure(std::string_view text) {
  auto r = decode_tool_arguments<Input>(args(text));
  if (r) return "decoded";
  EXPECT_EQ(r.error().code, kInvalidParams);
  return r.error().message;
}

// The expected message is stored without the shared prefix, and the loops add kDecodeFailurePrefix
// back.
struct DecodeCase {
  const char* arguments;
  const char* error;  // after "failed to deserialize parameters: "
};

// Keys are case-sensitive, so "Amount" leaves amount missing. Numbers are refused for string
// fields, with float and integer named apart. The reported error is not simply the first bad key
// in the text: with wallet 1 and amount 2, the amount's value is named. A wrongly typed recipient
// is reported before the missing amount.
TEST(DecodeArguments, WalletSendRefusals) {
  const DecodeCase cases[] = {
      {R"({})", "missing field `wallet`"},
      {R"({"wallet":"w","recipient":"r"})", "missing field `amount`"},
      {R"({"wallet":"w","recipient":"r","Amount":"1"})", "missing field `amount`"},
      {R"({"wallet":"w","recipient":"r","amount":1.5})", "invalid type: floating point `1.5`, expected a string"},
      {R"({"wallet":"w","recipient":"r","amount":2})", "invalid type: integer `2`, expected a string"},
      {R"({"wallet":"w","recipient":"r","amount":"1","slk":7})", "invalid type: integer `7`, expected a string"},
      {R"({"wallet":1,"recipient":"r","amount":2})", "invalid type: integer `2`, expected a string"},
      {R"({"wallet":"w","recipient":5})", "invalid type: integer `5`, expected a string"},
      {R"({"wallet":null,"recipient":"r","amount":"1"})", "invalid type: null, expected a string"},
  };
  // Each failure prints its own argument text.
  for (const auto& c : cases) {
    EXPECT_EQ(failure<WalletSendInput>(c.arguments), std::string(kDecodeFailurePrefix) + c.error) << c.arguments;
  }
}

// An empty wallet name is accepted, slk null counts as absent, and unknown keys are ignored. With
// a duplicated key the last value wins: "1" then "2" decodes to "2".
TEST(DecodeArguments, WalletSendAccepts) {
  auto r =
      decode_tool_arguments<WalletSendInput>(args(R"({"wallet":"","recipient":"r","amount":"1","slk":null,"x":[1]})"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->wallet, "");
  EXPECT_FALSE(r->slk);
  auto last =
      decode_tool_arguments<WalletSendInput>(args(R"({"wallet":"w","recipient":"r","amount":"1","amount":"2"})"));
  ASSERT_TRUE(last);
  EXPECT_EQ(last->amount, "2");
}

// Absent arguments decode like {}, so inputs with no required field succeed. Unknown keys are
// ignored even when nested. WalletSendInput still reports its first required field, wallet, as
// missing.
TEST(DecodeArguments, AbsentArgumentsAreTheEmptyObject) {
  auto list = decode_tool_arguments<WalletListInput>(std::nullopt);
  ASSERT_TRUE(list);
  EXPECT_FALSE(list->slk);
  EXPECT_TRUE(decode_tool_arguments<AddressBookListInput>(std::nullopt));
  EXPECT_TRUE(decode_tool_arguments<WcSessionsInput>(args(R"({"anything":{"at":"all"}})")));
  EXPECT_EQ(decode_tool_arguments<WalletSendInput>(std::nullopt).error().message,
            "failed to deserialize parameters: missing field `wallet`");
}

// duration_secs must be a non-negative JSON integer: -1 is an invalid value, while 3600.0 and
// "3600" are invalid types. Here null is not absence: booleans, lists and the constraint map
// refuse it. A constraint may be an object or a positional array; one element is too short and
// four are too many.
TEST(DecodeArguments, RequestSlk) {
  const DecodeCase cases[] = {
      {R"({"name":"n","wallet_names":[],"duration_secs":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"name":"n","wallet_names":[],"duration_secs":3600.0})",
       "invalid type: floating point `3600.0`, expected u64"},
      {R"({"name":"n","wallet_names":[],"duration_secs":"3600"})", "invalid type: string \"3600\", expected u64"},
      {R"({"name":"n","wallet_names":[],"duration_secs":1,"can_send":null})", "invalid type: null, expected a boolean"},
      {R"({"name":"n","wallet_names":[],"duration_secs":1,"whitelist":null})",
       "invalid type: null, expected a sequence"},
      {R"({"name":"n","wallet_names":[null],"duration_secs":1})", "invalid type: null, expected a string"},
      {R"({"name":"n","wallet_names":[],"duration_secs":1,"token_constraints":null})",
       "invalid type: null, expected a map"},
      {R"({"name":"n","wallet_names":[],"duration_secs":1,"token_constraints":{"M":["1"]}})",
       "invalid length 1, expected struct TokenConstraintInput with 3 elements"},
      {R"({"name":"n","wallet_names":[],"duration_secs":1,"token_constraints":{"M":["1","2",[],"x"]}})",
       "invalid length 4, expected fewer elements in array"},
      {R"({"name":"n","wallet_names":[],"duration_secs":1,"token_constraints":{"M":"x"}})",
       "invalid type: string \"x\", expected struct TokenConstraintInput"},
      {R"({"name":"n","wallet_names":[],"duration_secs":1,"token_constraints":{"M":{"recipient_whitelist":null}}})",
       "invalid type: null, expected a sequence"},
      {R"({"name":"n","duration_secs":1})", "missing field `wallet_names`"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failure<RequestSlkInput>(c.arguments), std::string(kDecodeFailurePrefix) + c.error) << c.arguments;
  }

  // This succeeds with duration 0 and a null max_slippage_bps. Omitted booleans come out false and
  // omitted lists empty.
  auto r = decode_tool_arguments<RequestSlkInput>(args(
      R"({"name":"n","wallet_names":[],"duration_secs":0,"max_slippage_bps":null,
          "token_constraints":{"A":{},"B":["1","2"],"":{"total_budget":"3","recipient_whitelist":["R"]}}})"));
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->can_balance || r->can_receive || r->can_send || r->can_sign || r->can_send_tokens || r->can_swap);
  EXPECT_TRUE(r->whitelist.empty() && r->allowed_tokens.empty() && r->denied_tokens.empty());
  EXPECT_FALSE(r->max_slippage_bps);
  // An empty object leaves every constraint field unset. A two-element array fills the first two
  // fields and leaves the list empty. The empty string is kept as an ordinary key.
  ASSERT_EQ(r->token_constraints.size(), 3u);
  EXPECT_EQ(r->token_constraints.at("A"), (TokenConstraintInput{std::nullopt, std::nullopt, {}}));
  EXPECT_EQ(r->token_constraints.at("B"), (TokenConstraintInput{"1", "2", {}}));
  EXPECT_EQ(r->token_constraints.at(""), (TokenConstraintInput{std::nullopt, "3", {"R"}}));
}

// Bounds follow the field widths. 65535 is the largest u16 and is accepted, 65536 is refused, and
// 4294967296, one past the u32 range, is refused for limit. The after and before fields take
// negatives, and "max" is accepted as an amount string.
TEST(DecodeArguments, IntegerRanges) {
  EXPECT_EQ(failure<WalletSwapInput>(
                R"({"wallet":"w","input_mint":"a","output_mint":"b","amount":"1","slippage_bps":65536})"),
            "failed to deserialize parameters: invalid value: integer `65536`, expected u16");
  EXPECT_EQ(failure<WalletSwapInput>(
                R"({"wallet":"w","input_mint":"a","output_mint":"b","amount":"max","slippage_bps":65535})"),
            "decoded");
  EXPECT_EQ(failure<WalletTransactionsInput>(R"({"wallet":"w","filter":{"limit":4294967296}})"),
            "failed to deserialize parameters: invalid value: integer `4294967296`, expected u32");
  EXPECT_EQ(failure<WalletTransactionsInput>(R"({"wallet":"w","filter":{"after":-5,"before":-1}})"), "decoded");
}

// A string filter is refused. The array form here needs exactly 9 elements: 8 is too short and 10
// too long.
TEST(DecodeArguments, TransactionFilter) {
  const std::string nulls8 = "[null,null,null,null,null,null,null,null]";
  EXPECT_EQ(failure<WalletTransactionsInput>(R"({"wallet":"w","filter":"recent"})"),
            "failed to deserialize parameters: invalid type: string \"recent\", expected struct TxFilterInput");
  EXPECT_EQ(failure<WalletTransactionsInput>(R"({"wallet":"w","filter":)" + nulls8 + "}"),
            "failed to deserialize parameters: invalid length 8, expected struct TxFilterInput with 9 elements");
  EXPECT_EQ(failure<WalletTransactionsInput>(
                R"({"wallet":"w","filter":[null,null,null,null,null,null,null,null,null,null]})"),
            "failed to deserialize parameters: invalid length 10, expected fewer elements in array");

  // A null filter leaves the filter unset, while {} sets one with every field at its default.
  auto none = decode_tool_arguments<WalletTransactionsInput>(args(R"({"wallet":"w","filter":null})"));
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->filter);
  auto empty = decode_tool_arguments<WalletTransactionsInput>(args(R"({"wallet":"w","filter":{}})"));
  ASSERT_TRUE(empty && empty->filter);
  // Position 0 is direction, 5 is after and 7 is limit. The nulls leave the other fields unset.
  auto positional = decode_tool_arguments<WalletTransactionsInput>(
      args(R"({"wallet":"w","filter":["sent",null,null,null,null,-3,null,5,null]})"));
  ASSERT_TRUE(positional && positional->filter);
  EXPECT_EQ(positional->filter->direction, "sent");
  EXPECT_EQ(positional->filter->after, -3);
  EXPECT_EQ(positional->filter->limit, 5u);
}

}  // namespace
