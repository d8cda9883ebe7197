// The detail pane the Logs and Requests tabs share: its title and its text,
// pretty-printed JSON or the labelled form, coloured line by line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "term/text.hpp"
#include "tui/theme.hpp"

namespace vorn::tui::ui {

// " Detail [JSON] [wrap] " or " Detail [Human] [no-wrap] ", `more` before the
// closing blank (" [e=explorer]").
std::string detail_title(bool raw, bool wrap, std::string_view more = {});

// The lines of `text` from line `first` on, a carriage return before each line
// break dropped, coloured as JSON (`raw`) or as the labelled form.
vorn_term::Text detail_lines(std::string_view text, bool raw, std::size_t first, const Theme& theme);

}  // namespace vorn::tui::ui
