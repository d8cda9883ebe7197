// Exact reading of amount texts into base units.
#include <gtest/gtest.h>

#include "service/amounts.hpp"

namespace vorn_service {
namespace {

// The decimal text is scaled by 10^decimals exactly, so "1.001" at 9 → 1001000000. A leading point
// is accepted (".5" at 1 → 5), and the u64 maximum itself is reachable.
TEST(Amounts, ReadsExactBaseUnits) {
  struct Case {
    const char* text;
    unsigned decimals;
    std::uint64_t units;
  } cases[] = {
      {"0.1", 9, 100'000'000},      {"1.001", 9, 1'001'000'000}, {"1.5", 6, 1'500'000},
      {"0.000000001", 9, 1},        {"18446744073.709551615", 9, 18'446'744'073'709'551'615ull},
      {"7", 0, 7},                  {".5", 1, 5},
  };
  for (const auto& c : cases) {
    auto r = parse_amount_units(c.text, c.decimals);
    ASSERT_TRUE(r.has_value()) << c.text << ": " << r.error();
    EXPECT_EQ(*r, c.units) << c.text;
  }
}

// Every message repeats the input text. Zero is refused even when written "0.000", extra decimal
// places are refused rather than rounded, and one unit past the u64 maximum is "too large".
TEST(Amounts, RefusesWhatIsNotAPositiveExactAmount) {
  struct Case {
    const char* text;
    unsigned decimals;
    const char* message;
  } cases[] = {
      {"", 9, "Invalid amount: the amount is empty"},
      {"abc", 9, "Invalid amount: abc is not a positive decimal number"},
      {"-1", 9, "Invalid amount: -1 is not a positive decimal number"},
      {"1e3", 9, "Invalid amount: 1e3 is not a positive decimal number"},
      {"nan", 9, "Invalid amount: nan is not a positive decimal number"},
      {"inf", 9, "Invalid amount: inf is not a positive decimal number"},
      {"0", 9, "Invalid amount: 0 must be greater than zero"},
      {"0.000", 9, "Invalid amount: 0.000 must be greater than zero"},
      {"0.0000000001", 9, "Invalid amount: 0.0000000001 has more than 9 decimal places"},
      {"1.5", 0, "Invalid amount: 1.5 has more than 0 decimal places"},
      {"18446744073.709551616", 9, "Invalid amount: 18446744073.709551616 is too large"},
      {"1\n", 9, "Invalid amount: 1? is not a positive decimal number"},
  };
  for (const auto& c : cases) {
    auto r = parse_amount_units(c.text, c.decimals);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error(), c.message) << c.text;
  }
}

}  // namespace
}  // namespace vorn_service
