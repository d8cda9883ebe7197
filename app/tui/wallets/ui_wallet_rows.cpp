/*
 * Small drawing helpers that the wallet dialogs build their bodies from: a plain line, a red
 * status row, centred key hints, a bordered field and a masked password box. Each paints into a
 * rect the caller has already laid out, on the theme's base background. draw_password_prompt
 * stacks four of them in a fixed order for the unlock steps. ranked_rows splits an area into rows
 * so that the most needed ones keep space when the area is too short for all of them. No state is
 * kept between calls.
 */
#include "tui/wallets/ui_wallet_rows.hpp"

#include <algorithm>

#include "term/block.hpp"
#include "term/layout.hpp"
#include "tui/common.hpp"
#include "tui/term_names.hpp"

namespace vorn::tui::ui {

namespace {

Style on_base(Color c, const Theme& t) { return Style().foreground(c).background(t.base); }

Line box_title(std::string_view title) { return Line(" " + std::string(title) + " "); }

}  // namespace

void draw_line(Frame& frame, Rect area, std::string text, RowStyle style, const Theme& theme) {
  Style s = on_base(style.fg, theme);
  // Bold is added on top of the colour only when the style asks for it.
  if (style.bold) s.add(kBold);
  Paragraph p{Text(Line(std::move(text)))};
  p.with_style(s).aligned(style.align);
  frame.render_widget(p, area);
}

void draw_status_row(Frame& frame, Rect area, const std::optional<std::string>& status, const Theme& theme) {
  // Without a status nothing is drawn, so the row keeps the cleared popup background.
  if (!status) return;
  // A long error wraps over the row's lines; what still does not fit ends in an ellipsis.
  Paragraph p{Text(Line(*status))};
  p.with_style(on_base(theme.red, theme)).aligned(Alignment::Center).wrapped(Wrap{true}).cut_with_ellipsis();
  frame.render_widget(p, area);
}

void draw_key_hints(Frame& frame, Rect area, std::string_view hints, const Theme& theme) {
  // The hint rows come from key_hint_rows at the area's width.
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
  // Writes one '*' per byte, so only the length leaves the secret, and a character of several
  // bytes shows several stars.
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

std::vector<Rect> ranked_rows(Rect area, std::span<const RankedRow> rows) {
  std::size_t wanted = 0;
  // The sum is kept in size_t, so many rows cannot overflow it.
  for (const auto& row : rows) wanted += row.rows;
  // When all rows fit, each gets exactly its wanted length.
  if (wanted <= area.height) {
    std::vector<vorn_term::Constraint> lengths;
    for (const auto& row : rows) lengths.push_back(vorn_term::Constraint::length(row.rows));
    return vorn_term::split(area, vorn_term::Direction::Vertical, lengths);
  }
  // Too short for all: each row its least, the least needed left out until
  // those fit; what is spare goes back to the most needed rows first.
  std::vector<std::uint16_t> given(rows.size(), 0);
  std::vector<std::size_t> by_need(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) by_need[i] = i;
  // A stable sort by rank puts rank 0 first and keeps rows of equal rank in their order.
  std::stable_sort(by_need.begin(), by_need.end(),
                   [&](std::size_t a, std::size_t b) { return rows[a].rank < rows[b].rank; });
  std::size_t left = area.height;
  // First pass: each row, in rank order, gets its least if that still fits. A row that does not
  // fit is skipped, and a later, smaller one may still fit. Example: area 4 with rows {3,1,0},
  // {3,2,1}, {2,2,2}: the first gets 1, the second 2, and the third (least 2, with 1 left)
  // nothing.
  for (const std::size_t i : by_need) {
    if (rows[i].least > left) continue;
    given[i] = rows[i].least;
    left -= rows[i].least;
  }
  // Second pass: the spare lines grow the placed rows toward their wanted size, again in rank
  // order, while skipped rows stay at zero. In the example the one spare line goes to the first
  // row, giving 2, 2, 0.
  for (const std::size_t i : by_need) {
    if (given[i] == 0) continue;
    const std::size_t room = rows[i].rows > given[i] ? rows[i].rows - given[i] : 0;
    const auto more = static_cast<std::uint16_t>(std::min(left, room));
    given[i] = static_cast<std::uint16_t>(given[i] + more);
    left -= more;
  }
  std::vector<Rect> areas;
  auto y = area.y;
  // Areas are stacked in the caller's order, not in rank order; a zero row is an empty rect at the
  // current y.
  for (const auto height : given) {
    areas.push_back(Rect{area.x, y, area.width, height});
    y = static_cast<std::uint16_t>(y + height);
  }
  return areas;
}

}  // namespace vorn::tui::ui
