// Strings are scanned eight bytes at a time: every kind of byte that ends a
// plain run, at every position of a word and across word boundaries.
#include <gtest/gtest.h>

#include <string>

#include "json/parse.hpp"

namespace string_scan_test {

struct Piece {
  const char* name;
  std::string text;      // written between the leading and trailing plain runs
  std::string decoded;   // what it reads as, when the string is valid
  const char* failure;   // the error text (without position), or nullptr
  int column_from_end;   // error column, counted back from the closing quote (0 = at it)
};

const Piece kPieces[] = {
    {"plain", "", "", nullptr, 0},
    {"escaped line feed", "\\n", "\n", nullptr, 0},
    {"escaped quote", "\\\"", "\"", nullptr, 0},
    {"escaped backslash", "\\\\", "\\", nullptr, 0},
    {"hex escape", "\\u00e9", "\xc3\xa9", nullptr, 0},
    {"surrogate pair", "\\ud83d\\ude00", "\xf0\x9f\x98\x80", nullptr, 0},
    {"raw two bytes", "\xc3\xa9", "\xc3\xa9", nullptr, 0},
    {"raw four bytes", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", nullptr, 0},
    {"delete", "\x7f", "\x7f", nullptr, 0},
    {"raw invalid byte", "\xff", "", "invalid unicode code point", 0},
    {"raw lone continuation", "\x80", "", "invalid unicode code point", 0},
    {"raw cut before an escape", "\xc3\\n", "", "invalid unicode code point", 0},
    {"escape then raw invalid", "\\u00e9\xff", "", "invalid unicode code point", 0},
    {"encoded surrogate", "\xed\xa0\x80", "", "invalid unicode code point", 0},
};

std::string expected_outcome(const Piece& p, const std::string& text, std::size_t lead, std::size_t trail) {
  if (p.failure == nullptr) return "ok:" + std::string(lead, 'a') + p.decoded + std::string(trail, 'b');
  const std::size_t closing_column = text.size();
  return std::string(p.failure) + " at line 1 column " + std::to_string(closing_column - p.column_from_end);
}

std::string outcome(const std::string& text) {
  auto r = vorn_json::parse(text);
  if (!r) return r.error().to_string();
  return "ok:" + r->as_string();
}

TEST(StringScan, EveryPieceAtEveryOffset) {
  for (const Piece& p : kPieces) {
    for (std::size_t lead = 0; lead <= 17; ++lead) {
      for (std::size_t trail : {0u, 3u, 9u}) {
        const std::string text = "\"" + std::string(lead, 'a') + p.text + std::string(trail, 'b') + "\"";
        EXPECT_EQ(outcome(text), expected_outcome(p, text, lead, trail))
            << p.name << " after " << lead << " bytes, " << trail << " after";
      }
    }
  }
}

TEST(StringScan, StopsAtTheFirstControlCharacterOrTheEnd) {
  for (std::size_t lead = 0; lead <= 17; ++lead) {
    const std::string plain(lead, 'a');
    for (char control : {'\x00', '\x01', '\x1f', '\n'}) {
      const std::string text = "\"" + plain + control + "bbbbbbbbb\"";
      // The column is that of the control character (line feeds start a new line).
      const std::string where = control == '\n' ? "line 2 column 0" : "line 1 column " + std::to_string(lead + 2);
      EXPECT_EQ(outcome(text), "control character (\\u0000-\\u001F) found while parsing a string at " + where)
          << "control " << static_cast<int>(control) << " after " << lead;
    }
    EXPECT_EQ(outcome("\"" + plain), "EOF while parsing a string at line 1 column " + std::to_string(lead + 1));
    EXPECT_EQ(outcome("\"" + plain + "\\"), "EOF while parsing a string at line 1 column " + std::to_string(lead + 2));
  }
}

TEST(StringScan, KeysAreScannedTheSameWay) {
  auto v = vorn_json::parse("{\"a long key of ascii \\u00e9 text\":\"and a long value\xc3\xa9 here\"}");
  ASSERT_TRUE(v) << v.error().to_string();
  ASSERT_EQ(v->members().size(), 1u);
  EXPECT_EQ(v->members()[0].key, "a long key of ascii \xc3\xa9 text");
  EXPECT_EQ(v->members()[0].value.as_string(), "and a long value\xc3\xa9 here");
  auto bad = vorn_json::parse("{\"a long key of ascii\xff text\":1}");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().to_string(), "invalid unicode code point at line 1 column 28");
}

}  // namespace string_scan_test
