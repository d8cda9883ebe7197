/*
 * Lays out and draws Paragraph text. Each line becomes styled glyphs through line_glyphs, then is
 * either word-wrapped by wrap_glyphs or cut by scroll_x and, optionally, ended with an ellipsis.
 * render counts scroll_y in rows across all lines, aligns each row and draws it with draw_row,
 * which stops at the area's width.
 */
#include "term/paragraph.hpp"

namespace vorn_term {
namespace {

std::size_t row_width(const GlyphRow& row) {
  std::size_t w = 0;
  for (const auto& g : row) w += g.glyph.width;
  return w;
}

void draw_row(Buffer& buf, std::uint16_t x, std::uint16_t y, std::size_t width, const GlyphRow& row) {
  std::size_t used = 0;
  for (const auto& g : row) {
    if (used >= width) break;
    const auto cx = static_cast<std::uint16_t>(x + used);
    // A glyph that does not fit is replaced by an empty glyph in its style, and drawing stops
    // there; e.g. width 5 with 4 cells used and a 2-wide glyph puts the empty glyph at column 4.
    if (g.glyph.width > width - used) {
      buf.put_glyph(cx, y, Glyph{}, g.style);  // a wide glyph at the last column
      break;
    }
    buf.put_glyph(cx, y, g.glyph, g.style);
    used += g.glyph.width;
  }
}

}  // namespace

GlyphRow line_glyphs(const Line& line, const Style& base) {
  GlyphRow out;
  const Style ls = base.patch(line.style);
  for (const auto& span : line.spans) {
    const Style s = ls.patch(span.style);
    // Each glyph carries the span style patched over the line style, which is itself patched over
    // base.
    for_each_glyph(span.content, [&](const Glyph& g) { out.push_back({g, s}); });
  }
  return out;
}

std::vector<GlyphRow> wrap_glyphs(const GlyphRow& line, std::size_t width, bool trim) {
  std::vector<GlyphRow> rows;
  // A zero width yields no rows at all, not even the single empty row.
  if (width == 0) return rows;
  GlyphRow row;
  std::size_t w = 0;
  bool row_started = false;  // false until the row holds something kept
  auto new_row = [&] {
    rows.push_back(std::move(row));
    row.clear();
    w = 0;
    row_started = false;
  };
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i].glyph.blank()) {
      // row_started is reset by new_row, so the check applies after every break, not only at the
      // start of the line.
      if (trim && !row_started) {
        ++i;
        continue;
      }
      // Example: width 5 and "abcde f" gives the row "abcde"; the blank ends it and is dropped,
      // and "f" starts the next row.
      if (w + 1 > width) {
        new_row();
        ++i;  // the blank at the break is dropped
        continue;
      }
      row.push_back(line[i]);
      w += 1;
      row_started = true;
      ++i;
      continue;
    }
    std::size_t j = i, ww = 0;
    while (j < line.size() && !line[j].glyph.blank()) ww += line[j++].glyph.width;
    // The word fits in an empty row but not in this one, so it moves down; w > 0 keeps an empty
    // row from being pushed.
    if (w + ww > width && ww <= width && w > 0) new_row();
    if (w + ww <= width) {
      row.insert(row.end(), line.begin() + static_cast<std::ptrdiff_t>(i), line.begin() + static_cast<std::ptrdiff_t>(j));
      w += ww;
      row_started = true;
    } else {
      if (w > 0) new_row();
      for (std::size_t k = i; k < j; ++k) {
        const std::size_t gw = line[k].glyph.width;
        // Because of w > 0, a single glyph wider than the row still goes into a row on its own.
        if (w + gw > width && w > 0) new_row();
        row.push_back(line[k]);
        w += gw;
        row_started = true;
      }
    }
    i = j;
  }
  // The final row is always pushed, so an empty line gives one empty row.
  rows.push_back(std::move(row));
  return rows;
}

namespace {

// `row` cut to leave one cell in `width`, then "…" in the style of the first glyph cut off.
void end_with_ellipsis(GlyphRow& row, std::size_t width) {
  if (width == 0) return;
  std::size_t used = 0, k = 0;
  while (k < row.size() && used + row[k].glyph.width + 1u <= width) used += row[k++].glyph.width;
  const Style style = k < row.size() ? row[k].style : (row.empty() ? Style{} : row.back().style);
  row.resize(k);
  Glyph mark;
  mark.symbol = Symbol::of("…");
  row.push_back(StyledGlyph{mark, style});
}

}  // namespace

void Paragraph::render(Rect area, Buffer& buf) const {
  area = render_widget_base(block, style, area, buf);
  if (area.empty()) return;
  std::size_t skip = scroll_y;
  std::uint16_t y = area.y;
  for (const auto& line : text.lines) {
    if (y >= area.bottom()) break;
    // The precedence is the line's alignment, then the text's, then the paragraph's.
    const Alignment align = line.alignment.value_or(text.alignment.value_or(alignment));
    GlyphRow glyphs = line_glyphs(line, text.style);
    std::vector<GlyphRow> rows;
    if (wrap) {
      rows = wrap_glyphs(glyphs, area.width, wrap->trim);
    } else {
      if (scroll_x > 0) {
        std::size_t cut = 0, k = 0;
        while (k < glyphs.size() && cut + glyphs[k].glyph.width <= scroll_x) cut += glyphs[k++].glyph.width;
        glyphs.erase(glyphs.begin(), glyphs.begin() + static_cast<std::ptrdiff_t>(k));
        if (cut < scroll_x && !glyphs.empty()) glyphs.front().glyph = Glyph{};  // half a wide glyph
      }
      if (ellipsis && row_width(glyphs) > area.width) end_with_ellipsis(glyphs, area.width);
      rows.push_back(std::move(glyphs));
    }
    // Wrapped rows that run past the bottom: the last one shown says so.
    if (wrap && ellipsis && skip < rows.size()) {
      // room is one past the index of the last row that can show: e.g. skip 1 with 3 rows left
      // gives 4, so a 6-row line keeps rows 0-3, and row 3 ends in "…". room > skip ensures at
      // least one of them is drawn.
      const std::size_t room = static_cast<std::size_t>(area.bottom() - y) + skip;
      if (rows.size() > room && room > skip) {
        rows.resize(room);
        end_with_ellipsis(rows.back(), area.width);
      }
    }
    for (const auto& row : rows) {
      // skip carries over between lines, so scroll_y counts wrapped rows across the whole text.
      if (skip > 0) {
        --skip;
        continue;
      }
      if (y >= area.bottom()) break;
      const auto off = alignment_offset(align, area.width, row_width(row));
      draw_row(buf, static_cast<std::uint16_t>(area.x + off), y, area.width - off, row);
      ++y;
    }
  }
}

}  // namespace vorn_term
