// A rectangle with an optional plain single-line border ("┌┐└┘│─") on all four
// sides and a title on the top border at the left.
#pragma once

#include <optional>

#include "term/buffer.hpp"
#include "term/text.hpp"

namespace vorn_term {

struct Block {
  bool borders = false;
  std::optional<Line> title;  // drawn as given; callers pad it with blanks
  Style style;                // fills the whole area, borders included
  Style border_style;         // patched over `style` on the border cells
  Style title_style;          // patched over the border cells under the title

  static Block bordered() { Block b; b.borders = true; return b; }
  Block& with_title(Line t) { title = std::move(t); return *this; }
  Block& with_style(Style s) { style = s; return *this; }
  Block& with_border_style(Style s) { border_style = s; return *this; }

  // The area inside the border (the whole area without one).
  Rect inner(Rect area) const { return borders ? area.shrink(1) : area; }
  void render(Rect area, Buffer& buf) const;
};

// How every widget starts drawing: `area` clipped to the buffer, the widget's
// block (if any) drawn there, and `style` over what lies inside it. Returns
// that inside area, empty when nothing is left to draw in.
Rect render_widget_base(const std::optional<Block>& block, const Style& style, Rect area, Buffer& buf);

}  // namespace vorn_term
