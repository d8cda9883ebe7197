// Text in a rectangle: aligned per line, cut at the right edge (optionally with
// an ellipsis) or word-wrapped,
// scrolled by rows (wrapped rows when wrapping) and, unwrapped, by columns.
//
// Wrapping rules: a line breaks into words (runs of non-blank glyphs) and blanks.
// Words fill a row while they fit; a word that does not fit starts the next
// row, and a word wider than the whole row is cut glyph by glyph. A blank that
// does not fit ends the row and is dropped. With `trim`, blanks at the start of
// every row are dropped (the first row included); without it they stay, so
// indentation survives. An empty line is one empty row.
#pragma once

#include <optional>
#include <vector>

#include "term/block.hpp"
#include "term/text.hpp"

namespace vorn_term {

struct Wrap {
  bool trim = false;
};

struct StyledGlyph {
  Glyph glyph;
  Style style;
};
using GlyphRow = std::vector<StyledGlyph>;

struct Paragraph {
  Text text;
  std::optional<Block> block;
  Style style;
  Alignment alignment = Alignment::Left;
  std::optional<Wrap> wrap;
  std::uint16_t scroll_y = 0;  // rows skipped at the top
  std::uint16_t scroll_x = 0;  // columns skipped at the left (unwrapped only)
  bool ellipsis = false;       // unwrapped: a row wider than the area ends in "…" at its edge

  Paragraph() = default;
  explicit Paragraph(Text t) : text(std::move(t)) {}
  Paragraph& with_block(Block b) { block = std::move(b); return *this; }
  Paragraph& with_style(Style s) { style = s; return *this; }
  Paragraph& aligned(Alignment a) { alignment = a; return *this; }
  Paragraph& wrapped(Wrap w) { wrap = w; return *this; }
  Paragraph& scrolled(std::uint16_t y, std::uint16_t x) { scroll_y = y; scroll_x = x; return *this; }
  Paragraph& cut_with_ellipsis() { ellipsis = true; return *this; }

  void render(Rect area, Buffer& buf) const;
};

// One line as styled glyphs (line and text styles patched under each span's).
GlyphRow line_glyphs(const Line& line, const Style& base);
// Rows of a line word-wrapped into `width` columns by the rules above.
std::vector<GlyphRow> wrap_glyphs(const GlyphRow& line, std::size_t width, bool trim);

}  // namespace vorn_term
