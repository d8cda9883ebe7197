// The Logs view: a window of one-line summaries coloured by level over the
// selected entry in full. Rows are built only for the window, so a frame costs
// the same with ten entries or a hundred thousand.
#include "term/block.hpp"
#include "term/layout.hpp"
#include "term/list.hpp"
#include "term/paragraph.hpp"
#include "tui/detail_text.hpp"
#include "tui/logs/logs_tab.hpp"
#include "tui/term_names.hpp"

namespace vorn::tui::ui {

namespace {

// Debug and Off share the dim colour. The return after the switch covers a value outside the
// listed enumerators.
const Color& level_color(LogLevel level, const Theme& t) {
  switch (level) {
    case LogLevel::Debug: return t.overlay0;
    case LogLevel::Info: return t.text;
    case LogLevel::Warn: return t.yellow;
    case LogLevel::Error: return t.red;
    case LogLevel::Off: return t.overlay0;
  }
  return t.text;
}

void draw_log_detail(Frame& frame, const LogsTab& tab, const std::vector<LogEntry>& entries, const Theme& t,
                     Rect area) {
  const Style body = Style().foreground(t.text).background(t.base);
  Block block = Block::bordered().with_title(Line(detail_title(tab.raw, tab.wrap))).with_style(body);
  frame.render_widget(block, area);
  const Rect inner = block.inner(area);
  // Covers the empty list, where `selected` is 0 but there is no entry at 0.
  if (tab.selected >= entries.size()) {
    frame.render_widget(Paragraph(Line(Span("Select a log entry to view details", Style().foreground(t.overlay0)))), inner);
    return;
  }
  const auto& entry = entries[tab.selected];
  const std::string text = tab.raw ? entry.to_json_pretty() : entry.to_human_readable();
  // `detail_lines` receives the scroll offset, so scrolling is applied while the text is built
  // rather than by the paragraph.
  Paragraph detail{detail_lines(text, tab.raw, tab.detail_scroll, t)};
  if (tab.wrap) detail.wrapped(Wrap{false});
  frame.render_widget(detail, inner);
}

void draw_logs_view(Frame& frame, LogsTab& tab, const std::vector<LogEntry>& entries, const Theme& t, Rect area) {
  // The list takes the top half and the detail view the bottom half.
  auto parts = split_vertical(area, {Constraint::percentage(50), Constraint::percentage(50)});
  const Rect list_area = parts[0];
  // Subtracts the two border rows. For example, a list area 16 rows high gives 14 entry rows;
  // anything 2 rows or less gives 0.
  tab.view_height = list_area.height > 2 ? list_area.height - 2u : 0u;
  const std::size_t rows = tab.view_height;
  const std::size_t n = entries.size();
  // In follow mode the window ends at the newest entry: with n = 100 and rows = 14 it starts at 86
  // and shows 86 to 99. Otherwise it starts at `scroll`.
  const std::size_t start = tab.follow ? (n > rows ? n - rows : 0) : tab.scroll;
  // Only the rows in [start, end) are built, so the cost of a frame depends on the window's
  // height, not on the length of the log.
  const std::size_t end = std::min(start + rows, n);

  std::vector<ListItem> items;
  for (std::size_t i = start; i < end; ++i) {
    const auto& entry = entries[i];
    Style style = Style().foreground(level_color(entry.level, t));
    // The selected entry is highlighted only when it falls inside the window.
    if (i == tab.selected) style.add(kReversed);
    items.emplace_back(Line(Span(entry.abbreviated(), style)));
  }
  if (n == 0) items.emplace_back(Line(Span("No logs yet.", Style().foreground(t.overlay0))));

  // For example, " (3/120 [FOLLOW]) ". The counter is left out when the list is empty.
  const std::string count = n == 0 ? std::string()
                                   : " (" + std::to_string(tab.selected + 1) + "/" + std::to_string(n) +
                                         (tab.follow ? " [FOLLOW]" : "") + ") ";
  // The key letters in this title are fixed text, not read from the keybindings.
  const std::string title = " Logs" + count + "(↑↓/jk=nav, f=follow, w=wrap, r=raw, c=copy, G=end) ";
  const Style body = Style().foreground(t.text).background(t.base);
  List list(std::move(items));
  list.with_block(Block::bordered().with_title(Line(title)).with_style(body)).with_style(body);
  frame.render_widget(list, list_area);
  draw_log_detail(frame, tab, entries, t, parts[1]);
}

}  // namespace

}  // namespace vorn::tui::ui

namespace vorn::tui {

// Forwards to the view with the entries and theme taken from the scene. The view writes
// `view_height` back into the tab.
void LogsTab::draw(vorn_term::Frame& frame, vorn_term::Rect area, const TabScene& scene) {
  ui::draw_logs_view(frame, *this, scene.log_entries, scene.theme, area);
}

}  // namespace vorn::tui
