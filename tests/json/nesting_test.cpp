/*
 * Checks that the parser stops at the 128th open container with a recursion-limit error and a
 * position, that 127 levels still parse, and that the limit counts depth rather than how many
 * containers there are. The helpers build arrays or objects nested to a given depth.
 */
#include <gtest/gtest.h>

#include <string>

#include "json/parse.hpp"

namespace {

std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

std::string nested_objects(std::size_t depth) {
  std::string s;
  for (std::size_t i = 0; i < depth; ++i) s += "{\"a\":";
  s += "1";
  s += std::string(depth, '}');
  return s;
}

TEST(Nesting, MillionOpenBracketsFailCleanly) {
  auto r = vorn_json::parse(std::string(1'000'000, '['));
  ASSERT_FALSE(r);
  // The 128th '[' sits at offset 127 and is reported as column 128, so a million brackets fail at
  // the same spot as exactly 128.
  EXPECT_EQ(r.error().to_string(), "recursion limit exceeded at line 1 column 128");
}

TEST(Nesting, OneHundredTwentySevenLevelsPass) {
  EXPECT_TRUE(vorn_json::parse(nested_arrays(127)));
  EXPECT_TRUE(vorn_json::parse(nested_objects(127)));
}

TEST(Nesting, OneHundredTwentyEightLevelsFail) {
  EXPECT_EQ(vorn_json::parse(nested_arrays(128)).error().to_string(), "recursion limit exceeded at line 1 column 128");
  // Each level of {"a": is five bytes; the 128th brace stands at offset 635.
  EXPECT_EQ(vorn_json::parse(nested_objects(128)).error().to_string(), "recursion limit exceeded at line 1 column 636");
}

TEST(Nesting, SiblingsDoNotAddUp) {
  // With the outer bracket each sibling reaches depth 127, one below the limit.
  std::string s = "[" + nested_arrays(126) + "," + nested_arrays(126) + "]";
  EXPECT_TRUE(vorn_json::parse(s));
}

}  // namespace
