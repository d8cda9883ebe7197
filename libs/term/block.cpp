/*
 * Draws a Block into a Buffer: the block's style over the whole clipped area, then, if `borders`
 * is set, a single-line frame and the title on its top row. render_widget_base clips the area,
 * draws the optional block and returns the area left inside it for the widget's own content.
 */
#include "term/block.hpp"

namespace vorn_term {
namespace {

// Goes through put_glyph, so a wide glyph that a border cell overwrites is blanked rather than cut
// in half.
void put(Buffer& buf, std::uint16_t x, std::uint16_t y, std::string_view sym, const Style& s) {
  Glyph g;
  g.symbol = Symbol::of(sym);
  g.width = 1;
  buf.put_glyph(x, y, g, s);
}

}  // namespace

void Block::render(Rect area, Buffer& buf) const {
  // Clipping comes first so that right() - 1 and bottom() - 1 are cells of the buffer, and the
  // empty check keeps them from wrapping below the origin.
  area = area.intersection(buf.area());
  if (area.empty()) return;
  buf.set_style(area, style);
  if (!borders) return;
  const Style bs = style.patch(border_style);
  const std::uint16_t l = area.x, r = static_cast<std::uint16_t>(area.right() - 1);
  const std::uint16_t t = area.y, b = static_cast<std::uint16_t>(area.bottom() - 1);
  for (std::uint16_t x = l; x <= r; ++x) {
    put(buf, x, t, "─", bs);
    put(buf, x, b, "─", bs);
  }
  for (std::uint16_t y = t; y <= b; ++y) {
    put(buf, l, y, "│", bs);
    put(buf, r, y, "│", bs);
  }
  // The corners come after the edges and overwrite the line characters already placed there.
  put(buf, l, t, "┌", bs);
  put(buf, r, t, "┐", bs);
  put(buf, l, b, "└", bs);
  put(buf, r, b, "┘", bs);
  if (title && area.width > 2) {
    Line t2 = *title;
    t2.style = title_style.patch(t2.style);
    // Two columns are kept for the corners: a width of 10 gives the title 8 columns starting at l
    // + 1.
    buf.set_line(static_cast<std::uint16_t>(l + 1), t, t2, static_cast<std::size_t>(area.width - 2));
  }
}

Rect render_widget_base(const std::optional<Block>& block, const Style& style, Rect area, Buffer& buf) {
  area = area.intersection(buf.area());
  if (block) {
    block->render(area, buf);
    area = block->inner(area);
  }
  if (!area.empty()) buf.set_style(area, style);
  return area;
}

}  // namespace vorn_term
