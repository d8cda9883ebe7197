// The renderer against libvterm: random frames drawn through the diff encoder
// must leave the emulated screen showing exactly the buffer, cell by cell.
#include <gtest/gtest.h>
#include <vterm.h>

#include <random>
#include <string>
#include <vector>

#include "term/block.hpp"
#include "term/buffer.hpp"
#include "term/renderer.hpp"

namespace {

using namespace vorn_term;

// Wraps one libvterm terminal as the reference screen: the renderer's bytes go in through feed and
// the result is read back one cell at a time. The object owns vt_ and frees it in the destructor;
// screen_ is the screen view that libvterm hands out for that same terminal.
class VTermScreenOracle {
 public:
  // UTF-8 mode must be on, or the encoder's multi-byte glyphs would be read as separate bytes. The
  // hard reset makes the first comparison start from a blank screen in its default state.
  VTermScreenOracle(int rows, int cols) : vt_(vterm_new(rows, cols)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~VTermScreenOracle() { vterm_free(vt_); }
  void resize(int rows, int cols) { vterm_set_size(vt_, rows, cols); }
  void feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  // Takes the row first and the column second, the reverse of Buffer::at(x, y).
  VTermScreenCell cell(int row, int col) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &c);
    return c;
  }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};

// Re-encodes a cell's code points as UTF-8 so they can be compared with the buffer's symbol bytes.
// It stops at the first 0 or at VTERM_MAX_CHARS_PER_CELL. For example, U+00E9 (below 0x800)
// becomes 0xC0|(0xE9>>6) = 0xC3 and 0x80|(0xE9&0x3F) = 0xA9. A cell with no characters comes back
// as " ", so an untouched cell matches a buffer cell that holds one space.
std::string utf8(const std::uint32_t* chars) {
  std::string out;
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && chars[i] != 0; ++i) {
    const std::uint32_t c = chars[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out.empty() ? std::string(" ") : out;
}

// The background flag selects which of libvterm's two default-colour flags applies. A Basic colour
// is matched by its index, which is kept in ours.r, and it must not also carry the default flag,
// so that a default colour cannot pass for an explicit one.
bool same_colour(const Color& ours, const VTermColor& theirs, bool background) {
  switch (ours.kind) {
    case Color::Kind::Reset:
      return background ? VTERM_COLOR_IS_DEFAULT_BG(&theirs) : VTERM_COLOR_IS_DEFAULT_FG(&theirs);
    case Color::Kind::Basic:
      return VTERM_COLOR_IS_INDEXED(&theirs) && theirs.indexed.idx == ours.r &&
             !(background ? VTERM_COLOR_IS_DEFAULT_BG(&theirs) : VTERM_COLOR_IS_DEFAULT_FG(&theirs));
    case Color::Kind::Rgb:
      return VTERM_COLOR_IS_RGB(&theirs) && theirs.rgb.red == ours.r && theirs.rgb.green == ours.g &&
             theirs.rgb.blue == ours.b;
  }
  return false;
}

// Content bytes (everything outside our CSI sequences) hold no C0, DEL or C1
// code point, and every ESC starts a CSI sequence.
::testing::AssertionResult output_is_inert(const std::string& out) {
  // The scan moves through the bytes one at a time. After an ESC it requires "[", then any number
  // of parameter bytes in 0x30–0x3F, then one final byte in 0x40–0x7E, and it resumes just past
  // that final byte. For example, "\x1b[?25l" gives the parameters "?25" and the final byte "l".
  std::size_t i = 0;
  while (i < out.size()) {
    const auto b = static_cast<unsigned char>(out[i]);
    if (b == 0x1B) {
      if (i + 1 >= out.size() || out[i + 1] != '[') return ::testing::AssertionFailure() << "bare ESC at " << i;
      std::size_t j = i + 2;
      while (j < out.size() && static_cast<unsigned char>(out[j]) >= 0x30 && static_cast<unsigned char>(out[j]) <= 0x3F) ++j;
      if (j >= out.size() || static_cast<unsigned char>(out[j]) < 0x40 || static_cast<unsigned char>(out[j]) > 0x7E)
        return ::testing::AssertionFailure() << "broken CSI at " << i;
      i = j + 1;
      continue;
    }
    if (b < 0x20 || b == 0x7F) return ::testing::AssertionFailure() << "control byte " << int(b) << " at " << i;
    // A C1 code point in UTF-8 is the lead byte 0xC2 followed by a byte in 0x80–0x9F, so it has to
    // be caught as a pair.
    if (b == 0xC2 && i + 1 < out.size()) {
      const auto n = static_cast<unsigned char>(out[i + 1]);
      if (n >= 0x80 && n <= 0x9F) return ::testing::AssertionFailure() << "C1 control at " << i;
    }
    // A continuation byte in lead position, or an overlong lead byte such as 0xC0 or 0xC1, is
    // rejected here.
    if (b >= 0x80 && b < 0xC2) return ::testing::AssertionFailure() << "stray byte " << int(b) << " at " << i;
    // The sequence length is taken from the lead byte alone; the bytes that follow it are skipped
    // without being checked.
    std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    i += len;
  }
  return ::testing::AssertionSuccess();
}

// All randomness goes through pick on one seeded mt19937, so a given seed always yields the same
// sequence of frames, and a failing frame number can be reproduced.
class FrameGenerator {
 public:
  explicit FrameGenerator(unsigned seed) : rng_(seed) {}

  // Each string joins 1 to 12 pieces. The pieces mix narrow, wide and emoji glyphs and combining
  // marks with escape and control bytes and broken UTF-8, all of which the buffer has to
  // neutralise before anything reaches the output.
  std::string random_text() {
    static const std::vector<std::string> pieces = {
        "a", "Z", "7", " ", "~", "é", "ß", "Ω", "中", "文", "字", "한", "ア", "😀", "😎", "🙏",
        "\xcc\x81", "\xcc\x88", "\xcd\xa3", "e\xcc\x81\xcc\x82\xcc\x83\xcc\x84\xcc\x85\xcc\x86",
        "\x1b", "\x1b[31m", "\x07", "\x08", "\t", "\n", "\r", "\x7f", "\xc2\x85", "\xc2\x9b", "\xe2\x80\xae",
        "\xe2\x81\xa6", "\xe2\x80\x8e", "\xff", "\xc3", "\xe4\xb8", "─", "│", "▌", "█", "▀", "\xe2\x80\x8b"};
    std::string s;
    const int n = pick(1, 12);
    for (int i = 0; i < n; ++i) s += pieces[static_cast<std::size_t>(pick(0, static_cast<int>(pieces.size()) - 1))];
    return s;
  }

  Color random_colour() {
    switch (pick(0, 2)) {
      case 0:
        return Color::reset();
      case 1:
        return Color::basic(static_cast<std::uint8_t>(pick(0, 15)));
      default:
        return Color::rgb(static_cast<std::uint8_t>(pick(0, 255)), static_cast<std::uint8_t>(pick(0, 255)),
                          static_cast<std::uint8_t>(pick(0, 255)));
    }
  }

  // Each of fg and bg is set with probability 3/4, since pick(0, 3) > 0 holds for 1, 2 and 3.
  // sub_modifier is masked by add_modifier so that no bit is both added and removed: for example,
  // add 0b0101 and a draw of 0b0111 give sub 0b0010.
  Style random_style() {
    Style s;
    if (pick(0, 3) > 0) s.fg = random_colour();
    if (pick(0, 3) > 0) s.bg = random_colour();
    s.add_modifier = static_cast<std::uint8_t>(pick(0, 15));
    s.sub_modifier = static_cast<std::uint8_t>(pick(0, 15) & ~s.add_modifier);
    return s;
  }

  // A few changes to the persistent model of the screen.
  void mutate(Buffer& model) {
    // Each operation picks an origin inside the area and a rect that reaches at most to the edges,
    // and the rect may be empty. For example, with width 40 and x = 37, the rect's width is drawn
    // from 0 to 3.
    const Rect a = model.area();
    const int ops = pick(0, 6);
    for (int k = 0; k < ops; ++k) {
      const auto x = static_cast<std::uint16_t>(pick(0, a.width - 1));
      const auto y = static_cast<std::uint16_t>(pick(0, a.height - 1));
      const Rect r{x, y, static_cast<std::uint16_t>(pick(0, a.width - x)), static_cast<std::uint16_t>(pick(0, a.height - y))};
      // Cases 0 to 2 each come up 1 time in 10; the other seven values all write text, so text
      // writes make up most of the changes.
      switch (pick(0, 9)) {
        case 0:
          model.clear(r);
          break;
        case 1:
          model.set_style(r, random_style());
          break;
        case 2: {
          Block b = Block::bordered();
          b.with_title(Line(random_text())).with_style(random_style()).with_border_style(random_style());
          b.render(r, model);
          break;
        }
        default:
          // The width limit is drawn from 1 to the full width regardless of x, so the write can
          // run past the right edge and the buffer must clip it.
          model.set_stringn(x, y, random_text(), static_cast<std::size_t>(pick(1, a.width)), random_style());
          break;
      }
    }
  }

  // Both bounds are inclusive. An inverted range collapses to lo, so pick(3, 1) returns 3 instead
  // of handing uniform_int_distribution bounds in the wrong order.
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, std::max(lo, hi))(rng_); }

 private:
  std::mt19937 rng_;
};

// Continuation cells are skipped because the wide glyph to their left carries the symbol and width
// for both. Only the symbol, width, colours, bold, underline and reverse are compared. An ASSERT
// here returns only from this helper, which is why the caller checks HasFatalFailure.
void expect_screen_equals(const VTermScreenOracle& vt, const Buffer& b, int frame) {
  const Rect a = b.area();
  for (std::uint16_t y = 0; y < a.height; ++y) {
    for (std::uint16_t x = 0; x < a.width; ++x) {
      const Cell& c = b.at(x, y);
      if (c.continuation()) continue;
      const VTermScreenCell v = vt.cell(y, x);
      const std::string where = "frame " + std::to_string(frame) + " cell " + std::to_string(x) + "," + std::to_string(y);
      ASSERT_EQ(utf8(v.chars), std::string(c.symbol.view())) << where;
      ASSERT_EQ(static_cast<int>(v.width), static_cast<int>(c.width)) << where;
      ASSERT_TRUE(same_colour(c.fg, v.fg, false)) << where << " fg";
      ASSERT_TRUE(same_colour(c.bg, v.bg, true)) << where << " bg";
      ASSERT_EQ(v.attrs.bold != 0, (c.modifiers & kBold) != 0) << where;
      ASSERT_EQ(v.attrs.underline != 0, (c.modifiers & kUnderlined) != 0) << where;
      ASSERT_EQ(v.attrs.reverse != 0, (c.modifiers & kReversed) != 0) << where;
    }
  }
}

// The model persists across frames and is mutated a little each time, then copied whole into the
// screen's next buffer. Each frame's output is therefore a diff against the previous frame, and
// libvterm's screen must track the model through all 2000 frames.
TEST(RendererOracle, RandomFrameSequencesMatchLibvterm) {
  FrameGenerator gen(20261213);
  Rect size{0, 0, 40, 12};
  VTermScreenOracle vt(size.height, size.width);
  Screen screen;
  Buffer model(size);
  std::string out;
  for (int frame = 0; frame < 2000; ++frame) {
    // About 1 frame in 50 resizes to 1–90 columns by 1–30 rows. libvterm and the model are resized
    // here, and the screen sees the new size through begin_frame.
    if (gen.pick(0, 49) == 0) {  // a resize now and then, tiny sizes included
      size = Rect{0, 0, static_cast<std::uint16_t>(gen.pick(1, 90)), static_cast<std::uint16_t>(gen.pick(1, 30))};
      vt.resize(size.height, size.width);
      model.resize(size);
    }
    gen.mutate(model);
    Buffer& next = screen.begin_frame(size);
    next = model;
    out.clear();
    std::optional<Screen::CursorPos> cursor;
    // A cursor is placed in about 1 frame in 4, so showing, moving and hiding it all get
    // exercised.
    if (gen.pick(0, 3) == 0)
      cursor = Screen::CursorPos{static_cast<std::uint16_t>(gen.pick(0, size.width - 1)),
                                 static_cast<std::uint16_t>(gen.pick(0, size.height - 1))};
    screen.end_frame(cursor, out);
    // The output is checked before it is fed in, so a stray control byte is reported as such
    // instead of as a confusing screen mismatch.
    ASSERT_TRUE(output_is_inert(out)) << "frame " << frame;
    vt.feed(out);
    expect_screen_equals(vt, model, frame);
    // This stops at the first frame with a failed assertion; without it every later frame would
    // add its own failures.
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// The first frame starts from a cleared screen, so it writes something. Drawing the same content
// again must write nothing. Changing one glyph then writes only that cell: 'O' at x = 4, y = 0 is
// addressed 1-based as "1;5H".
TEST(Renderer, UnchangedFrameWritesNothing) {
  Screen screen;
  const Rect size{0, 0, 20, 4};
  std::string out;
  screen.begin_frame(size).set_string(0, 0, "hello", fg(Color::rgb(1, 2, 3)));
  screen.end_frame(std::nullopt, out);
  EXPECT_FALSE(out.empty());
  out.clear();
  screen.begin_frame(size).set_string(0, 0, "hello", fg(Color::rgb(1, 2, 3)));
  screen.end_frame(std::nullopt, out);
  EXPECT_EQ(out, "");
  // one changed cell: one move, its colours, the glyph, a reset
  screen.begin_frame(size).set_string(0, 0, "hellO", fg(Color::rgb(1, 2, 3)));
  screen.end_frame(std::nullopt, out);
  EXPECT_EQ(out, "\x1b[0m\x1b[1;5H\x1b[38;2;1;2;3mO\x1b[0m");
}

// Both cells change in one run, so no cursor move comes between them. The second cell's SGR starts
// with 0, which clears the first cell's bold and dim before its own underline, reverse and red are
// applied.
TEST(Renderer, SgrForms) {
  Buffer prev(Rect{0, 0, 4, 1});
  Buffer next(Rect{0, 0, 4, 1});
  next.set_string(0, 0, "a", Style{}.foreground(basic::dark_gray).background(basic::white).add(kBold | kDim));
  next.set_string(1, 0, "b", Style{}.foreground(basic::red).add(kUnderlined | kReversed));
  std::string out;
  encode_diff(prev, next, out);
  EXPECT_EQ(out, "\x1b[0m\x1b[1;1H\x1b[1;2;90;107ma\x1b[0;4;7;31mb\x1b[0m");
}

// The content is the same in both frames, but the width grows from 3 to 4, so the whole screen is
// cleared and redrawn instead of diffed.
TEST(Renderer, ResizeRepaintsEverything) {
  Screen screen;
  std::string out;
  screen.begin_frame(Rect{0, 0, 3, 1}).set_string(0, 0, "abc", Style{});
  screen.end_frame(std::nullopt, out);
  EXPECT_EQ(out.rfind("\x1b[0m\x1b[2J", 0), 0u);
  out.clear();
  screen.begin_frame(Rect{0, 0, 4, 1}).set_string(0, 0, "abc", Style{});
  screen.end_frame(std::nullopt, out);
  EXPECT_EQ(out, "\x1b[0m\x1b[2J\x1b[0m\x1b[1;1Habc\x1b[0m");
}

// Column 1 and row 1, counted from 0, are addressed as "2;2H". An unchanged position writes
// nothing, and dropping the cursor writes only the hide sequence; out still holds the empty second
// frame, so it equals that sequence exactly.
TEST(Renderer, CursorShownOnlyWhenPlaced) {
  Screen screen;
  std::string out;
  screen.begin_frame(Rect{0, 0, 3, 2});
  screen.end_frame(Screen::CursorPos{1, 1}, out);
  EXPECT_EQ(out, "\x1b[0m\x1b[2J\x1b[2;2H\x1b[?25h");
  out.clear();
  screen.begin_frame(Rect{0, 0, 3, 2});
  screen.end_frame(Screen::CursorPos{1, 1}, out);
  EXPECT_EQ(out, "");
  screen.begin_frame(Rect{0, 0, 3, 2});
  screen.end_frame(std::nullopt, out);
  EXPECT_EQ(out, "\x1b[?25l");
}

}  // namespace
