// A question's popup: its words centred, the consequence in red, what an
// early key was refused, its keys.
#include <algorithm>

#include "tui/common.hpp"
#include "tui/question.hpp"
#include "tui/term_names.hpp"

namespace vorn::tui::ui {

void draw_question(Frame& frame, const Theme& t, const vorn_config::Keybindings& keys, const QuestionText& text,
                   std::string_view refusal) {
  const Rect area = frame.area();
  std::vector<Line> lines;
  lines.emplace_back("");
  lines.emplace_back(Span(text.question, fg(t.yellow).add(kBold)));
  lines.emplace_back("");
  lines.emplace_back(Span(text.consequence, fg(t.red)));
  lines.emplace_back("");
  // Inside the question, above its keys: read with what it refuses, at every size.
  if (!refusal.empty()) {
    lines.emplace_back(Span(std::string(refusal), fg(t.yellow)));
    lines.emplace_back("");
  }
  lines.emplace_back(std::vector<Span>{Span("[" + keys.approve.to_string() + "/Enter] ", fg(t.green)), Span("Yes  ", fg(t.text)),
                                       Span("[" + keys.deny.to_string() + "/Esc] ", fg(t.red)), Span("No", fg(t.text))});
  // Half the width and a third of the height, grown to what its rows need:
  // on a small screen the question and its keys are still drawn whole.
  Rect popup = centered_rect(50, 30, area);
  std::size_t widest = 0;
  for (const auto& line : lines) widest = std::max(widest, line.width());
  const auto width = static_cast<std::uint16_t>(std::min<std::size_t>(area.width, std::max<std::size_t>(popup.width, widest + 4)));
  const std::size_t inner = width > 2 ? width - 2u : 1u;
  const auto rows_of = [inner](const std::vector<Line>& all) {
    std::size_t rows = 2;
    for (const auto& line : all) rows += std::max<std::size_t>(1, vorn_term::wrap_glyphs(vorn_term::line_glyphs(line, Style()), inner, false).size());
    return rows;
  };
  // Too low for its spacing: the blank rows go first, never a word of it.
  if (rows_of(lines) > area.height) std::erase_if(lines, [](const Line& line) { return line.width() == 0; });
  const std::size_t rows = rows_of(lines);
  const auto height = static_cast<std::uint16_t>(std::min<std::size_t>(area.height, std::max<std::size_t>(popup.height, rows)));
  if (width != popup.width || height != popup.height) {
    popup = Rect{static_cast<std::uint16_t>(area.x + (area.width - width) / 2),
                 static_cast<std::uint16_t>(area.y + (area.height - height) / 2), width, height};
  }
  frame.render_widget(Clear{}, popup);
  Block b = Block::bordered();
  b.title = Line(text.title);
  b.with_style(fg_bg(t.text, t.base));
  Paragraph p{Text(std::move(lines))};
  p.with_block(std::move(b)).aligned(Alignment::Center).wrapped(Wrap{});
  frame.render_widget(p, popup);
}

}  // namespace vorn::tui::ui
