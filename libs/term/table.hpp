// Rows of cells in columns. Column widths come from the layout rules
// (term/layout.hpp) applied to the width left after the column spacing (one
// blank column between columns by default); a cell is one line, aligned within
// its column by the line's own alignment and cut at the column's edge.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "term/block.hpp"
#include "term/layout.hpp"
#include "term/list.hpp"
#include "term/text.hpp"

namespace vorn_term {

struct Row {
  std::vector<Line> cells;
  Style style;  // over the whole row, spacing included

  Row() = default;
  Row(std::vector<Line> c, Style s = {}) : cells(std::move(c)), style(s) {}  // NOLINT
};

using TableState = ListState;

struct Table {
  std::vector<Row> rows;
  std::vector<Constraint> widths;
  std::optional<Row> header;
  std::uint16_t column_spacing = 1;
  std::optional<Block> block;
  Style style;
  Style highlight_style;
  std::optional<std::string> highlight_symbol;

  Table() = default;
  Table(std::vector<Row> r, std::vector<Constraint> w) : rows(std::move(r)), widths(std::move(w)) {}
  Table& with_header(Row h) { header = std::move(h); return *this; }
  Table& with_block(Block b) { block = std::move(b); return *this; }
  Table& with_style(Style s) { style = s; return *this; }
  Table& with_highlight_style(Style s) { highlight_style = s; return *this; }

  void render(Rect area, Buffer& buf, TableState& state) const;
  void render(Rect area, Buffer& buf) const {
    TableState s;
    render(area, buf, s);
  }
  // (x offset, width) of each column inside a row `width` cells wide.
  std::vector<std::pair<std::uint16_t, std::uint16_t>> column_spans(std::uint16_t width) const;
};

}  // namespace vorn_term
