// Small goldens for each widget: the text of every row and the styles that matter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "term/block.hpp"
#include "term/buffer.hpp"
#include "term/clear.hpp"
#include "term/list.hpp"
#include "term/paragraph.hpp"
#include "term/table.hpp"
#include "term/text_input.hpp"

namespace {

using namespace vorn_term;

// Collects row_text for each row from area.y up to bottom().
std::vector<std::string> rows(const Buffer& b) {
  std::vector<std::string> out;
  for (std::uint16_t y = b.area().y; y < b.area().bottom(); ++y) out.push_back(b.row_text(y));
  return out;
}

constexpr Color kRed = Color::rgb(255, 0, 0);
constexpr Color kBlue = Color::rgb(0, 0, 255);

// Each forbidden code point or invalid byte becomes one U+FFFD, while the printable "[2J" after
// the ESC stays as text. That fills exactly 12 columns: a, U+FFFD, [, 2, J, b and six U+FFFD.
TEST(Glyphs, ControlsAndBidiBecomeReplacementCharacters) {
  Buffer b(Rect{0, 0, 12, 1});
  b.set_string(0, 0, "a\x1b[2Jb\x07\x7f\xc2\x9b\xe2\x80\xae\xe2\x81\xa6\xff", Style{});
  // ESC, the three bytes after it are printable; BEL, DEL, C1 CSI, RLO, LRI, invalid byte
  EXPECT_EQ(b.row_text(0), "a\xef\xbf\xbd[2Jb\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");
}

// Only the first four of the five marks stay with the "e"; the fifth is dropped, not given a cell
// of its own, so "x" still lands in column 1.
TEST(Glyphs, CombiningMarksJoinTheirCellUpToFour) {
  Buffer b(Rect{0, 0, 4, 1});
  b.set_string(0, 0, "e\xcc\x81\xcc\x82\xcc\x83\xcc\x84\xcc\x85x", Style{});  // e + 5 marks, x
  EXPECT_EQ(b.at(0, 0).symbol.view(), "e\xcc\x81\xcc\x82\xcc\x83\xcc\x84");
  EXPECT_EQ(b.at(1, 0).symbol.view(), "x");
  EXPECT_EQ(text_width("e\xcc\x81"), 1u);
  EXPECT_EQ(text_width("中文"), 4u);
  EXPECT_EQ(text_width("😀"), 2u);
  EXPECT_EQ(text_width("a\xe2\x80\x8b" "b"), 2u);  // zero-width space dropped
}

// The second 中 would need columns 4 and 5 of a 5-column row, so column 4 is blanked instead.
TEST(Buffer, WideGlyphAtTheLastColumnBecomesABlank) {
  Buffer b(Rect{0, 0, 5, 1});
  EXPECT_EQ(b.set_string(0, 0, "ab中中", Style{}), 5);
  EXPECT_EQ(b.row_text(0), "ab中 ");
  EXPECT_EQ(b.at(2, 0).width, 2);
  EXPECT_TRUE(b.at(3, 0).continuation());
  EXPECT_EQ(b.at(4, 0).symbol.view(), " ");
}

// Writing into either half of a wide glyph blanks its other half, so no cell is left holding half
// a glyph.
TEST(Buffer, OverwritingHalfAWideGlyphLeavesABlank) {
  Buffer b(Rect{0, 0, 4, 1});
  b.set_string(0, 0, "中中", Style{});
  b.set_string(1, 0, "x", Style{});  // over the covered half of the first
  EXPECT_EQ(b.row_text(0), " x中");
  b.set_string(2, 0, "y", Style{});  // over the first half of the second
  EXPECT_EQ(b.row_text(0), " xy ");
  b.set_string(0, 0, "中中", Style{});
  b.clear(Rect{1, 0, 2, 1});  // cuts both
  EXPECT_EQ(b.row_text(0), "    ");
}

// The inner area is the block shrunk by one cell on each side: 12×4 at the origin becomes 10×2 at
// (1,1). In the 6-wide block, the title gets the 4 columns between the corners, so " Long title "
// is cut to " Lon" with no ellipsis.
TEST(Block, BordersTitleAndInner) {
  Buffer b(Rect{0, 0, 12, 4});
  Block blk = Block::bordered();
  blk.with_title(Line(" Title ")).with_style(fg_bg(kRed, kBlue)).with_border_style(fg(kBlue));
  blk.render(b.area(), b);
  EXPECT_EQ(rows(b), (std::vector<std::string>{"┌ Title ───┐", "│          │", "│          │", "└──────────┘"}));
  EXPECT_EQ(blk.inner(b.area()), (Rect{1, 1, 10, 2}));
  EXPECT_EQ(b.at(0, 0).fg, kBlue);  // border colour
  EXPECT_EQ(b.at(2, 0).fg, kBlue);  // the title takes the border's colour
  EXPECT_EQ(b.at(5, 1).fg, kRed);   // block style fills the inside
  EXPECT_EQ(b.at(5, 1).bg, kBlue);
  // a long title is cut inside the corners
  Buffer s(Rect{0, 0, 6, 2});
  Block::bordered().with_title(Line(" Long title ")).render(s.area(), s);
  EXPECT_EQ(s.row_text(0), "┌ Lon┐");
}

// The offsets are (9 − 3) / 2 = 3 for "mid" and 9 − 5 = 4 for "right". A line wider than the area
// is cut at column 9 with no mark.
TEST(Paragraph, AlignmentAndCut) {
  Buffer b(Rect{0, 0, 9, 4});
  Text t({Line("left"), Line("mid").aligned(Alignment::Center), Line("right").aligned(Alignment::Right), Line("far too long text")});
  Paragraph(t).render(b.area(), b);
  EXPECT_EQ(rows(b), (std::vector<std::string>{"left     ", "   mid   ", "    right", "far too l"}));
  Buffer c(Rect{0, 0, 8, 1});
  Paragraph(Text(Line("ab"))).aligned(Alignment::Center).render(c.area(), c);
  EXPECT_EQ(c.row_text(0), "   ab   ");  // (8 - 2) / 2
  Buffer d(Rect{0, 0, 8, 1});
  Paragraph(Text(Line("abc"))).aligned(Alignment::Center).render(d.area(), d);
  EXPECT_EQ(d.row_text(0), "  abc   ");  // rounded down: the spare cell is on the right
}

// "timed o" takes 7 of the 8 columns and "…" the last one. When wrapped, "timed out" fills 9 of
// the 10 columns, and the ellipsis stands in for the rows that are not shown.
TEST(Paragraph, AnEllipsisMarksWhatDoesNotFit) {
  // Unwrapped: a row wider than the area ends in "…" at the edge; one that fits is untouched.
  Buffer a(Rect{0, 0, 8, 2});
  Paragraph(Text({Line("timed out after 10000 ms"), Line("fits")})).cut_with_ellipsis().render(a.area(), a);
  EXPECT_EQ(rows(a), (std::vector<std::string>{"timed o…", "fits    "}));
  // Wrapped: the last row shown says more follows.
  Buffer b(Rect{0, 0, 10, 2});
  Paragraph(Text(Line("request timed out after 10000 ms"))).wrapped(Wrap{true}).cut_with_ellipsis().render(b.area(), b);
  EXPECT_EQ(rows(b), (std::vector<std::string>{"request   ", "timed out…"}));
}

// For "中文字" at width 4, the result is 中 (2 columns) plus … (1 column), because 中文 with the
// ellipsis would need 5 columns. Width 1 leaves room only for the ellipsis, and width 0 gives an
// empty string.
TEST(Glyphs, FitWidthCutsWholeGlyphsAndMarksTheCut) {
  struct Case {
    std::string text;
    std::size_t width;
    std::string fitted;
  };
  for (const auto& c : std::vector<Case>{{"abc", 3, "abc"},
                                         {"abcd", 3, "ab…"},
                                         {"abcd", 1, "…"},
                                         {"abcd", 0, ""},
                                         {"中文字", 4, "中…"},
                                         {"中文字", 6, "中文字"}}) {
    EXPECT_EQ(fit_width(c.text, c.width), c.fitted) << c.text << " in " << c.width;
    EXPECT_LE(text_width(fit_width(c.text, c.width)), c.width);
  }
}

// The two modes differ only in the first row: without trim the leading spaces stay, and with trim
// they go. In both, the empty line becomes a blank row, and a word wider than the row is broken at
// 10 columns.
TEST(Paragraph, WrapWithAndWithoutTrim) {
  const Text t({Line("  indented words wrap here"), Line(""), Line("abcdefghijkl")});
  Buffer a(Rect{0, 0, 10, 7});
  Paragraph(t).wrapped(Wrap{false}).render(a.area(), a);
  EXPECT_EQ(rows(a), (std::vector<std::string>{"  indented", "words wrap", "here      ", "          ", "abcdefghij", "kl        ",
                                               "          "}));
  Buffer b(Rect{0, 0, 10, 7});
  Paragraph(t).wrapped(Wrap{true}).render(b.area(), b);
  EXPECT_EQ(rows(b), (std::vector<std::string>{"indented  ", "words wrap", "here      ", "          ", "abcdefghij", "kl        ",
                                               "          "}));
}

// The vertical scroll skips two wrapped rows ("one" and "two"), not two source lines. The
// horizontal scroll of 3 drops "abc".
TEST(Paragraph, ScrollCountsWrappedRows) {
  const Text t({Line("one two three"), Line("four")});
  Buffer b(Rect{0, 0, 5, 2});
  Paragraph(t).wrapped(Wrap{true}).scrolled(2, 0).render(b.area(), b);
  EXPECT_EQ(rows(b), (std::vector<std::string>{"three", "four "}));
  Buffer h(Rect{0, 0, 4, 1});
  Paragraph(Text(Line("abcdefgh"))).scrolled(0, 3).render(h.area(), h);
  EXPECT_EQ(h.row_text(0), "defg");
}

// The span's own fg overrides the paragraph style on "ab", while "cd" falls back to the
// paragraph's blue.
TEST(Paragraph, SpanStylesAndBlock) {
  Buffer b(Rect{0, 0, 8, 3});
  Line l({Span("ab", fg(kRed)), Span("cd")});
  Paragraph(Text(l)).with_block(Block::bordered()).with_style(fg(kBlue)).render(b.area(), b);
  EXPECT_EQ(rows(b), (std::vector<std::string>{"┌──────┐", "│abcd  │", "└──────┘"}));
  EXPECT_EQ(b.at(1, 1).fg, kRed);
  EXPECT_EQ(b.at(3, 1).fg, kBlue);
}

// The offset changes only as much as it must. With selected 4 and 3 visible rows, the offset
// becomes 2 and the selection sits on the last row. When the selection moves to 1, which is above
// the offset, the offset follows it to 1. Unselected rows get blanks the width of the symbol.
TEST(List, SelectionScrollsAsLittleAsNeeded) {
  std::vector<ListItem> items;
  for (int i = 0; i < 6; ++i) items.emplace_back(Line("item " + std::to_string(i)));
  List list(items);
  list.with_highlight_style(Style{}.background(kRed)).with_highlight_symbol("> ");
  Buffer b(Rect{0, 0, 8, 3});
  ListState st;
  st.selected = 4;
  list.render(b.area(), b, st);
  EXPECT_EQ(st.offset, 2u);
  EXPECT_EQ(rows(b), (std::vector<std::string>{"  item 2", "  item 3", "> item 4"}));
  EXPECT_EQ(b.at(7, 2).bg, kRed);
  EXPECT_EQ(b.at(7, 1).bg, Color::reset());
  st.selected = 1;
  b.reset();
  list.render(b.area(), b, st);
  EXPECT_EQ(st.offset, 1u);
  EXPECT_EQ(b.row_text(0), "> item 1");
  // no state: from the first item, no symbol column
  Buffer c(Rect{0, 0, 8, 2});
  list.render(c.area(), c);
  EXPECT_EQ(rows(c), (std::vector<std::string>{"item 0  ", "item 1  "}));
}

// The highlight's fg replaces the span's red, and bold is added on top. The highlight also covers
// the padding up to column 3.
TEST(List, HighlightStylePatchesOverSpanColours) {
  List list({ListItem(Line({Span("ab", fg(kRed))}))});
  list.with_highlight_style(Style{}.foreground(kBlue).add(kBold));
  Buffer b(Rect{0, 0, 4, 1});
  ListState st;
  st.selected = 0;
  list.render(b.area(), b, st);
  EXPECT_EQ(b.at(0, 0).fg, kBlue);
  EXPECT_EQ(b.at(3, 0).fg, kBlue);
  EXPECT_TRUE(b.at(0, 0).modifiers & kBold);
}

// The columns are separated by one cell each. "dddddd" is cut to the 4 columns of the percentage
// column, with no ellipsis.
TEST(Table, ColumnsHeaderAndAlignment) {
  std::vector<Row> rs = {Row({Line("a"), Line("bb"), Line("1.0").aligned(Alignment::Right)}),
                         Row({Line("ccc"), Line("dddddd"), Line("22.5").aligned(Alignment::Right)}, fg(kRed))};
  Table t(rs, {Constraint::length(3), Constraint::percentage(25), Constraint::min(4)});
  t.with_header(Row({Line("H1"), Line("H2"), Line("Sum").aligned(Alignment::Right)}, Style{}.add(kBold)));
  Buffer b(Rect{0, 0, 18, 4});
  t.render(b.area(), b);
  // 18 - 2 spacing = 16: 3, floor(16 / 4) = 4, Min takes 9
  EXPECT_EQ(rows(b), (std::vector<std::string>{"H1  H2         Sum", "a   bb         1.0", "ccc dddd      22.5", "                  "}));
  EXPECT_EQ(b.at(3, 2).fg, kRed);  // the row style covers the spacing too
  EXPECT_TRUE(b.at(0, 0).modifiers & kBold);
}

// The header is shifted by the symbol's width too, so it stays over its columns. Two body rows fit
// under the header, so selected 3 gives offset 2.
TEST(Table, SelectionScrollsAndTheHeaderStaysAligned) {
  std::vector<Row> rs;
  for (int i = 0; i < 5; ++i) rs.emplace_back(std::vector<Line>{Line("r" + std::to_string(i)), Line("x")});
  Table t(rs, {Constraint::length(2), Constraint::min(1)});
  t.with_header(Row({Line("Hd"), Line("V")}));
  t.highlight_symbol = ">";
  t.with_highlight_style(bg(kRed));
  Buffer b(Rect{0, 0, 6, 3});
  TableState st;
  st.selected = 3;
  t.render(b.area(), b, st);
  EXPECT_EQ(st.offset, 2u);
  EXPECT_EQ(rows(b), (std::vector<std::string>{" Hd V ", " r2 x ", ">r3 x "}));
  EXPECT_EQ(b.at(5, 2).bg, kRed);
  EXPECT_EQ(b.at(5, 1).bg, Color::reset());
}

// Clear resets both the symbols and the styles, but only inside its rect; columns 0 and 3 keep
// their text and blue background.
TEST(Clear, ResetsCells) {
  Buffer b(Rect{0, 0, 4, 2});
  b.set_string(0, 0, "abcd", fg(kRed));
  b.set_style(b.area(), bg(kBlue));
  Clear{}.render(Rect{1, 0, 2, 2}, b);
  EXPECT_EQ(b.row_text(0), "a  d");
  EXPECT_EQ(b.at(1, 0).bg, Color::reset());
  EXPECT_EQ(b.at(3, 0).bg, kBlue);
}

// "hello world" has its cursor at column 11. At width 6 the scroll is 6, which leaves "world" plus
// an empty column for the cursor. "pä" is 3 bytes, because ä takes two, so it shows as three
// stars.
TEST(InputLine, ScrollAndMask) {
  TextInput in("hello world");
  Buffer b(Rect{0, 0, 6, 1});
  InputLine{in, Style{}, in.visual_scroll(6)}.render(b.area(), b);
  EXPECT_EQ(b.row_text(0), "world ");  // cursor at the end stays visible in the last column
  Buffer m(Rect{0, 0, 6, 1});
  TextInput pw("pä");
  InputLine{pw, Style{}, 0, true}.render(m.area(), m);
  EXPECT_EQ(m.row_text(0), "***   ");  // one star per byte
}

}  // namespace
