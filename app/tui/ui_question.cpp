// A question's popup: its words centred, the consequence in red, its keys.
#include <algorithm>

#include "tui/common.hpp"
#include "tui/question.hpp"
#include "tui/term_names.hpp"

namespace vorn::tui::ui {

void draw_question(Frame& frame, Rect area, const Theme& t, const vorn_config::Keybindings& keys,
                   const QuestionText& text) {
  std::vector<Line> lines;
  lines.emplace_back("");
  lines.emplace_back(Span(text.question, fg(t.yellow).add(kBold)));
  lines.emplace_back("");
  lines.emplace_back(Span(text.consequence, fg(t.red)));
  lines.emplace_back("");
  lines.emplace_back(std::vector<Span>{Span("[" + keys.approve.to_string() + "/Enter] ", fg(t.green)), Span("Yes  ", fg(t.text)),
                                       Span("[" + keys.deny.to_string() + "/Esc] ", fg(t.red)), Span("No", fg(t.text))});
  // Half the width and a third of the height, grown to what its rows need:
  // on a small screen the question and its keys are still drawn whole.
  Rect popup = centered_rect(50, 30, area);
  std::size_t widest = 0;
  for (const auto& line : lines) widest = std::max(widest, line.width());
  const auto width = static_cast<std::uint16_t>(std::min<std::size_t>(area.width, std::max<std::size_t>(popup.width, widest + 4)));
  const std::size_t inner = width > 2 ? width - 2u : 1u;
  std::size_t rows = 2;
  for (const auto& line : lines) rows += std::max<std::size_t>(1, vorn_term::wrap_glyphs(vorn_term::line_glyphs(line, Style()), inner, false).size());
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
