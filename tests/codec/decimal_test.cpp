/*
 * Exercises the decimal amount codec. parse_units turns a decimal string into an integer count of
 * smallest units at a given number of decimals and returns a result whose error is an AmountError;
 * format_units does the reverse. Table-driven cases pin exact conversions and each error kind. The
 * u128 variants are checked at the type's limit, and a seeded random loop checks that formatting
 * and then parsing returns the original value.
 */
#include <gtest/gtest.h>

#include <random>

#include "codec/decimal.hpp"

namespace {

using vorn_codec::AmountError;
using vorn_codec::u128;

// All bits set: the largest u128, used as the upper bound in the wide tests.
constexpr u128 kU128Max = ~u128{0};

TEST(Decimal, ReadsExactUnits) {
  struct Case {
    const char* text;
    unsigned decimals;
    std::uint64_t units;
  };
  // Each case's units equals the text's value times ten to the decimals: "1.5" at 9 gives 1.5 ×
  // 10^9 = 1'500'000'000, and "5." at 2 gives 500. Digits past the decimals are accepted when they
  // are zero ("1.50" at 1 is 15), leading zeros are ignored, and the last two rows reach the u64
  // maximum exactly.
  const Case cases[] = {
      {"1.5", 9, 1'500'000'000},  {"12", 0, 12},          {".5", 1, 5},           {"5.", 2, 500},
      {"0.000000001", 9, 1},      {"007", 0, 7},          {"1.50", 1, 15},        {"0", 9, 0},
      {"0.0", 0, 0},              {"18446744073709551615", 0, 18446744073709551615ull},
      {"18446744073.709551615", 9, 18446744073709551615ull},
  };
  for (const auto& c : cases) {
    auto r = vorn_codec::parse_units(c.text, c.decimals);
    ASSERT_TRUE(r) << c.text << ": " << vorn_codec::message(r.error());
    EXPECT_EQ(*r, c.units) << c.text;
  }
}

TEST(Decimal, RefusesWhatIsNotExact) {
  struct Case {
    const char* text;
    unsigned decimals;
    AmountError error;
  };
  // Blank or whitespace-only text is Empty. Any sign, exponent, stray space, second point, lone
  // point, comma, word or non-ASCII byte sequence is NotANumber. A nonzero digit past the allowed
  // decimals is TooPrecise, and one above the u64 maximum or anything larger is TooLarge.
  // "18446744074" at 9 decimals is TooLarge because scaling by 10^9 passes that limit.
  const Case cases[] = {
      {"", 9, AmountError::Empty},
      {"  \t", 9, AmountError::Empty},
      {"-1", 9, AmountError::NotANumber},
      {"+1", 9, AmountError::NotANumber},
      {"1e3", 0, AmountError::NotANumber},
      {" 1", 0, AmountError::NotANumber},
      {"1 ", 0, AmountError::NotANumber},
      {"1.2.3", 9, AmountError::NotANumber},
      {".", 9, AmountError::NotANumber},
      {"1,5", 9, AmountError::NotANumber},
      {"NaN", 9, AmountError::NotANumber},
      {"inf", 9, AmountError::NotANumber},
      {"\xd9\xa1", 0, AmountError::NotANumber},
      {"1.5", 0, AmountError::TooPrecise},
      {"0.0000000001", 9, AmountError::TooPrecise},
      {"18446744073709551616", 0, AmountError::TooLarge},
      {"18446744073.709551616", 9, AmountError::TooLarge},
      {"18446744074", 9, AmountError::TooLarge},
      {"99999999999999999999999999", 0, AmountError::TooLarge},
  };
  for (const auto& c : cases) {
    auto r = vorn_codec::parse_units(c.text, c.decimals);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error(), c.error) << c.text;
    // Every error kind has a non-empty message.
    EXPECT_FALSE(vorn_codec::message(r.error()).empty());
  }
}

TEST(Decimal, WideUnits) {
  EXPECT_EQ(vorn_codec::parse_units_u128("340282366920938463463374607431768211455", 0).value(), kU128Max);
  EXPECT_EQ(vorn_codec::parse_units_u128("340282366920938463463374607431768211456", 0).error(), AmountError::TooLarge);
  // With 12 decimals the integer part can reach at most 340282366920938463463374607; one more,
  // scaled by 10^12, passes the u128 maximum.
  EXPECT_EQ(vorn_codec::parse_units_u128("340282366920938463463374607.431768211455", 12).value(), kU128Max);
  EXPECT_EQ(vorn_codec::parse_units_u128("340282366920938463463374608", 12).error(), AmountError::TooLarge);
  EXPECT_EQ(vorn_codec::u128_to_string(kU128Max), "340282366920938463463374607431768211455");
  EXPECT_EQ(vorn_codec::u128_to_string(0), "0");
  EXPECT_EQ(vorn_codec::format_units_u128(kU128Max, 12), "340282366920938463463374607.431768211455");
}

TEST(Decimal, Writes) {
  EXPECT_EQ(vorn_codec::format_units(1'500'000'000, 9), "1.5");
  EXPECT_EQ(vorn_codec::format_units(1, 9), "0.000000001");
  EXPECT_EQ(vorn_codec::format_units(1'000'000'000, 9), "1");
  EXPECT_EQ(vorn_codec::format_units(0, 9), "0");
  EXPECT_EQ(vorn_codec::format_units(12, 0), "12");
  EXPECT_EQ(vorn_codec::format_units(18446744073709551615ull, 9), "18446744073.709551615");
  EXPECT_EQ(vorn_codec::format_units(120, 2), "1.2");
}

TEST(Decimal, WriteThenReadIsIdentity) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 5000; ++i) {
    // Shifting right by a random amount spreads values over all magnitudes instead of clustering
    // near 2^64; decimals run from 0 to 18, and the fixed seed makes the run repeatable.
    std::uint64_t units = rng() >> (rng() % 64);
    unsigned decimals = static_cast<unsigned>(rng() % 19);
    EXPECT_EQ(vorn_codec::parse_units(vorn_codec::format_units(units, decimals), decimals).value(), units);
  }
}

}  // namespace
