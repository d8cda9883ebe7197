// The terminal library's names as the interface's screens use them, declared
// once here for every file that draws (a using-directive in a source file
// would reach into the other files compiled beside it).
#pragma once

#include "term/block.hpp"
#include "term/buffer.hpp"
#include "term/clear.hpp"
#include "term/frame.hpp"
#include "term/geometry.hpp"
#include "term/glyphs.hpp"
#include "term/layout.hpp"
#include "term/list.hpp"
#include "term/paragraph.hpp"
#include "term/style.hpp"
#include "term/table.hpp"
#include "term/text.hpp"
#include "term/text_input.hpp"

namespace vorn::tui::ui {

namespace basic = vorn_term::basic;
using vorn_term::Alignment;
using vorn_term::bg;
using vorn_term::Block;
using vorn_term::Buffer;
using vorn_term::Cell;
using vorn_term::Clear;
using vorn_term::Color;
using vorn_term::Constraint;
using vorn_term::Direction;
using vorn_term::fg;
using vorn_term::fg_bg;
using vorn_term::fit_width;
using vorn_term::Frame;
using vorn_term::Line;
using vorn_term::List;
using vorn_term::ListItem;
using vorn_term::ListState;
using vorn_term::Paragraph;
using vorn_term::Rect;
using vorn_term::Row;
using vorn_term::Span;
using vorn_term::split_horizontal;
using vorn_term::split_vertical;
using vorn_term::Style;
using vorn_term::Symbol;
using vorn_term::Table;
using vorn_term::Text;
using vorn_term::TextInput;
using vorn_term::text_width;
using vorn_term::kBold;
using vorn_term::kDim;
using vorn_term::kNoModifier;
using vorn_term::kReversed;
using vorn_term::kUnderlined;
using vorn_term::Modifier;
using vorn_term::Wrap;

}  // namespace vorn::tui::ui
