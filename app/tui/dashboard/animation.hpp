// The model of the Dashboard's rain: the glyph alphabet and how a drop is born.
#pragma once

#include <cstdint>
#include <span>

#include "term/geometry.hpp"
#include "tui/dashboard/dashboard_tab.hpp"

namespace vorn::tui {

// The 49 glyphs of the rain: half-width katakana U+FF71-U+FF84, digits, ten
// symbols, the letters of "VORN" and A B C D F.
std::span<const char32_t> matrix_alphabet();

// A small fast generator for the animation (not for anything secret).
std::uint32_t next_random(std::uint64_t& state);

char32_t random_matrix_char(std::uint64_t& state);
// A drop entering `area` from one of its four sides. `area` must not be empty.
MatrixDrop new_random_drop(vorn_term::Rect area, std::uint64_t& state);

}  // namespace vorn::tui
