#include "tui/wallets/ui_wallet_rows.hpp"

#include "term/block.hpp"
#include "tui/common.hpp"
#include "tui/term_names.hpp"

namespace vorn::tui::ui {

namespace {

Style on_base(Color c, const Theme& t) { return Style().foreground(c).background(t.base); }

Line box_title(std::string_view title) { return Line(" " + std::string(title) + " "); }

}  // namespace

void draw_line(Frame& frame, Rect area, std::string text, RowStyle style, const Theme& theme) {
  Style s = on_base(style.fg, theme);
  if (style.bold) s.add(kBold);
  Paragraph p{Text(Line(std::move(text)))};
  p.with_style(s).aligned(style.align);
  frame.render_widget(p, area);
}

void draw_status_row(Frame& frame, Rect area, const std::optional<std::string>& status, const Theme& theme) {
  if (!status) return;
  // A long error wraps over the row's lines; what still does not fit ends in an ellipsis.
  Paragraph p{Text(Line(*status))};
  p.with_style(on_base(theme.red, theme)).aligned(Alignment::Center).wrapped(Wrap{true}).cut_with_ellipsis();
  frame.render_widget(p, area);
}

void draw_key_hints(Frame& frame, Rect area, std::string_view hints, const Theme& theme) {
  const std::vector<std::string> rows = key_hint_rows(hints, area.width);
  Paragraph p{Text(std::vector<Line>(rows.begin(), rows.end()))};
  p.with_style(on_base(theme.overlay0, theme)).aligned(Alignment::Center);
  frame.render_widget(p, area);
}

void draw_field_box(Frame& frame, Rect area, std::string_view title, std::string content, Color border, Color fg,
                    const Theme& theme, Alignment align) {
  Block b = Block::bordered();
  b.with_title(box_title(title)).with_style(on_base(theme.text, theme)).with_border_style(Style().foreground(border));
  Paragraph p{Text(Line(std::move(content)))};
  p.with_block(std::move(b)).with_style(on_base(fg, theme)).aligned(align);
  frame.render_widget(p, area);
}

void draw_password_box(Frame& frame, Rect area, const vorn_wallet::SecretString& secret, std::string_view label,
                       const Theme& theme) {
  std::string shown = "> ";
  shown.append(secret.size(), '*');
  shown += "▌";
  Block b = Block::bordered();
  b.with_title(box_title(label)).with_style(on_base(theme.text, theme));
  Paragraph p{Text(Line(std::move(shown)))};
  p.with_block(std::move(b)).with_style(on_base(theme.yellow, theme));
  frame.render_widget(p, area);
}

void draw_password_prompt(Frame& frame, const PasswordPromptRows& rows, std::string prompt,
                          const vorn_wallet::SecretString& password, const std::optional<std::string>& status,
                          std::string hint, const Theme& theme) {
  draw_line(frame, rows.prompt, std::move(prompt), {theme.text}, theme);
  draw_password_box(frame, rows.box, password, "Password", theme);
  draw_status_row(frame, rows.status, status, theme);
  draw_line(frame, rows.hint, std::move(hint), {theme.overlay0}, theme);
}

}  // namespace vorn::tui::ui
