/*
 * Tests device names built from a 64-bit seed: device_name_indexes picks three word indexes, and
 * device_name_from_seed joins the chosen words with hyphens. Known seeds pin both steps, and
 * repeated calls must give the same name.
 */
#include "config/device_name.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>

namespace {

TEST(DeviceName, KnownSeeds) {
  struct Case {
    std::uint64_t seed;
    std::array<unsigned, 3> indexes;
    const char* name;
  };
  const Case cases[] = {
      {0, {51, 46, 35}, "wild-steel-jay"},
      {1, {52, 62, 51}, "wise-frost-parrot"},
      {42, {8, 33, 15}, "fancy-peach-eagle"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vorn_config::device_name_indexes(c.seed), c.indexes) << c.seed;
    EXPECT_EQ(vorn_config::device_name_from_seed(c.seed), c.name) << c.seed;
    // The repeated call checks that no state carries over between calls.
    EXPECT_EQ(vorn_config::device_name_from_seed(c.seed), c.name) << "second call, seed " << c.seed;
  }
}

TEST(DeviceName, BothAmberIndexesGiveAmber) {
  std::optional<std::uint64_t> at0, at56;
  // Searches seeds until one gives middle index 0 and another middle index 56, stopping at 100000;
  // both must produce "amber" as the middle word.
  for (std::uint64_t seed = 0; seed < 100000 && (!at0 || !at56); ++seed) {
    auto idx = vorn_config::device_name_indexes(seed);
    if (idx[1] == 0 && !at0) at0 = seed;
    if (idx[1] == 56 && !at56) at56 = seed;
  }
  ASSERT_TRUE(at0 && at56);
  for (auto seed : {*at0, *at56}) {
    auto name = vorn_config::device_name_from_seed(seed);
    auto first = name.find('-');
    auto second = name.find('-', first + 1);
    // The middle word lies between the first and second hyphens.
    EXPECT_EQ(name.substr(first + 1, second - first - 1), "amber") << seed;
  }
}

TEST(DeviceName, ExtremeSeedsGiveThreeLowerCaseWords) {
  // The all-ones seed and the top-bit-only seed check that extreme inputs still give three
  // lower-case ASCII words.
  for (std::uint64_t seed : {std::uint64_t{0xffffffffffffffffULL}, std::uint64_t{0x8000000000000000ULL}}) {
    auto name = vorn_config::device_name_from_seed(seed);
    EXPECT_EQ(std::count(name.begin(), name.end(), '-'), 2) << name;
    for (char c : name) EXPECT_TRUE(c == '-' || (c >= 'a' && c <= 'z')) << name;
  }
}

}  // namespace
