/*
 * Draws a List into a buffer. It applies the block and base style, moves state.offset through
 * visible_offset so the selection shows, then paints items from that offset downward until the
 * rows run out. The offset is written back, so the next render keeps the scroll position.
 */
#include "term/list.hpp"

namespace vorn_term {

void List::render(Rect area, Buffer& buf, ListState& state) const {
  area = render_widget_base(block, style, area, buf);
  if (area.empty()) return;
  // A selection past the last item counts as none: there is no indent and no highlight.
  const bool has_selection = state.selected && *state.selected < items.size();
  state.offset = visible_offset(items.size(), state.offset, state.selected, area.height,
                                [&](std::size_t i) { return items[i].height(); });
  // With no valid selection the symbol's columns are not reserved, so items start at the left
  // edge.
  const std::size_t indent = highlight_symbol && has_selection ? text_width(*highlight_symbol) : 0;
  std::uint16_t y = area.y;
  for (std::size_t i = state.offset; i < items.size() && y < area.bottom(); ++i) {
    const auto& item = items[i];
    // The last item shown may be cut; e.g. a 3-line item with 2 rows left gets h = 2.
    const auto h = static_cast<std::uint16_t>(std::min<std::size_t>(item.height(), area.bottom() - y));
    const Rect row{area.x, y, area.width, h};
    buf.set_style(row, item.style);
    const bool selected = has_selection && *state.selected == i;
    if (selected && indent > 0) buf.set_stringn(area.x, y, *highlight_symbol, area.width, item.style);
    // When the symbol takes the whole width, only the symbol is drawn.
    if (area.width > indent) {
      const auto x = static_cast<std::uint16_t>(area.x + indent);
      const std::size_t w = area.width - indent;
      for (std::size_t k = 0; k < item.lines.size() && k < h; ++k) {
        const Line& line = item.lines[k];
        const auto off = alignment_offset(line.alignment.value_or(Alignment::Left), w, line.width());
        buf.set_line(static_cast<std::uint16_t>(x + off), static_cast<std::uint16_t>(y + k), line, w - off);
      }
    }
    // Applied last so the highlight patches over the item style and the text already drawn.
    if (selected) buf.set_style(row, highlight_style);
    y = static_cast<std::uint16_t>(y + h);
  }
}

}  // namespace vorn_term
