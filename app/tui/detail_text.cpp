/*
 * Builds the detail pane's title and its coloured lines. detail_lines splits the text on line
 * feeds, skips the first `first` lines, and colours each of the rest as JSON or as labelled text.
 */
#include "tui/detail_text.hpp"

#include <utility>
#include <vector>

#include "tui/common.hpp"

namespace vorn::tui::ui {

std::string detail_title(bool raw, bool wrap, std::string_view more) {
  return std::string(" Detail ") + (raw ? "[JSON]" : "[Human]") + " " + (wrap ? "[wrap]" : "[no-wrap]") +
         std::string(more) + " ";
}

vorn_term::Text detail_lines(std::string_view text, bool raw, std::size_t first, const Theme& theme) {
  std::vector<vorn_term::Line> lines;
  std::size_t index = 0;
  std::string_view rest = text;
  // A trailing line feed still yields one last empty line, and empty text yields a single empty
  // line.
  for (;;) {
    const auto nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (index++ >= first) lines.push_back(raw ? highlight_json_line(line, theme) : highlight_human_line(line, theme));
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  return vorn_term::Text(std::move(lines));
}

}  // namespace vorn::tui::ui
