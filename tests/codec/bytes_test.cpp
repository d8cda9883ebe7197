/*
 * Checks the byte codecs against fixed vectors and random data: base58 and its alphabet, strict
 * base64, base64url, hex, and lower-casing of ASCII letters only. Every decoder must round-trip
 * what its encoder wrote and return std::nullopt for malformed text.
 */
#include <gtest/gtest.h>

#include <random>

#include "codec/ascii.hpp"
#include "codec/bytes.hpp"

using namespace vorn_codec;

namespace {
// Copies each char of s as one byte, with no terminator.
Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }
}  // namespace

TEST(Base58, KnownVectors) {
  struct Case { Bytes data; const char* text; };
  const Case cases[] = {
      {{}, ""},
      {{0}, "1"},
      {{0, 0, 0}, "111"},
      {{0x00, 0x00, 0x28, 0x7f, 0xb4, 0xcd}, "11233QC4"},
      {bytes_of("hello world"), "StV1DL6CwTryKyV"},
      {{0xff}, "5Q"},
      {Bytes(32, 0), "11111111111111111111111111111111"},
      {{0x00, 0x01}, "12"},
      {{0x39}, "z"},
      {{0x3a}, "21"},
  };
  // Each leading zero byte becomes a '1'. 0x39 (57) is the last one-digit value, "z", and 0x3a
  // (58) carries into two digits, "21".
  for (const auto& c : cases) {
    EXPECT_EQ(base58_encode(c.data), c.text);
    EXPECT_EQ(base58_decode(c.text), c.data) << c.text;
  }
  for (const char* bad : {"0", "O", "I", "l", "abc+", " 1", "1 ", "\xc3\xa9"}) EXPECT_EQ(base58_decode(bad), std::nullopt) << bad;
}

// The one alphabet behind the decoder, the mint check and the key-import fault
// text: exactly the 58 characters that decode.
TEST(Base58, AlphabetMembershipMatchesTheDecoder) {
  int members = 0;
  for (int c = 0; c < 256; ++c) {
    const char ch = static_cast<char>(c);
    const bool decodes = base58_decode(std::string_view(&ch, 1)).has_value();
    EXPECT_EQ(is_base58_char(ch), decodes) << c;
    members += is_base58_char(ch) ? 1 : 0;
  }
  EXPECT_EQ(members, 58);
}

TEST(Base64, Rfc4648VectorsAndStrictDecoding) {
  const std::pair<const char*, const char*> cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                                                       {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
                                                       {"foobar", "Zm9vYmFy"}};
  for (auto [plain, text] : cases) {
    EXPECT_EQ(base64_encode(bytes_of(plain)), text);
    EXPECT_EQ(base64_decode(text), bytes_of(plain)) << text;
  }
  // Padding must be present and exact, the unused bits of the last character must be zero
  // ("Zh=="), nothing may follow padding, and newlines and url characters are refused.
  for (const char* bad : {"Zg", "Zg=", "Zh==", "Z===", "Zg==Zg==", "Zm9v\n", "Zm9v====", "Zm-v", "=Zm9"}) {
    EXPECT_EQ(base64_decode(bad), std::nullopt) << bad;
  }
  const Bytes special = {0xfb, 0xff};
  EXPECT_EQ(base64_encode(special), "+/8=");
  // base64url writes - and _ without padding; its decoder also takes one "=", but not two, and not
  // the standard alphabet.
  EXPECT_EQ(base64url_encode(special), "-_8");
  EXPECT_EQ(base64url_decode("-_8"), special);
  EXPECT_EQ(base64url_decode("-_8="), special);
  EXPECT_EQ(base64url_decode("+/8="), std::nullopt);
  EXPECT_EQ(base64url_decode("-_8=="), std::nullopt);
}

TEST(Hex, BothCasesInLowerCaseOut) {
  EXPECT_EQ(hex_encode(Bytes{0x00, 0xab, 0xff}), "00abff");
  EXPECT_EQ(hex_decode("00ABff"), (Bytes{0x00, 0xab, 0xff}));
  EXPECT_EQ(hex_decode(""), Bytes{});
  // Odd length, non-hex letters, a 0x prefix and a leading blank all fail.
  for (const char* bad : {"0", "abc", "zz", "0x00", " 00"}) EXPECT_EQ(hex_decode(bad), std::nullopt) << bad;
}

TEST(Codecs, RandomRoundTrips) {
  std::mt19937 rng(7);
  for (int i = 0; i < 500; ++i) {
    Bytes data(rng() % 70);
    // A fixed seed repeats the same 500 cases on each run. Lengths run from 0 to 69, and about a
    // quarter of the bytes are zero, so runs of zeros, which base58 writes as '1', occur often.
    for (auto& b : data) b = static_cast<std::uint8_t>(rng() % 4 == 0 ? 0 : rng());
    EXPECT_EQ(base58_decode(base58_encode(data)), data);
    EXPECT_EQ(base64_decode(base64_encode(data)), data);
    EXPECT_EQ(base64url_decode(base64url_encode(data)), data);
    EXPECT_EQ(hex_decode(hex_encode(data)), data);
  }
}

namespace {

TEST(AsciiLower, FoldsOnlyAsciiLetters) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Application/JSON", "application/json"}, {"SOLANA", "solana"}, {"a-Z_09", "a-z_09"},
      {"\xC4\xB0stanbul", "\xC4\xB0stanbul"},  // İ is no ASCII letter: its bytes stay as they are
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(vorn_codec::ascii_lower(c.in), c.out) << c.in;
}

}  // namespace
