/*
 * Draws a Table. column_spans turns the width constraints into (x offset, width) pairs once the
 * column gaps are taken off, and render draws the block, an optional header, then one buffer row
 * per table row. The rows are scrolled by visible_offset and indented by the highlight symbol when
 * there is a valid selection.
 */
#include "term/table.hpp"

namespace vorn_term {

std::vector<std::pair<std::uint16_t, std::uint16_t>> Table::column_spans(std::uint16_t width) const {
  std::vector<std::pair<std::uint16_t, std::uint16_t>> out;
  if (widths.empty()) return out;
  // n columns have n - 1 gaps; e.g. 3 columns with spacing 1 in width 20 leave 18 cells for
  // solve_sizes.
  const std::uint32_t gaps = std::uint32_t{column_spacing} * static_cast<std::uint32_t>(widths.size() - 1);
  // When the gaps take the whole width, every column is sized 0.
  const auto avail = static_cast<std::uint16_t>(width > gaps ? width - gaps : 0);
  const auto sizes = solve_sizes(avail, widths);
  std::uint32_t x = 0;
  for (const auto w : sizes) {
    // Columns past the width start at the edge with zero width; e.g. width 10 and x 12 give (10,
    // 0).
    const auto cx = static_cast<std::uint16_t>(std::min<std::uint32_t>(x, width));
    const auto cw = static_cast<std::uint16_t>(std::min<std::uint32_t>(w, width - cx));
    out.emplace_back(cx, cw);
    x += w + column_spacing;
  }
  return out;
}

namespace {

void draw_row(Buffer& buf, const Row& row, Rect r, const std::vector<std::pair<std::uint16_t, std::uint16_t>>& cols) {
  buf.set_style(r, row.style);
  // Cells beyond the last column are ignored, and zero-width columns draw nothing.
  for (std::size_t i = 0; i < row.cells.size() && i < cols.size(); ++i) {
    const auto [cx, cw] = cols[i];
    if (cw == 0) continue;
    const Line& line = row.cells[i];
    const auto off = alignment_offset(line.alignment.value_or(Alignment::Left), cw, line.width());
    buf.set_line(static_cast<std::uint16_t>(r.x + cx + off), r.y, line, cw - off);
  }
}

}  // namespace

void Table::render(Rect area, Buffer& buf, TableState& state) const {
  area = render_widget_base(block, style, area, buf);
  if (area.empty()) return;
  const bool has_selection = state.selected && *state.selected < rows.size();
  // Capped at the area width so the body width below cannot underflow.
  const std::uint16_t indent =
      highlight_symbol && has_selection ? static_cast<std::uint16_t>(std::min<std::size_t>(text_width(*highlight_symbol), area.width)) : 0;
  const Rect body{static_cast<std::uint16_t>(area.x + indent), area.y, static_cast<std::uint16_t>(area.width - indent), area.height};
  const auto cols = column_spans(body.width);
  std::uint16_t y = area.y;
  if (header) {
    buf.set_style(Rect{area.x, y, area.width, 1}, header->style);
    draw_row(buf, *header, Rect{body.x, y, body.width, 1}, cols);
    ++y;
  }
  const std::size_t room = area.bottom() - y;
  // Every table row is one buffer row high, and room excludes the header row.
  state.offset = visible_offset(rows.size(), state.offset, state.selected, room, [](std::size_t) { return 1; });
  for (std::size_t i = state.offset; i < rows.size() && y < area.bottom(); ++i, ++y) {
    const Rect r{area.x, y, area.width, 1};
    buf.set_style(r, rows[i].style);
    draw_row(buf, rows[i], Rect{body.x, y, body.width, 1}, cols);
    const bool selected = has_selection && *state.selected == i;
    // The symbol is cut to the indent, and the highlight that follows patches over the whole row
    // last.
    if (selected && indent > 0) buf.set_stringn(area.x, y, *highlight_symbol, indent, rows[i].style);
    if (selected) buf.set_style(r, highlight_style);
  }
}

}  // namespace vorn_term
