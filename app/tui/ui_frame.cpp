// The frame: size check, background, sidebar, the current tab's view, status
// bar, then the popups in stacking order.
#include "core/slk_status.hpp"
#include "term/block.hpp"
#include "term/layout.hpp"
#include "term/paragraph.hpp"
#include "tui/ui.hpp"
#include "tui/term_names.hpp"

namespace vorn::tui::ui {

DashboardFacts dashboard_facts(const App& app) {
  std::size_t active_keys = 0;
  for (const auto& k : app.keys_tab.keys()) active_keys += vorn_core::status(k) == vorn_core::SlkStatus::Active ? 1 : 0;
  return DashboardFacts{.wallets = app.wallets_tab.state.wallets,
                        .sol_price_usd = app.wallets_tab.sol_price_usd,
                        .pending_requests = app.requests_tab.pending_count,
                        .active_keys = active_keys,
                        .daemon_link = app.daemon_link,
                        .device_name = app.device_name,
                        .settings = app.config.settings,
                        .theme = app.theme,
                        .tick = app.animation_tick,
                        .not_current = &app.wallets_tab.state.balance_not_current};
}

KeysFacts keys_facts(const App& app) {
  return KeysFacts{.wallets = app.wallets_tab.state.wallets,
                   .contacts = app.contacts_tab.contacts,
                   .config = app.config,
                   .theme = app.theme,
                   .balance_not_current = &app.wallets_tab.state.balance_not_current};
}

Rect content_area(Rect area, const App& app) {
  auto rows = split_vertical(area, {Constraint::min(0), Constraint::length(3)});
  const std::uint16_t sidebar_width = app.sidebar.collapsed ? 0 : app.sidebar.width;
  return split_horizontal(rows[0], {Constraint::length(sidebar_width), Constraint::min(0)})[1];
}

void draw(Frame& frame, App& app) {
  const Rect area = frame.area();
  // Only a frame that shows a request lets the request keys act on it.
  if (app.current_tab != Tab::Requests || area.width < kMinWidth || area.height < kMinHeight) {
    app.requests_tab.shown_id.reset();
  }
  if (area.width < kMinWidth || area.height < kMinHeight) {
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
  switch (app.current_tab) {
    case Tab::Contacts: app.contacts_tab.draw(frame, columns[1], app.theme); break;
    case Tab::Requests: app.requests_tab.draw(frame, columns[1], app.config, app.theme); break;
    case Tab::Logs: app.logs_tab.draw(frame, columns[1], app.activity_log.entries, app.theme); break;
    case Tab::Settings:
      app.settings_tab.draw(frame, columns[1], {app.config, app.theme, app.device_name, app.activity_log.file, app.socket_path});
      break;
    case Tab::Dashboard: app.dashboard_tab.draw(frame, columns[1], dashboard_facts(app)); break;
    case Tab::DApps: app.dapps_tab.draw(frame, columns[1], app.theme, app.wallets_tab.state.wallets); break;
    case Tab::Keys: app.keys_tab.draw(frame, columns[1], keys_facts(app)); break;
    case Tab::Wallets: app.wallets_tab.draw(frame, columns[1], app.theme, app.config, app.spinner); break;
      break;
  }
  draw_status_bar(frame, app, rows[1]);
  if (app.palette.open) draw_palette(frame, app);
  if (app.current_tab == Tab::Wallets) app.wallets_tab.draw_overlay(frame, app.theme, app.config, app.spinner);
  if (app.current_tab == Tab::Requests) app.requests_tab.draw_overlay(frame, app.config, app.theme);
  if (app.show_help) draw_global_help(frame, app);
}

}  // namespace vorn::tui::ui
