/*
 * Checks how an Slk's validity window and revoked flag give a status at a given instant, how
 * decimal amount text is read into a fixed-point u128 with twelve places, and how the remaining
 * budget comes from a key's total and used amounts. The small builders fill only the fields each
 * check reads and leave the rest of the Slk at its defaults.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/slk_amount.hpp"
#include "core/slk_status.hpp"

namespace {

using namespace std::chrono_literals;
using vorn_codec::u128;
using vorn_codec::UtcTime;
using vorn_core::SlkStatus;

// Builds a UtcTime from a raw nanosecond count, so each case can sit exactly one nanosecond off a
// window edge.
UtcTime at(std::int64_t ns) { return UtcTime{std::chrono::nanoseconds{ns}}; }

// Sets only the window and the revoked flag, so status depends on these three fields alone.
vorn_core::Slk window_key(UtcTime from, UtcTime until, bool revoked = false) {
  vorn_core::Slk k;
  k.valid_from = from;
  k.valid_until = until;
  k.revoked = revoked;
  return k;
}

// Both edges count as Active: from and until are themselves inside, and only one nanosecond
// outside either edge changes the status.
TEST(SlkStatus, WindowEdgesToTheNanosecond) {
  const UtcTime from = at(1'700'000'000'000'000'000);
  const UtcTime until = from + 3600s;
  const auto key = window_key(from, until);
  struct Case {
    UtcTime now;
    SlkStatus want;
  } cases[] = {
      {from - 1ns, SlkStatus::Pending}, {from, SlkStatus::Active},       {from + 1ns, SlkStatus::Active},
      {until - 1ns, SlkStatus::Active}, {until, SlkStatus::Active},      {until + 1ns, SlkStatus::Expired},
  };
  for (const auto& c : cases) {
    // Streams the case's offset from the window start in nanoseconds, so a failure shows which
    // edge broke.
    EXPECT_EQ(vorn_core::status(key, c.now), c.want) << (c.now - from).count();
    EXPECT_EQ(vorn_core::is_active(key, c.now), c.want == SlkStatus::Active);
  }
}

// Revoked outranks the window: before, inside and after it the status is Revoked, and the
// overloads that take no instant agree.
TEST(SlkStatus, RevokedWinsEverywhere) {
  const UtcTime from = at(1'000'000'000);
  const auto key = window_key(from, from + 10s, true);
  for (UtcTime now : {from - 1s, from + 5s, from + 20s}) {
    EXPECT_EQ(vorn_core::status(key, now), SlkStatus::Revoked);
    EXPECT_FALSE(vorn_core::is_active(key, now));
  }
  EXPECT_EQ(vorn_core::status(key), SlkStatus::Revoked);
  EXPECT_FALSE(vorn_core::is_active(key));
}

// With until one second before from, no instant is Active. At from - 1ns the time is already past
// until but still reads Pending, so the before-start check comes ahead of the after-end check.
// From from onward it is Expired.
TEST(SlkStatus, InvertedWindowIsNeverActive) {
  const UtcTime from = at(5'000'000'000);
  const auto key = window_key(from, from - 1s);
  EXPECT_EQ(vorn_core::status(key, from - 2s), SlkStatus::Pending);
  EXPECT_EQ(vorn_core::status(key, from - 1ns), SlkStatus::Pending);
  EXPECT_EQ(vorn_core::status(key, from), SlkStatus::Expired);
  EXPECT_EQ(vorn_core::status(key, from + 1s), SlkStatus::Expired);
}

// The one-argument overloads read the present clock; hour-wide margins keep these cases stable
// however long the calls take.
TEST(SlkStatus, PresentInstantAndTexts) {
  const UtcTime now = vorn_codec::utc_now();
  EXPECT_EQ(vorn_core::status(window_key(now - 3600s, now + 3600s)), SlkStatus::Active);
  EXPECT_EQ(vorn_core::status(window_key(now + 3600s, now + 7200s)), SlkStatus::Pending);
  EXPECT_EQ(vorn_core::status(window_key(now - 7200s, now - 3600s)), SlkStatus::Expired);
  EXPECT_EQ(vorn_core::to_string(SlkStatus::Active), "Active");
  EXPECT_EQ(vorn_core::to_string(SlkStatus::Expired), "Expired");
  EXPECT_EQ(vorn_core::to_string(SlkStatus::Revoked), "Revoked");
  EXPECT_EQ(vorn_core::to_string(SlkStatus::Pending), "Pending");
}

// Twelve fractional places, as the cases below show: "0.000000000001" reads as 1 and "0.000000001"
// as 1000.
constexpr u128 kScale = vorn_core::kAmountScale;

// All 128 bits set, the largest u128.
u128 max_u128() { return ~static_cast<u128>(0); }

// Prepends one digit per division by ten, so 120 gives "0", then "20", then "120"; zero is handled
// first because the loop would leave the string empty.
std::string u128_text(u128 v) {
  if (v == 0) return "0";
  std::string s;
  for (; v > 0; v /= 10) s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
  return s;
}

// Places past the twelfth are dropped, not rounded, and are not read at all: "1.1234567890129" and
// "1.123456789012xyz" both give 1.123456789012. Leading zeros, a plus sign, a bare trailing dot
// and surrounding white space are accepted.
TEST(ParseAmount, ReadsFixedPoint) {
  struct Case {
    std::string text;
    u128 want;
  } cases[] = {
      {"1.5", 15 * kScale / 10},
      {" \t2.25\n ", 225 * kScale / 100},
      {"\u00a0\u30003\u2028", 3 * kScale},  // Unicode white space around
      {"5", 5 * kScale},
      {"5.", 5 * kScale},
      {"+5", 5 * kScale},
      {"007.5", 75 * kScale / 10},
      {"0.000000001", 1000},
      {"0.000000000001", 1},
      {"0.0000000000009", 0},
      {"1.1234567890129", 1'123'456'789'012},
      {"1.123456789012xyz", 1'123'456'789'012},
      {"1.1234567890123.4", 1'123'456'789'012},
      {"0", 0},
      {"0.05", 5 * kScale / 100},
  };
  for (const auto& c : cases) EXPECT_EQ(vorn_core::parse_amount(c.text), c.want) << c.text;
}

// Failure and a real zero share the result 0, so the caller cannot tell "0" from bad text. Here
// the two-byte character sits at the twelfth place, inside the part that is read, so unlike the
// trailing "xyz" above it makes the whole text fail.
TEST(ParseAmount, UnreadableTextGivesZero) {
  const std::string fraction_then_two_byte = "1.12345678901\u00e9";
  for (const std::string text :
       {"", "   ", ".5", ".", "+", "-", "-1.5", "1.-5", "1.2.3", "1 .5", "1. 5", "1e3", "1,5", "abc", "1.+5", "++5",
        "1_000", "\u0661", fraction_then_two_byte.c_str()}) {
    EXPECT_EQ(vorn_core::parse_amount(text), 0u) << text;
  }
}

TEST(ParseAmount, TopOfTheRange) {
  const u128 max = max_u128();
  // Splits the largest u128 into whole and fractional parts; padding the fraction with zeros to
  // twelve places makes the joined text read back as exactly max.
  const std::string whole = u128_text(max / kScale);
  std::string places = u128_text(max % kScale);
  places.insert(0, 12 - places.size(), '0');
  const std::string largest = whole + "." + places;
  EXPECT_EQ(vorn_core::parse_amount(largest), max);

  std::string one_more = largest;
  // The last digit of max is 5 (see the largest total in the budget table), so adding one gives 6
  // with no carry, one unit above max.
  one_more.back() = static_cast<char>(one_more.back() + 1);
  EXPECT_EQ(vorn_core::parse_amount(one_more), 0u);
  EXPECT_EQ(vorn_core::parse_amount(u128_text(max / kScale + 1)), 0u);
  // The whole part alone fits u128, but multiplying it by kScale overflows, and that must also
  // give 0.
  EXPECT_EQ(vorn_core::parse_amount(u128_text(max)), 0u);  // whole part fits u128, scaled does not
  // Ten times max, so the digits overflow before any scaling.
  EXPECT_EQ(vorn_core::parse_amount(u128_text(max) + "0"), 0u);
}

// Fills only the total limit and the used amount, both as text that remaining_budget parses.
vorn_core::Slk budget_key(std::optional<std::string> total, std::string used) {
  vorn_core::Slk k;
  k.constraints.total_amount = std::move(total);
  k.amount_used = std::move(used);
  return k;
}

// No total means no budget. Otherwise the result is total minus used, clamped at zero and printed
// with nine places, truncated; unreadable text counts as zero. Example: used "0.0000000015" reads
// as 1500 units, and 2·10^12 − 1500 = 1999999998500 prints as "1.999999998".
TEST(RemainingBudget, Table) {
  struct Case {
    std::optional<std::string> total;
    std::string used;
    std::optional<std::string> want;
  } cases[] = {
      {std::nullopt, "0", std::nullopt},
      {"10", "2.5", "7.500000000"},
      {"1.5", "0", "1.500000000"},
      {"1", "2", "0.000000000"},
      {"0.000000000999", "0", "0.000000000"},
      {"abc", "0", "0.000000000"},
      {"3", "x", "3.000000000"},
      {"1.0", "0", "1.000000000"},
      {"0.5", "0.75", "0.000000000"},
      {"2", "0.0000000015", "1.999999998"},
      {"340282366920938463463374607.431768211455", "0", "340282366920938463463374607.431768211"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vorn_core::remaining_budget(budget_key(c.total, c.used)), c.want) << c.total.value_or("none");
  }
}

}  // namespace
