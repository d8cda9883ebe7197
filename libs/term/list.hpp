// A vertical list of items with an optional selection. The selection is kept
// visible by scrolling as little as possible: the state's offset moves up to a
// selection above it, or down until the selected item is the last one shown.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "term/block.hpp"
#include "term/text.hpp"

namespace vorn_term {

struct ListItem {
  std::vector<Line> lines;
  Style style;  // over the whole width of the item's rows

  ListItem() = default;
  ListItem(Line l, Style s = {}) : lines{std::move(l)}, style(s) {}  // NOLINT
  ListItem(std::vector<Line> l, Style s = {}) : lines(std::move(l)), style(s) {}  // NOLINT
  std::size_t height() const { return lines.empty() ? 1 : lines.size(); }
};

struct ListState {
  std::size_t offset = 0;                 // first item shown
  std::optional<std::size_t> selected;    // beyond the items: nothing is highlighted
};

struct List {
  std::vector<ListItem> items;
  std::optional<Block> block;
  Style style;
  Style highlight_style;                   // patched over the selected item's whole rows
  std::optional<std::string> highlight_symbol;  // before the selected item; others are indented alike

  List() = default;
  explicit List(std::vector<ListItem> i) : items(std::move(i)) {}
  List& with_block(Block b) { block = std::move(b); return *this; }
  List& with_style(Style s) { style = s; return *this; }
  List& with_highlight_style(Style s) { highlight_style = s; return *this; }
  List& with_highlight_symbol(std::string s) { highlight_symbol = std::move(s); return *this; }

  void render(Rect area, Buffer& buf, ListState& state) const;
  // Without a state: from the first item, nothing selected.
  void render(Rect area, Buffer& buf) const {
    ListState s;
    render(area, buf, s);
  }
};

// The first index shown so that `selected` (when valid) is visible: used by
// List and Table alike. `heights(i)` gives the rows of item i.
template <class Heights>
std::size_t visible_offset(std::size_t count, std::size_t offset, std::optional<std::size_t> selected,
                           std::size_t rows, Heights&& heights) {
  if (count == 0) return 0;
  offset = std::min(offset, count - 1);
  if (!selected || *selected >= count) return offset;
  const std::size_t sel = *selected;
  if (sel < offset) return sel;
  std::size_t used = 0;
  for (std::size_t i = offset; i <= sel; ++i) used += heights(i);
  while (used > rows && offset < sel) used -= heights(offset++);
  return offset;
}

}  // namespace vorn_term
