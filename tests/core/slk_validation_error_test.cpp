/*
 * Pins down the fourteen SLK validation errors. For each one a golden table fixes its code,
 * compact JSON, user message and debug text, and reading that JSON back must give an equal value.
 * Further cases show what reading tolerates (field order, unknown fields, a numeric code from a
 * parsed value, an array form) and the exact message for each way reading fails. The last test
 * covers how times are worded in messages.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/slk_validation_error.hpp"
#include "json/parse.hpp"
#include "json/write.hpp"

namespace {

using E = vorn_core::SlkValidationError;
using vorn_json::In;
using vorn_json::Source;

// Parses fixed RFC 3339 text; only well-formed constants are passed in, so the result is used
// directly.
vorn_codec::UtcTime at_time(std::string_view text) { return *vorn_codec::parse_rfc3339(text); }

// One error value with the three texts it must produce; the JSON text is also what it must be read
// back from.
struct Golden {
  E error;
  const char* json;
  const char* message;
  const char* debug;
};

// Entry i must be the variant at index i with code kSlkValidationCodes[i], so this order follows
// the variant order. The JSON keeps a time's full fraction (.999, .000001, .000000001) while the
// message drops it. Amounts such as "1e3" stay text and are never parsed. The message keeps a
// newline in a recipient as it is, while the JSON and debug text escape it.
std::vector<Golden> goldens() {
  return {
      {E{E::TokenNotFound{}}, R"({"code":"TOKEN_NOT_FOUND"})", "SLK token not found", "TokenNotFound"},
      {E{E::TokenRevoked{at_time("2025-12-31T23:59:59.999Z")}},
       R"({"code":"TOKEN_REVOKED","revoked_at":"2025-12-31T23:59:59.999Z"})",
       "SLK was revoked at 2025-12-31 23:59:59 UTC", "TokenRevoked { revoked_at: 2025-12-31T23:59:59.999Z }"},
      {E{E::TokenExpired{at_time("2025-03-01T08:30:00.000001Z")}},
       R"({"code":"TOKEN_EXPIRED","expired_at":"2025-03-01T08:30:00.000001Z"})",
       "SLK expired at 2025-03-01 08:30:00 UTC", "TokenExpired { expired_at: 2025-03-01T08:30:00.000001Z }"},
      {E{E::TokenNotYetValid{at_time("2025-03-01T08:30:00.000000001Z")}},
       R"({"code":"TOKEN_NOT_YET_VALID","valid_from":"2025-03-01T08:30:00.000000001Z"})",
       "SLK not valid until 2025-03-01 08:30:00 UTC",
       "TokenNotYetValid { valid_from: 2025-03-01T08:30:00.000000001Z }"},
      {E{E::WalletNotInScope{"w1", {"a", "b\"c"}}}, R"({"code":"WALLET_NOT_IN_SCOPE","wallet_id":"w1","allowed":["a","b\"c"]})",
       "Wallet w1 is not in SLK scope", R"(WalletNotInScope { wallet_id: "w1", allowed: ["a", "b\"c"] })"},
      {E{E::PermissionDenied{"wallet_send", "can_send"}},
       R"({"code":"PERMISSION_DENIED","operation":"wallet_send","required":"can_send"})",
       "SLK lacks 'wallet_send' permission (requires 'can_send')",
       R"(PermissionDenied { operation: "wallet_send", required: "can_send" })"},
      {E{E::AmountExceedsPerTx{"2", "1.5"}}, R"({"code":"AMOUNT_EXCEEDS_PER_TX","requested":"2","max":"1.5"})",
       "Requested 2 exceeds per-tx limit of 1.5", R"(AmountExceedsPerTx { requested: "2", max: "1.5" })"},
      {E{E::AmountExceedsBudget{"0.000000001", "1e3", "10"}},
       R"({"code":"AMOUNT_EXCEEDS_BUDGET","requested":"0.000000001","remaining":"1e3","total":"10"})",
       "Requested 0.000000001 exceeds remaining budget of 1e3 (total: 10)",
       R"(AmountExceedsBudget { requested: "0.000000001", remaining: "1e3", total: "10" })"},
      {E{E::RecipientNotWhitelisted{""}}, R"({"code":"RECIPIENT_NOT_WHITELISTED","recipient":""})",
       "Recipient  not in whitelist", R"(RecipientNotWhitelisted { recipient: "" })"},
      {E{E::TokenMintNotAllowed{"M"}}, R"({"code":"TOKEN_MINT_NOT_ALLOWED","mint":"M"})",
       "Token M is not allowed by SLK", R"(TokenMintNotAllowed { mint: "M" })"},
      {E{E::TokenMintDenied{"M"}}, R"({"code":"TOKEN_MINT_DENIED","mint":"M"})", "Token M is explicitly denied by SLK",
       R"(TokenMintDenied { mint: "M" })"},
      {E{E::TokenAmountExceedsPerTx{"M", "5", "1"}},
       R"({"code":"TOKEN_AMOUNT_EXCEEDS_PER_TX","mint":"M","requested":"5","max":"1"})",
       "Token M: requested 5 exceeds per-tx limit of 1",
       R"(TokenAmountExceedsPerTx { mint: "M", requested: "5", max: "1" })"},
      {E{E::TokenBudgetExceeded{"M", "5", "2", "10"}},
       R"({"code":"TOKEN_BUDGET_EXCEEDED","mint":"M","requested":"5","remaining":"2","total":"10"})",
       "Token M: requested 5 exceeds remaining budget of 2 (total: 10)",
       R"(TokenBudgetExceeded { mint: "M", requested: "5", remaining: "2", total: "10" })"},
      {E{E::TokenRecipientNotWhitelisted{"M", "R\n"}},
       R"({"code":"TOKEN_RECIPIENT_NOT_WHITELISTED","mint":"M","recipient":"R\n"})",
       "Token M: recipient R\n not in whitelist", R"(TokenRecipientNotWhitelisted { mint: "M", recipient: "R\n" })"},
  };
}

TEST(SlkValidationError, AllFourteenCodesWrittenReadAndWorded) {
  const auto cases = goldens();
  // Stops the test before the loop if a variant is added or dropped without a golden row.
  ASSERT_EQ(cases.size(), 14u);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(c.error.kind.index(), i);
    EXPECT_EQ(c.error.code(), vorn_core::kSlkValidationCodes[i]);
    // The code is written first, then the fields in the variant's field order.
    EXPECT_EQ(vorn_json::to_compact(vorn_core::to_value(c.error)), c.json);
    EXPECT_EQ(c.error.message(), c.message);
    EXPECT_EQ(vorn_core::debug_text(c.error), c.debug);
    // Reading the written JSON must restore an equal error, so writing and reading agree field for
    // field.
    auto back = vorn_json::from_text(c.json, vorn_core::read_slk_validation_error);
    ASSERT_TRUE(back) << c.json << ": " << back.error().to_string();
    EXPECT_EQ(*back, c.error) << c.json;
  }
}

// A time given with an offset is normalized on write: "10:30:00+02:00" comes back as "08:30:00Z",
// with no fraction when the fraction is zero.
TEST(SlkValidationError, ReadingIsLenientOnOrderAndExtras) {
  auto later_code = vorn_json::from_text(R"({"revoked_at":"2025-03-01T10:30:00+02:00","code":"TOKEN_REVOKED"})",
                                         vorn_core::read_slk_validation_error);
  ASSERT_TRUE(later_code) << later_code.error().to_string();
  EXPECT_EQ(vorn_json::to_compact(vorn_core::to_value(*later_code)),
            R"({"code":"TOKEN_REVOKED","revoked_at":"2025-03-01T08:30:00Z"})");

  // Unknown fields are skipped whatever their type, even "mint" as a number on a variant that has
  // no mint.
  auto extras = vorn_json::from_text(R"({"code":"TOKEN_NOT_FOUND","x":[1,{"y":null}],"mint":5})",
                                     vorn_core::read_slk_validation_error);
  ASSERT_TRUE(extras);
  EXPECT_EQ(*extras, E{E::TokenNotFound{}});

  // A field that belongs to another variant, next to the right ones, is ignored as well.
  auto other_field = vorn_json::from_text(R"({"code":"TOKEN_EXPIRED","mint":"M","expired_at":"2025-03-01T08:30:00Z"})",
                                          vorn_core::read_slk_validation_error);
  ASSERT_TRUE(other_field);

  // A numeric code is the variant index, so 5 is PermissionDenied; it is accepted only when read
  // from an already parsed value.
  const auto index = vorn_json::parse(R"({"code":5,"operation":"o","required":"r"})");
  auto by_index = vorn_core::read_slk_validation_error(In{*index, Source::Value, {}});
  ASSERT_TRUE(by_index) << by_index.error().to_string();
  EXPECT_EQ(*by_index, (E{E::PermissionDenied{"o", "r"}}));

  // The array form puts the code first and then the variant's fields in order.
  auto array_form =
      vorn_json::from_text(R"(["TOKEN_MINT_DENIED","M"])", vorn_core::read_slk_validation_error);
  ASSERT_TRUE(array_form) << array_form.error().to_string();
  EXPECT_EQ(*array_form, E{E::TokenMintDenied{"M"}});
}

// Messages are matched word for word. An unknown code is checked case-sensitively and the message
// lists all fourteen codes in variant order; 14 is one past the last index. For the array form the
// length counts the fields after the code, so ["TOKEN_REVOKED"] has 0 of the 1 it needs.
TEST(SlkValidationError, Failures) {
  const std::string codes =
      "one of `TOKEN_NOT_FOUND`, `TOKEN_REVOKED`, `TOKEN_EXPIRED`, `TOKEN_NOT_YET_VALID`, `WALLET_NOT_IN_SCOPE`, "
      "`PERMISSION_DENIED`, `AMOUNT_EXCEEDS_PER_TX`, `AMOUNT_EXCEEDS_BUDGET`, `RECIPIENT_NOT_WHITELISTED`, "
      "`TOKEN_MINT_NOT_ALLOWED`, `TOKEN_MINT_DENIED`, `TOKEN_AMOUNT_EXCEEDS_PER_TX`, `TOKEN_BUDGET_EXCEEDED`, "
      "`TOKEN_RECIPIENT_NOT_WHITELISTED`";
  struct Case {
    std::string json;
    std::string error;
  } cases[] = {
      {R"({"code":"token_revoked"})", "unknown variant `token_revoked`, expected " + codes},
      {R"({"code":14})", "invalid value: integer `14`, expected variant index 0 <= i < 14"},
      {R"({"code":-1})", "invalid type: integer `-1`, expected variant identifier"},
      {R"({"code":null})", "invalid type: null, expected variant identifier"},
      {R"({"code":"TOKEN_REVOKED"})", "missing field `revoked_at`"},
      {R"({"code":"TOKEN_BUDGET_EXCEEDED","mint":"M"})", "missing field `requested`"},
      {R"({"code":"TOKEN_MINT_DENIED","mint":"M","mint":"M"})", "duplicate field `mint`"},
      {R"({"code":"AMOUNT_EXCEEDS_PER_TX","requested":1.5,"max":"1"})",
       "invalid type: floating point `1.5`, expected a string"},
      {R"({"code":"RECIPIENT_NOT_WHITELISTED","recipient":null})", "invalid type: null, expected a string"},
      {R"({"code":"WALLET_NOT_IN_SCOPE","wallet_id":"w","allowed":"a"})",
       "invalid type: string \"a\", expected a sequence"},
      {R"({"code":"TOKEN_EXPIRED","expired_at":7})",
       "invalid type: integer `7`, expected an RFC 3339 formatted date and time string"},
      {R"({"mint":"M"})", "missing field `code`"},
      {R"({"code":"TOKEN_NOT_FOUND","code":"TOKEN_NOT_FOUND"})", "duplicate field `code`"},
      {R"("TOKEN_NOT_FOUND")", "invalid type: string \"TOKEN_NOT_FOUND\", expected internally tagged enum SlkValidationError"},
      {R"(["TOKEN_REVOKED"])", "invalid length 0, expected struct variant SlkValidationError::TokenRevoked with 1 element"},
  };
  for (const auto& c : cases) {
    // Numeric codes only count when read from a parsed value; the rest as from text.
    const bool numeric = c.json.find(R"("code":1)") != std::string::npos || c.json.find(R"("code":-)") != std::string::npos;
    const auto v = vorn_json::parse(c.json);
    ASSERT_TRUE(v) << c.json;
    auto r = numeric ? vorn_core::read_slk_validation_error(In{*v, Source::Value, {}})
                     : vorn_json::from_text(c.json, vorn_core::read_slk_validation_error);
    ASSERT_FALSE(r) << c.json;
    EXPECT_EQ(r.error().message, c.error) << c.json;
  }
}

// Message times are cut to whole seconds, not rounded, so .999999999 stays at :59. An offset is
// turned into UTC, which moves 01:00+02:00 back across midnight to 2025-02-28 23:00:00.
TEST(SlkValidationError, MessageTimeDropsFractionAndStaysUtc) {
  EXPECT_EQ(vorn_core::message_time_text(at_time("2024-12-31T23:59:59.999999999Z")), "2024-12-31 23:59:59 UTC");
  EXPECT_EQ(vorn_core::message_time_text(at_time("2025-03-01T01:00:00+02:00")), "2025-02-28 23:00:00 UTC");
  // The allowed list never appears in the message, so any list gives the same text.
  EXPECT_EQ((E{E::WalletNotInScope{"w", {"a", "b", "c"}}}.message()), (E{E::WalletNotInScope{"w", {}}}.message()));
}

}  // namespace
