// A text as a QR code drawn with half blocks: two module rows per text line,
// a one-module quiet zone around the symbol.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "term/text.hpp"
#include "tui/theme.hpp"

namespace vorn::tui::ui {

// The symbol's modules, row by row from the top: true is dark. Level M, 8-bit
// data, case kept. None when the text does not fit a symbol.
std::optional<std::vector<std::vector<bool>>> qr_module_rows(std::string_view text);

// (w + 3) / 2 lines of w + 2 one-glyph spans: dark modules `text`, light `surface0`.
std::optional<std::vector<vorn_term::Line>> render_qr_lines(std::string_view text, const Theme& theme);

}  // namespace vorn::tui::ui
