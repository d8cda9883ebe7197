// The frame: size check, background, sidebar, the current tab's view, status
// bar, then the popups in stacking order.
#include "term/block.hpp"
#include "term/layout.hpp"
#include "term/paragraph.hpp"
#include "tui/ui.hpp"
#include "tui/term_names.hpp"

namespace vorn::tui::ui {

// Splits the area the same way draw does, so callers get the rect a tab's view is drawn into
// without drawing anything. The bottom three rows go to the status bar, and a left column as wide
// as the sidebar goes to the sidebar (zero wide when it is collapsed). The column to the right of
// it is returned.
Rect content_area(Rect area, const App& app) {
  auto rows = split_vertical(area, {Constraint::min(0), Constraint::length(3)});
  const std::uint16_t sidebar_width = app.sidebar.collapsed ? 0 : app.sidebar.width;
  return split_horizontal(rows[0], {Constraint::length(sidebar_width), Constraint::min(0)})[1];
}

void draw(Frame& frame, App& app) {
  const Rect area = frame.area();
  const bool too_small = area.width < kMinWidth || area.height < kMinHeight;
  // Each tab not drawn in this frame is told so.
  for_each_tab_row([&app, too_small]<class Row>(Row) {
    // This runs before the size check. So when the terminal is too small, every tab gets
    // on_hidden, the current tab included.
    if (too_small || Row::id != app.current_tab) (app.*Row::member).on_hidden();
  });
  if (too_small) {
    // The message takes the single row just below the middle. For example, a height of 9 gives 4
    // rows above it, then the message row.
    auto rows = split_vertical(area, {Constraint::length(area.height / 2), Constraint::length(1), Constraint::min(0)});
    Paragraph message(Line("Terminal too small (min " + std::to_string(kMinWidth) + "x" + std::to_string(kMinHeight) + ")"));
    message.aligned(Alignment::Center).with_style(Style().foreground(basic::yellow).background(basic::black));
    frame.render_widget(message, rows[1]);
    return;
  }
  const auto& theme = app.theme;
  frame.render_widget(Block().with_style(Style().background(theme.base)), area);
  auto rows = split_vertical(area, {Constraint::min(0), Constraint::length(3)});
  const std::uint16_t sidebar_width = app.sidebar.collapsed ? 0 : app.sidebar.width;
  auto columns = split_horizontal(rows[0], {Constraint::length(sidebar_width), Constraint::min(0)});
  if (!app.sidebar.collapsed) draw_sidebar(frame, app, columns[0]);
  const TabScene scene = app.scene();
  visit_tab(app.current_tab, [&]<class Row>(Row) { (app.*Row::member).draw(frame, columns[1], scene); });
  draw_status_bar(frame, app, rows[1]);
  if (app.other_database) draw_other_database(frame, app);
  if (app.palette.open) draw_palette(frame, app);
  // The current tab's overlay is drawn after the other-database notice and the palette, so it
  // covers them. The help popup is drawn after everything else and sits on top.
  visit_tab(app.current_tab, [&]<class Row>(Row) { (app.*Row::member).draw_overlay(frame, scene); });
  if (app.show_help) draw_global_help(frame, app);
}

}  // namespace vorn::tui::ui
