// The cell grid of one frame. Text enters a cell only through the writers here
// (set_string, set_line, ...), which pass it through GlyphReader so that control
// characters never reach the screen; only the renderer writes control sequences.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "term/geometry.hpp"
#include "term/glyphs.hpp"
#include "term/style.hpp"

namespace vorn_term {

struct Line;
struct Span;

struct Cell {
  Symbol symbol;          // " " for a blank cell
  Color fg;               // Reset: the terminal's default
  Color bg;
  std::uint8_t modifiers = 0;
  std::uint8_t width = 1;  // 2: a wide glyph that also covers the next cell; 0: that covered cell

  bool continuation() const { return width == 0; }
  void set_style(const Style& s) {
    if (s.fg) fg = *s.fg;
    if (s.bg) bg = *s.bg;
    modifiers = static_cast<std::uint8_t>((modifiers | s.add_modifier) & ~s.sub_modifier);
  }
  Style style() const { return Style{fg, bg, modifiers, static_cast<std::uint8_t>(~modifiers & 0x0F)}; }

  friend bool operator==(const Cell& a, const Cell& b) {
    return a.width == b.width && a.modifiers == b.modifiers && a.fg == b.fg && a.bg == b.bg && a.symbol == b.symbol;
  }
};

class Buffer {
 public:
  Buffer() = default;
  explicit Buffer(Rect area);

  const Rect& area() const { return area_; }
  // Blank cells, default colours, no modifiers.
  void reset();
  void resize(Rect area);

  Cell& at(std::uint16_t x, std::uint16_t y) { return cells_[index(x, y)]; }
  const Cell& at(std::uint16_t x, std::uint16_t y) const { return cells_[index(x, y)]; }
  const std::vector<Cell>& cells() const { return cells_; }

  // Writes `text` from (x, y) onwards, at most `max_width` cells and never past
  // the right edge; a wide glyph that would not fit whole becomes one blank and
  // ends the text. Returns the column after the last cell written.
  std::uint16_t set_stringn(std::uint16_t x, std::uint16_t y, std::string_view text, std::size_t max_width, const Style& style);
  std::uint16_t set_string(std::uint16_t x, std::uint16_t y, std::string_view text, const Style& style) {
    return set_stringn(x, y, text, SIZE_MAX, style);
  }
  std::uint16_t set_span(std::uint16_t x, std::uint16_t y, const Span& span, std::size_t max_width);
  // The line's spans in turn, each patched over the line's own style.
  std::uint16_t set_line(std::uint16_t x, std::uint16_t y, const Line& line, std::size_t max_width);
  // Puts one glyph at (x, y), keeping wide glyphs whole: a glyph cut in half by
  // this write leaves a blank behind.
  void put_glyph(std::uint16_t x, std::uint16_t y, const Glyph& glyph, const Style& style);

  // Patches the style of every cell of `area` (clipped to the buffer).
  void set_style(Rect area, const Style& style);
  // Resets every cell of `area` to a blank default cell.
  void clear(Rect area);

  // The text of row y, wide glyphs once, covered cells skipped (for tests and goldens).
  std::string row_text(std::uint16_t y) const;

 private:
  std::size_t index(std::uint16_t x, std::uint16_t y) const {
    return std::size_t{static_cast<std::uint16_t>(y - area_.y)} * area_.width + static_cast<std::uint16_t>(x - area_.x);
  }
  void release_neighbours(std::uint16_t x, std::uint16_t y);

  Rect area_;
  std::vector<Cell> cells_;
};

}  // namespace vorn_term
