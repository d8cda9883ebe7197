/*
 * Tests UUID parsing and writing. parse_uuid accepts hyphenated, simple, braced and urn:uuid:
 * forms in either case and returns a Uuid or an error text. to_string and to_simple write the
 * lower-case hyphenated and 32-digit forms, and uuid_v4 makes random version-4 values.
 */
#include <gtest/gtest.h>

#include "codec/uuid.hpp"

namespace {

using vorn_codec::parse_uuid;

TEST(Uuid, ReadsEveryStandardForm) {
  // All five spell the same 128-bit value, so each must write back to the same two canonical
  // texts.
  const char* forms[] = {
      "67e55044-10b1-426f-9247-bb680e5fe0c8",
      "67E55044-10B1-426F-9247-BB680E5FE0C8",
      "67e5504410b1426f9247bb680e5fe0c8",
      "{67e55044-10b1-426f-9247-bb680e5fe0c8}",
      "urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8",
  };
  for (const char* f : forms) {
    auto u = parse_uuid(f);
    ASSERT_TRUE(u) << f << ": " << u.error();
    EXPECT_EQ(vorn_codec::to_string(*u), "67e55044-10b1-426f-9247-bb680e5fe0c8");
    EXPECT_EQ(vorn_codec::to_simple(*u), "67e5504410b1426f9247bb680e5fe0c8");
  }
}

TEST(Uuid, ErrorTexts) {
  const std::string kChar = "invalid character: expected an optional prefix of `urn:uuid:` followed by [0-9a-fA-F-], found ";
  struct Case {
    std::string in;
    std::string error;
  };
  // The message reports the first problem found. Without hyphens the text is judged as the simple
  // form, so a short input is a length error. A bad character is given with a 1-based position
  // that counts the prefix or brace, and a multi-byte character is shown whole. Hyphenated input
  // is checked for group count, then for group lengths in the 8-4-4-4-12 pattern, with groups
  // numbered from 0; invalid UTF-8 has its own message.
  const Case cases[] = {
      {"", "invalid length: expected length 32 for simple format, found 0"},
      {"67e55", "invalid length: expected length 32 for simple format, found 5"},
      {"z", kChar + "`z` at 1"},
      {"67e5504410b1426f9247bb680e5fe0cg", kChar + "`g` at 32"},
      {"{67e55044-10b1-426f-9247-bb680e5fe0c8", kChar + "`{` at 1"},
      {"{67e55044-10b1-426f-9247-bb680e5fe0cx}", kChar + "`x` at 37"},
      {"urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0cz", kChar + "`z` at 45"},
      {"67e55044-10b1-426f-9247-bb680e5fe0c\xc3\xa9", kChar + "`\xc3\xa9` at 36"},
      {"67e55044-10b1-426f-9247bb680e5fe0c8", "invalid group count: expected 5, found 4"},
      {"67e55044-10b1-426f-9247-bb68-0e5fe0c8", "invalid group count: expected 5, found 6"},
      {"67e5504-410b1-426f-9247-bb680e5fe0c8", "invalid group length in group 0: expected 8, found 7"},
      {"67e55044-10b-1426f-9247-bb680e5fe0c8", "invalid group length in group 1: expected 4, found 3"},
      {"67e55044-10b1-426f-9247-bb680e5fe0c", "invalid group length in group 4: expected 12, found 11"},
      {"\xff", "non-UTF8 input"},
  };
  for (const auto& c : cases) {
    auto u = parse_uuid(c.in);
    ASSERT_FALSE(u) << c.in;
    EXPECT_EQ(u.error(), c.error) << c.in;
  }
}

TEST(Uuid, RandomVersionFour) {
  auto a = vorn_codec::uuid_v4();
  auto b = vorn_codec::uuid_v4();
  EXPECT_NE(a, b);
  // The version sits in the high nibble of byte 6 and must be 4; the top two bits of byte 8 must
  // be binary 10, the RFC 4122 variant.
  EXPECT_EQ(a.bytes[6] >> 4, 4);
  EXPECT_EQ(a.bytes[8] >> 6, 2);
  // Index 14 is the first digit of the third group, where the version nibble appears in the text.
  EXPECT_EQ(vorn_codec::to_string(a)[14], '4');
  EXPECT_FALSE(a.is_nil());
  // A default-constructed Uuid reports nil, while a generated one does not.
  EXPECT_TRUE(vorn_codec::Uuid{}.is_nil());
  EXPECT_EQ(parse_uuid(vorn_codec::to_string(a)).value(), a);
}

}  // namespace
