/*
 * Small drawing helpers the wallet dialogs share. dialog_rows turns a list of heights into
 * fixed-length vertical constraints and splits an area with them. draw_centered and
 * draw_centered_lines paint centred text over the theme's base colour. key_choice, focus_marker
 * and input_box build a key-choice line, a focus prefix and a bordered field.
 */
#include "tui/wallets/ui_wallet_widgets.hpp"
#include "tui/term_names.hpp"

namespace vorn::tui::ui {

std::vector<Rect> dialog_rows(Rect area, const std::vector<std::uint16_t>& heights) {
  std::vector<Constraint> c;
  c.reserve(heights.size());
  for (auto h : heights) c.push_back(Constraint::length(h));
  return split(area, Direction::Vertical, std::span<const Constraint>(c.data(), c.size()));
}

// Copies the list into a vector and forwards it to the vector overload.
std::vector<Rect> dialog_rows(Rect area, std::initializer_list<std::uint16_t> heights) {
  return dialog_rows(area, std::vector<std::uint16_t>(heights));
}

void draw_centered(Frame& frame, Rect area, std::string_view text, const Color& color, const Theme& theme,
                   bool bold) {
  Style style = Style().foreground(color).background(theme.base);
  // Bold is added only when asked for.
  if (bold) style.add(kBold);
  Paragraph p(Text(Line(Span(std::string(text), style))));
  // The paragraph's own style paints the whole area in base, not just the cells the text covers.
  p.with_style(Style().background(theme.base)).aligned(Alignment::Center);
  frame.render_widget(p, area);
}

void draw_centered_lines(Frame& frame, Rect area, std::vector<Line> lines, const Theme& theme, bool wrap) {
  Paragraph p{Text(std::move(lines))};
  p.with_style(Style().foreground(theme.text).background(theme.base)).aligned(Alignment::Center);
  // Wrapping, with trim on, is switched on only when `wrap` is true.
  if (wrap) p.wrapped(Wrap{.trim = true});
  frame.render_widget(p, area);
}

Line key_choice(std::string_view key, std::string_view description, std::string_view note, const Color& note_color,
                const Theme& theme) {
  std::vector<Span> spans;
  spans.emplace_back(std::string(key), Style().foreground(theme.yellow).add(kBold));
  spans.emplace_back(std::string(description), Style().foreground(theme.text));
  // An empty note adds no span, so the line ends with the description.
  if (!note.empty()) spans.emplace_back(std::string(note), Style().foreground(note_color));
  return Line(std::move(spans));
}

std::string_view focus_marker(bool focused) { return focused ? "▶ " : "  "; }

Block input_box(std::string_view title, const Color& border, const Theme& theme) {
  Block b = Block::bordered().with_style(Style().foreground(theme.text).background(theme.base));
  b.with_border_style(Style().foreground(border));
  // A non-empty title is padded with one space on each side; an empty title leaves the box
  // untitled.
  if (!title.empty()) b.with_title(Line(" " + std::string(title) + " "));
  return b;
}

}  // namespace vorn::tui::ui
