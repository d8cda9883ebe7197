// The one wording of what a swap cost beyond its quote.
#include <gtest/gtest.h>

#include "proto/swap_cost.hpp"

namespace swap_cost_test {

using namespace zere_zover;

// Trailing zeros and a bare point are removed, so 4000000 lamports → "0.004" and 1000000000 → "1".
TEST(SwapCost, SolTextsLoseTheirTrailingZerosAndNothingIsSaidOfZero) {
  const std::pair<std::uint64_t, const char*> amounts[] = {
      {4'000'000, "0.004"}, {4'001'000, "0.004001"}, {1'000'000'000, "1"}, {1, "0.000000001"}, {0, "0"}};
  for (const auto& [lamports, text] : amounts) EXPECT_EQ(sol_short_text(lamports), text) << lamports;
  EXPECT_EQ(trim_sol_text("0.005000000"), "0.005");
  EXPECT_EQ(trim_sol_text("12"), "12");
  // Text whose integer part is not digits is returned unchanged, as is text without a point.
  EXPECT_EQ(trim_sol_text("a.500"), "a.500");

  // The note takes either lamports or nine-place text.
  EXPECT_EQ(swap_extra_cost_note(std::uint64_t{4'000'000}), "It cost 0.004 SOL beyond its quote (a priority fee or tip)");
  EXPECT_EQ(swap_extra_cost_note(std::string_view("0.004001000")),
            "It cost 0.004001 SOL beyond its quote (a priority fee or tip)");
  // Zero in either form, or empty text, gives no note at all.
  EXPECT_EQ(swap_extra_cost_note(std::uint64_t{0}), std::nullopt);
  EXPECT_EQ(swap_extra_cost_note(std::string_view("0.000000000")), std::nullopt);
  EXPECT_EQ(swap_extra_cost_note(std::string_view("")), std::nullopt);
  // The limit text uses the given SOL text as it is.
  EXPECT_EQ(swap_extra_cost_limit_text("0.005"), "up to 0.005 SOL beyond its quote (a priority fee or tip)");
}

}  // namespace swap_cost_test
