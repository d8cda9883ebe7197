/*
 * Offline tests for the wallet's amount and text helpers. They cover decimal token amounts parsed
 * into raw integers for a given number of decimals, SOL to lamports, raw amounts rendered back as
 * text, SOL display strings, which RPC error texts count as retryable, and the backoff of
 * with_rpc_retry. Error cases compare to_string(), which puts "RPC error: " in front of the bare
 * text. Retry sleeps go through an injected callback, so no test actually waits.
 */
#include <gtest/gtest.h>

#include <string>

#include "wallet/rpc.hpp"
#include "wallet/rpc_amounts.hpp"
#include "wallet/rpc_text.hpp"

namespace vorn_wallet {
namespace {

// Decimals are held as int and narrowed to uint8_t at the call.
struct RawCase {
  const char* text;
  int decimals;
  std::uint64_t raw;
};

TEST(TokenUiToRaw, ReadsExactAmounts) {
  // Worked example: "1.5" with 9 decimals is 1×10^9 plus the fraction "5" padded to 500000000,
  // giving 1,500,000,000. "1" with 19 decimals is 10^19, which still fits below UINT64_MAX (about
  // 1.8×10^19).
  const RawCase cases[] = {
      {"1.5", 9, 1'500'000'000},
      {" 2 ", 0, 2},
      {".5", 2, 50},
      {"1.", 6, 1'000'000},
      {".", 3, 0},
      {"0.000000001", 9, 1},
      {"1.50000000000", 9, 1'500'000'000},  // zeros past the precision are exact
      {"18446744073709551615", 0, UINT64_MAX},
      {"\u00a0\u30007\t", 1, 70},  // Unicode blanks are trimmed
      {"1", 19, 10'000'000'000'000'000'000ull},
      {"007.25", 2, 725},
  };
  for (const auto& c : cases) {
    auto r = token_ui_to_raw(c.text, static_cast<std::uint8_t>(c.decimals));
    // ASSERT stops at the first case that fails, and the message shows the parser's error.
    ASSERT_TRUE(r.has_value()) << c.text << ": " << r.error().to_string();
    EXPECT_EQ(*r, c.raw) << c.text;
  }
}

struct ErrCase {
  const char* text;
  int decimals;
  const char* error;
};

TEST(TokenUiToRaw, RefusesWithFixedTexts) {
  // Overflow has two texts. "Too large or invalid" means the digits do not parse as a u64. "Too
  // large" means scaling overflows: UINT64_MAX×10 for 1 decimal is an example. With 20 decimals, a
  // whole number fails on the decimals, while a number with a fraction fails on the fraction.
  // Echoed texts are trimmed, and a trailing 9 past 9 places is refused rather than rounded.
  const ErrCase cases[] = {
      {"", 9, "RPC error: Amount cannot be empty"},
      {"   ", 9, "RPC error: Amount cannot be empty"},
      {"1.2.3", 9, "RPC error: Invalid amount format: 1.2.3"},
      {"+5", 9, "RPC error: Invalid amount: +5"},
      {"1e3", 9, "RPC error: Invalid amount: 1e3"},
      {"1.-5", 9, "RPC error: Invalid amount: 1.-5"},
      {"-1", 9, "RPC error: Amount cannot be negative"},
      {"1-2", 0, "RPC error: Amount too large or invalid: 1-2"},
      {"18446744073709551616", 0, "RPC error: Amount too large or invalid: 18446744073709551616"},
      {"18446744073709551615", 1, "RPC error: Amount too large: 18446744073709551615"},
      {"1", 20, "RPC error: Decimals too large: 20"},
      {"1.5", 20, "RPC error: Invalid fractional part: 1.5"},
      {" 0.0000000019 ", 9, "RPC error: Too many decimal places (at most 9): 0.0000000019"},
      {"0.5", 0, "RPC error: Too many decimal places (at most 0): 0.5"},
  };
  for (const auto& c : cases) {
    auto r = token_ui_to_raw(c.text, static_cast<std::uint8_t>(c.decimals));
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error().to_string(), c.error);
  }
}

TEST(SolToLamports, ParsesAndRefuses) {
  // SOL uses 9 decimals, so 0.5 gives 500,000,000 lamports. "-0" is refused as negative even
  // though its value is zero, and NaN/infinity spellings are refused with the input echoed back.
  EXPECT_EQ(sol_to_lamports(" 0.5 ").value(), 500'000'000u);
  EXPECT_EQ(sol_to_lamports("2").value(), 2'000'000'000u);
  for (const char* name : {"NaN", "nan", "INF", "Infinity"}) {
    EXPECT_EQ(sol_to_lamports(name).error().to_string(), std::string("RPC error: Invalid amount: ") + name);
  }
  EXPECT_EQ(sol_to_lamports("-0").error().text, "Amount cannot be negative");
  EXPECT_EQ(sol_to_lamports(" ").error().text, "Amount cannot be empty");
  EXPECT_EQ(sol_to_lamports("1e9").error().text, "Invalid amount: 1e9");
}

// The output always has exactly `decimals` digits after the point, and no point when decimals is
// 0. For 5 with 3 decimals, the result is padded to "0.005".
TEST(TokenRawToUi, KeepsEveryDecimal) {
  EXPECT_EQ(token_raw_to_ui(1'500'000'000, 9), "1.500000000");
  EXPECT_EQ(token_raw_to_ui(5, 3), "0.005");
  EXPECT_EQ(token_raw_to_ui(5, 0), "5");
  EXPECT_EQ(token_raw_to_ui(0, 2), "0.00");
  EXPECT_EQ(token_raw_to_ui(UINT64_MAX, 19), "1.8446744073709551615");
  EXPECT_EQ(token_raw_to_ui(1, 25), "0.0000000000000000000000001");  // wider than 10^19: no overflow
}

// The number of places depends on the raw value. Below 100,000 lamports there are 9 places, below
// 10^9 there are 6, and from 10^9 up there are 4. So 999,999,999 rounds up to "1.000000" while
// still using 6 places, and 12,345,678,900 rounds to 12.3457.
TEST(FormatLamportsAsSol, PicksPlacesByMagnitude) {
  EXPECT_EQ(format_lamports_as_sol(0), "0.000000000 SOL");
  EXPECT_EQ(format_lamports_as_sol(99'999), "0.000099999 SOL");
  EXPECT_EQ(format_lamports_as_sol(100'000), "0.000100 SOL");
  EXPECT_EQ(format_lamports_as_sol(999'999'999), "1.000000 SOL");
  EXPECT_EQ(format_lamports_as_sol(1'000'000'000), "1.0000 SOL");
  EXPECT_EQ(format_lamports_as_sol(12'345'678'900), "12.3457 SOL");
}

// Matching is a case-sensitive substring test. The status numbers 503, 429 and 502 count anywhere
// in the text, as do "connection failed" and lowercase "timeout". "Timeout", "timed out", 400 and
// "Connection refused" do not count.
TEST(RetryRule, MatchesMarkersCaseSensitively) {
  EXPECT_TRUE(is_retryable_rpc_error("RPC error: HTTP status 503 Service Unavailable"));
  EXPECT_TRUE(is_retryable_rpc_error("x 429 y"));
  EXPECT_TRUE(is_retryable_rpc_error("502"));
  EXPECT_TRUE(is_retryable_rpc_error("connection failed: Couldn't connect to server"));
  EXPECT_TRUE(is_retryable_rpc_error("read timeout"));
  EXPECT_FALSE(is_retryable_rpc_error("Timeout"));
  EXPECT_FALSE(is_retryable_rpc_error("request timed out after 30000 ms"));
  EXPECT_FALSE(is_retryable_rpc_error("HTTP status 400 Bad Request"));
  EXPECT_FALSE(is_retryable_rpc_error("Connection refused"));
}

// Three attempts are made in total. The pauses are 100 ms, then 200 ms, and there is none after
// the last attempt.
TEST(RetryRule, SleepsDoubleAndStopAfterThreeAttempts) {
  std::vector<long> sleeps;
  int calls = 0;
  auto r = with_rpc_retry<int>(
      [&]() -> std::expected<int, std::string> {
        ++calls;
        return std::unexpected(std::string("HTTP status 503"));
      },
      [&](std::chrono::milliseconds d) { sleeps.push_back(static_cast<long>(d.count())); });
  EXPECT_FALSE(r);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(sleeps, (std::vector<long>{100, 200}));

  calls = 0;
  sleeps.clear();
  // A success on the second attempt ends the loop after a single 100 ms pause.
  auto ok = with_rpc_retry<int>(
      [&]() -> std::expected<int, std::string> {
        if (++calls < 2) return std::unexpected(std::string("429"));
        return 7;
      },
      [&](std::chrono::milliseconds d) { sleeps.push_back(static_cast<long>(d.count())); });
  EXPECT_EQ(ok.value(), 7);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(sleeps, (std::vector<long>{100}));
}

TEST(TextHelpers, ParseU64AndUpperCase) {
  // A leading plus is accepted, but not on its own. A minus, a dot and any value above UINT64_MAX
  // are rejected.
  EXPECT_EQ(parse_u64_decimal("+12"), 12u);
  EXPECT_EQ(parse_u64_decimal("18446744073709551615"), UINT64_MAX);
  EXPECT_FALSE(parse_u64_decimal("18446744073709551616"));
  EXPECT_FALSE(parse_u64_decimal(""));
  EXPECT_FALSE(parse_u64_decimal("+"));
  EXPECT_FALSE(parse_u64_decimal("-1"));
  EXPECT_FALSE(parse_u64_decimal("1.0"));
  // A two-byte UTF-8 letter is uppercased along with the ASCII letters.
  EXPECT_EQ(to_upper_unicode("mSol\xc3\xa9"), "MSOL\xc3\x89");
}

}  // namespace
}  // namespace vorn_wallet
