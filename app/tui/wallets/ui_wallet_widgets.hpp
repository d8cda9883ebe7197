// The pieces the wallet dialogs are built from: centred lines, hint lines,
// key-choice rows, focus markers and input boxes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "term/frame.hpp"
#include "term/layout.hpp"
#include "term/paragraph.hpp"
#include "tui/theme.hpp"

namespace vorn::tui::ui {

// Rows of the given heights, top to bottom, in `area`.
std::vector<vorn_term::Rect> dialog_rows(vorn_term::Rect area, std::initializer_list<std::uint16_t> heights);
std::vector<vorn_term::Rect> dialog_rows(vorn_term::Rect area, const std::vector<std::uint16_t>& heights);

// One centred line in `color` on `base`.
void draw_centered(vorn_term::Frame& frame, vorn_term::Rect area, std::string_view text, const Color& color,
                   const Theme& theme, bool bold = false);
// A centred paragraph of styled lines on `base`, text colour `text`.
void draw_centered_lines(vorn_term::Frame& frame, vorn_term::Rect area, std::vector<vorn_term::Line> lines,
                         const Theme& theme, bool wrap = false);
// "[K]" yellow bold, the description in `text`, an optional note in its colour.
vorn_term::Line key_choice(std::string_view key, std::string_view description, std::string_view note,
                           const Color& note_color, const Theme& theme);
// The focus marker "▶ " or two blanks.
std::string_view focus_marker(bool focused);
// A bordered box; `title` without padding ("" for none).
vorn_term::Block input_box(std::string_view title, const Color& border, const Theme& theme);

}  // namespace vorn::tui::ui
