#include "term/key_decoder.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using vorn_config::KeyCode;
using vorn_config::KeyEvent;
using vorn_term::KeyDecoder;
using vorn_term::decode_all;

std::string describe(const KeyEvent& e) {
  std::string s;
  if (e.ctrl) s += "C-";
  if (e.alt) s += "A-";
  if (e.shift) s += "S-";
  switch (e.code) {
    case KeyCode::Char: {
      std::string u;
      const char32_t c = e.ch;
      if (c < 0x80) u.push_back(static_cast<char>(c));
      else if (c < 0x800) { u.push_back(static_cast<char>(0xC0 | (c >> 6))); u.push_back(static_cast<char>(0x80 | (c & 0x3F))); }
      else if (c < 0x10000) { u.push_back(static_cast<char>(0xE0 | (c >> 12))); u.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F))); u.push_back(static_cast<char>(0x80 | (c & 0x3F))); }
      else { u.push_back(static_cast<char>(0xF0 | (c >> 18))); u.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F))); u.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F))); u.push_back(static_cast<char>(0x80 | (c & 0x3F))); }
      return s + "'" + u + "'";
    }
    case KeyCode::F: return s + "F" + std::to_string(e.number);
    case KeyCode::Backspace: return s + "Backspace";
    case KeyCode::Enter: return s + "Enter";
    case KeyCode::Left: return s + "Left";
    case KeyCode::Right: return s + "Right";
    case KeyCode::Up: return s + "Up";
    case KeyCode::Down: return s + "Down";
    case KeyCode::Home: return s + "Home";
    case KeyCode::End: return s + "End";
    case KeyCode::PageUp: return s + "PageUp";
    case KeyCode::PageDown: return s + "PageDown";
    case KeyCode::Tab: return s + "Tab";
    case KeyCode::BackTab: return s + "BackTab";
    case KeyCode::Delete: return s + "Delete";
    case KeyCode::Insert: return s + "Insert";
    case KeyCode::Null: return s + "Null";
    case KeyCode::Escape: return s + "Escape";
    case KeyCode::Other: return s + "Other";
  }
  return s + "?";
}

std::string describe_all(const std::deque<KeyEvent>& events) {
  std::string out;
  for (const auto& e : events) {
    if (!out.empty()) out += " ";
    out += describe(e);
  }
  return out;
}

struct KeyCase {
  std::string bytes;
  std::string keys;
};

const std::vector<KeyCase>& table() {
  static const std::vector<KeyCase> cases = {
      // C0 keys: Enter and Ctrl+m are different keys; 0x0D is always Enter
      {"\r", "Enter"},
      {"\n", "C-'j'"},
      {"\t", "Tab"},
      {"\x7f", "Backspace"},
      {"\x08", "Backspace"},
      {std::string(1, '\0'), "C-' '"},
      {"\x01", "C-'a'"},
      {"\x1a", "C-'z'"},
      {"\x1c", "C-'4'"},
      {"\x1f", "C-'7'"},
      // characters
      {"q", "'q'"},
      {"Q", "S-'Q'"},
      {" ", "' '"},
      {"é", "'é'"},
      {"中", "'中'"},
      {"😀", "'😀'"},
      {"ab", "'a' 'b'"},
      // Alt as an ESC prefix
      {"\x1bx", "A-'x'"},
      {"\x1b\r", "A-Enter"},
      {"\x1b\x01", "C-A-'a'"},
      {"\x1bé", "A-'é'"},
      {"\x1b\x1b", "Escape Escape"},
      {"\x1b", "Escape"},
      // CSI and SS3 keys
      {"\x1b[A", "Up"},
      {"\x1b[B", "Down"},
      {"\x1b[C", "Right"},
      {"\x1b[D", "Left"},
      {"\x1b[H", "Home"},
      {"\x1b[F", "End"},
      {"\x1bOA", "Up"},
      {"\x1bOH", "Home"},
      {"\x1bOF", "End"},
      {"\x1b[1;5A", "C-Up"},
      {"\x1b[1;2D", "S-Left"},
      {"\x1b[1;3C", "A-Right"},
      {"\x1b[2~", "Insert"},
      {"\x1b[3~", "Delete"},
      {"\x1b[3;5~", "C-Delete"},
      {"\x1b[1~", "Home"},
      {"\x1b[4~", "End"},
      {"\x1b[5~", "PageUp"},
      {"\x1b[6~", "PageDown"},
      {"\x1b[Z", "S-BackTab"},
      // F1-F12
      {"\x1bOP", "F1"},
      {"\x1bOQ", "F2"},
      {"\x1bOR", "F3"},
      {"\x1bOS", "F4"},
      {"\x1b[1;5P", "C-F1"},
      {"\x1b[11~", "F1"},
      {"\x1b[15~", "F5"},
      {"\x1b[17~", "F6"},
      {"\x1b[18~", "F7"},
      {"\x1b[19~", "F8"},
      {"\x1b[20~", "F9"},
      {"\x1b[21~", "F10"},
      {"\x1b[23~", "F11"},
      {"\x1b[24~", "F12"},
      {"\x1b[24;2~", "S-F12"},
      // extended forms: the only way to Ctrl+m
      {"\x1b[109;5u", "C-'m'"},
      {"\x1b[27;5;109~", "C-'m'"},
      {"\x1b[13u", "Enter"},
      {"\x1b[13;5u", "C-Enter"},
      {"\x1b[27u", "Escape"},
      {"\x1b[9;2u", "S-Tab"},
      {"\x1b[127u", "Backspace"},
      {"\x1b[97;3u", "A-'a'"},
      {"\x1b[97;6u", "C-S-'A'"},
      {"\x1b[118;5u", "C-'v'"},
      {"\x1b[105;5u", "C-'i'"},
      {"\x1b[27;3;120~", "A-'x'"},
      {"\x1b[97;5:1u", "C-'a'"},
      {"\x1b[1;5:1A", "C-Up"},
      // releases, repeats, replies, mouse and focus reports are dropped
      {"\x1b[97;5:3u", ""},
      {"\x1b[97;1:2u", ""},
      {"\x1b[?1u", ""},
      {"\x1b[<0;3;4M", ""},
      {"\x1b[I", ""},
      {"\x1b[O", ""},
      {"\x1b[57441u", ""},
      {"\x1b[99~", ""},
      // invalid bytes are dropped, the rest is read
      {"\xff" "a", "'a'"},
      {"\x80" "b", "'b'"},
      {"\xc3(", "'('"},
      {"\xc2\x85" "a", "'a'"},  // a C1 control in UTF-8 is no key
  };
  return cases;
}

TEST(KeyDecoder, ByteTable) {
  for (const auto& c : table()) EXPECT_EQ(describe_all(decode_all(c.bytes)), c.keys) << "bytes: " << testing::PrintToString(c.bytes);
}

// Every entry split at every byte, the parts arriving 1 ms apart: the same keys.
TEST(KeyDecoder, SplitAtEveryByte) {
  using namespace std::chrono_literals;
  for (const auto& c : table()) {
    for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
      KeyDecoder d;
      const auto t0 = KeyDecoder::Clock::time_point{} + 1s;
      std::deque<KeyEvent> got;
      d.feed(std::string_view(c.bytes).substr(0, cut), t0);
      while (auto e = d.next(t0)) got.push_back(*e);
      d.feed(std::string_view(c.bytes).substr(cut), t0 + 1ms);
      while (auto e = d.next(t0 + 1s)) got.push_back(*e);
      EXPECT_EQ(describe_all(got), c.keys) << "bytes: " << testing::PrintToString(c.bytes) << " cut at " << cut;
    }
  }
}

// A CSI sequence past the length bound is junk, whether it arrives at once or
// across reads (found by fuzzing: whole, "CSI 96==...=u" was read as a key).
TEST(KeyDecoder, OverlongSequenceIsDroppedHoweverItArrives) {
  using namespace std::chrono_literals;
  const std::string params = "\x1b[96" + std::string(70, '=');
  for (const std::string& bytes : {params + "ux", params + "  ux", params + " 5x"}) {
    const std::string want = describe_all(decode_all(bytes.substr(bytes.size() - (bytes.ends_with(" 5x") ? 2 : 1))));
    EXPECT_EQ(describe_all(decode_all(bytes)), want) << testing::PrintToString(bytes);
    for (std::size_t piece : {1u, 6u, 7u, 64u}) {
      KeyDecoder d;
      const auto t0 = KeyDecoder::Clock::time_point{} + 1s;
      std::deque<KeyEvent> got;
      for (std::size_t at = 0; at < bytes.size(); at += piece) {
        d.feed(std::string_view(bytes).substr(at, piece), t0);
        while (auto e = d.next(t0)) got.push_back(*e);
      }
      while (auto e = d.next(t0 + 1s)) got.push_back(*e);
      EXPECT_EQ(describe_all(got), want) << testing::PrintToString(bytes) << " in pieces of " << piece;
    }
  }
}

TEST(KeyDecoder, EscapeTiming) {
  using namespace std::chrono_literals;
  const auto t0 = KeyDecoder::Clock::time_point{} + 1s;
  {  // ESC, then "x" within 25 ms: Alt+x
    KeyDecoder d;
    d.feed("\x1b", t0);
    EXPECT_FALSE(d.next(t0 + 10ms));
    ASSERT_TRUE(d.deadline());
    EXPECT_EQ(*d.deadline(), t0 + 25ms);
    d.feed("x", t0 + 24ms);
    auto e = d.next(t0 + 24ms);
    ASSERT_TRUE(e);
    EXPECT_EQ(describe(*e), "A-'x'");
    EXPECT_FALSE(d.next(t0 + 1s));
  }
  {  // ESC, then "x" after 25 ms: Escape, then x
    KeyDecoder d;
    d.feed("\x1b", t0);
    d.feed("x", t0 + 25ms);
    auto a = d.next(t0 + 25ms), b = d.next(t0 + 25ms);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(describe(*a), "Escape");
    EXPECT_EQ(describe(*b), "'x'");
  }
  {  // a lone ESC becomes Escape once its time is up
    KeyDecoder d;
    d.feed("\x1b", t0);
    EXPECT_FALSE(d.next(t0 + 24ms));
    auto e = d.next(t0 + 25ms);
    ASSERT_TRUE(e);
    EXPECT_EQ(describe(*e), "Escape");
    EXPECT_FALSE(d.deadline());
  }
  {  // a half sequence that stops: Alt+[ and the rest as typed
    KeyDecoder d;
    d.feed("\x1b[1;", t0);
    EXPECT_FALSE(d.next(t0 + 10ms));
    std::deque<KeyEvent> got;
    while (auto e = d.next(t0 + 30ms)) got.push_back(*e);
    EXPECT_EQ(describe_all(got), "A-'[' '1' ';'");
  }
}

// Bytes that arrive after an incomplete character resume it.
TEST(KeyDecoder, Utf8AcrossReads) {
  KeyDecoder d;
  const auto t = KeyDecoder::Clock::time_point{};
  d.feed("\xe4", t);
  EXPECT_FALSE(d.next(t));
  d.feed("\xb8", t);
  EXPECT_FALSE(d.next(t));
  d.feed("\xad", t);
  auto e = d.next(t);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->ch, U'中');
}

}  // namespace

namespace {

// Random bytes in random chunks: the decoder never hands out a control
// character or a non-scalar as a character key.
TEST(KeyDecoder, RandomBytesGiveOnlySoundKeys) {
  using namespace std::chrono_literals;
  std::mt19937 rng(15);
  KeyDecoder d;
  auto t = KeyDecoder::Clock::time_point{} + 1s;
  for (int round = 0; round < 20000; ++round) {
    std::string chunk(std::uniform_int_distribution<int>(1, 12)(rng), '\0');
    for (auto& c : chunk) {
      const int pick = std::uniform_int_distribution<int>(0, 9)(rng);
      c = static_cast<char>(pick < 3 ? "\x1b[;O~u0123456789"[std::uniform_int_distribution<int>(0, 15)(rng)]
                                     : std::uniform_int_distribution<int>(0, 255)(rng));
    }
    t += std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 40)(rng));
    d.feed(chunk, t);
    while (auto e = d.next(t)) {
      if (e->code != vorn_config::KeyCode::Char) continue;
      ASSERT_FALSE(e->ch < 0x20 && !e->ctrl) << static_cast<unsigned>(e->ch);
      ASSERT_FALSE(e->ch >= 0x7F && e->ch <= 0x9F);
      ASSERT_FALSE(e->ch >= 0xD800 && e->ch <= 0xDFFF);
      ASSERT_LE(e->ch, 0x10FFFFu);
    }
  }
}

}  // namespace
