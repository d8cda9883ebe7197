/*
 * Keeps one frame's cells row-major in a vector, offset from the area's origin. Text enters
 * through set_line, set_span or set_string, then set_stringn, which reads glyphs with GlyphReader
 * and places each one with put_glyph. put_glyph keeps a wide glyph as a head cell of width 2
 * followed by a covered cell of width 0. It does this by calling release_neighbours before any
 * overwrite, so neither half is ever left without the other.
 */
#include "term/buffer.hpp"

#include <string>

#include "term/text.hpp"

namespace vorn_term {

Buffer::Buffer(Rect area) { resize(area); }

void Buffer::reset() {
  for (auto& c : cells_) c = Cell{};
}

void Buffer::resize(Rect area) {
  area_ = area;
  // Every cell becomes a default cell: an 80 by 24 area gives 1920 of them.
  cells_.assign(area.area(), Cell{});
}

// This reads the current width of (x, y), so it must run before that cell is overwritten. A
// covered cell blanks its head on the left; a head blanks its covered cell on the right.
void Buffer::release_neighbours(std::uint16_t x, std::uint16_t y) {
  Cell& c = at(x, y);
  if (c.continuation() && x > area_.x) {
    Cell& left = at(static_cast<std::uint16_t>(x - 1), y);
    left.symbol = Symbol::blank();
    left.width = 1;
  }
  if (c.width == 2 && x + 1 < area_.right()) {
    Cell& right = at(static_cast<std::uint16_t>(x + 1), y);
    right.symbol = Symbol::blank();
    right.width = 1;
  }
}

void Buffer::put_glyph(std::uint16_t x, std::uint16_t y, const Glyph& glyph, const Style& style) {
  if (!area_.contains(x, y)) return;
  release_neighbours(x, y);
  Cell& c = at(x, y);
  // A wide glyph fits only when its second column lies inside the buffer. At x = 9 in a 10-column
  // buffer, 10 < 10 is false, so a blank of width 1 is written.
  const bool wide = glyph.width == 2 && x + 1 < area_.right();
  c.symbol = glyph.width == 2 && !wide ? Symbol::blank() : glyph.symbol;
  c.width = wide ? 2 : 1;
  c.set_style(style);
  if (wide) {
    const auto nx = static_cast<std::uint16_t>(x + 1);
    // The covered column may itself hold the head of another wide glyph, whose own covered cell
    // would otherwise be orphaned.
    release_neighbours(nx, y);
    Cell& n = at(nx, y);
    // A covered cell holds an empty symbol with length 0; row_text skips it.
    n.symbol = Symbol{0, {}};
    n.width = 0;
    n.set_style(style);
  }
}

std::uint16_t Buffer::set_stringn(std::uint16_t x, std::uint16_t y, std::string_view text, std::size_t max_width,
                                  const Style& style) {
  // A row outside the buffer, or a start left of it, writes nothing and returns x unchanged. A
  // start at or past the right edge gives room 0.
  if (y < area_.y || y >= area_.bottom() || x < area_.x) return x;
  std::size_t room = std::min<std::size_t>(max_width, x < area_.right() ? area_.right() - x : 0);
  GlyphReader reader(text);
  Glyph g;
  while (room > 0 && reader.next(g)) {
    // With room 1 and a glyph of width 2, a default Glyph (one space) is written, x moves on by
    // one, and the text ends.
    if (g.width > room) {  // a wide glyph in the last column
      Glyph blank;
      put_glyph(x, y, blank, style);
      ++x;
      break;
    }
    put_glyph(x, y, g, style);
    x = static_cast<std::uint16_t>(x + g.width);
    room -= g.width;
  }
  return x;
}

std::uint16_t Buffer::set_span(std::uint16_t x, std::uint16_t y, const Span& span, std::size_t max_width) {
  return set_stringn(x, y, span.content, max_width, span.style);
}

std::uint16_t Buffer::set_line(std::uint16_t x, std::uint16_t y, const Line& line, std::size_t max_width) {
  const std::uint16_t start = x;
  for (const auto& span : line.spans) {
    // The budget is counted from the columns already written: with max_width 10, a first span
    // ending at start + 4 leaves 6 for the next span.
    const std::size_t used = static_cast<std::size_t>(x - start);
    if (used >= max_width) break;
    x = set_stringn(x, y, span.content, max_width - used, line.style.patch(span.style));
  }
  return x;
}

void Buffer::set_style(Rect area, const Style& style) {
  const Rect r = area.intersection(area_);
  for (std::uint16_t y = r.y; y < r.bottom(); ++y)
    for (std::uint16_t x = r.x; x < r.right(); ++x) at(x, y).set_style(style);
}

void Buffer::clear(Rect area) {
  const Rect r = area.intersection(area_);
  for (std::uint16_t y = r.y; y < r.bottom(); ++y)
    for (std::uint16_t x = r.x; x < r.right(); ++x) {
      // Releasing first also blanks the outside half of a wide glyph that straddles the cleared
      // area's edge.
      release_neighbours(x, y);
      at(x, y) = Cell{};
    }
}

std::string Buffer::row_text(std::uint16_t y) const {
  std::string out;
  for (std::uint16_t x = area_.x; x < area_.right(); ++x) {
    const Cell& c = at(x, y);
    if (!c.continuation()) out.append(c.symbol.view());
  }
  return out;
}

}  // namespace vorn_term
