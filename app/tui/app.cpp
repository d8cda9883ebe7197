// The interface around the tabs: its creation, the shared status lines, the
// shell each tab is handed, the activity log's entry point and the routing of
// key presses.
#include "tui/app.hpp"

#include <array>
#include <type_traits>
#include <utility>

#include "tui/daemon_port.hpp"
#include "tui/text.hpp"

namespace vorn::tui {

namespace {

// Every tab has exactly one row in the table: the switch names every tab (a
// new one fails to compile here until it is named) and the table must list
// each named tab once and nothing else.
constexpr bool is_tab(Tab tab) {
  // The cases fall through to `true`, so only the eight named tabs count as tabs. There is no
  // `default`, which is why a new enumerator must be added here.
  switch (tab) {
    case Tab::Dashboard:
    case Tab::Wallets:
    case Tab::Contacts:
    case Tab::Keys:
    case Tab::DApps:
    case Tab::Requests:
    case Tab::Logs:
    case Tab::Settings:
      return true;
  }
  // Reached for every other value an 8-bit `Tab` can hold, such as 6 or 9 to 255, which must then
  // have no row in the table.
  return false;
}

// Over every value an 8-bit enum `E` can hold: the table has one row for each
// value `named` names (`rows` counts them) and none for the rest.
template <class E, class Named, class Rows>
constexpr bool one_row_each(Named named, Rows rows) {
  // `n` is `unsigned` and not an 8-bit type, so `n <= 0xFF` can turn false and the loop ends after
  // 256 values. For 7 (Logs) the row count must be 1; for 6 it must be 0.
  for (unsigned n = 0; n <= 0xFF; ++n) {
    const auto value = static_cast<E>(n);
    if (rows(value) != (named(value) ? 1 : 0)) return false;
  }
  return true;
}

// The counting lambda adds one for each table row whose `id` is `tab`. A duplicated row gives 2
// and fails the assertion at compile time, and so does a named tab with no row (0).
static_assert(one_row_each<Tab>(is_tab,
                                [](Tab tab) {
                                  int rows = 0;
                                  for_each_tab_row([&rows, tab]<class Row>(Row) { rows += Row::id == tab ? 1 : 0; });
                                  return rows;
                                }),
              "every tab has exactly one row in TabTable");

// Every sidebar row opens exactly one tab: the switch names every row.
constexpr bool is_sidebar_row(SidebarItem::Kind kind) {
  using Kind = SidebarItem::Kind;
  switch (kind) {
    case Kind::Dashboard:
    case Kind::WalletsGroup:
    case Kind::Wallet:
    case Kind::Token:
    case Kind::Contacts:
    case Kind::KeysGroup:
    case Kind::SlkItem:
    case Kind::DApps:
    case Kind::Requests:
    case Kind::Logs:
    case Kind::Settings:
      return true;
  }
  return false;
}

// Each sidebar kind must be opened by exactly one row, through its `sidebar_row` or its listed
// kinds. `Kind::Wallet` is listed only by the Wallets row, giving 1; listing it in the Keys row
// too would give 2 and fail.
static_assert(one_row_each<SidebarItem::Kind>(is_sidebar_row,
                                              [](SidebarItem::Kind kind) {
                                                int tabs = 0;
                                                for_each_tab_row([&tabs, kind]<class Row>(Row) {
                                                  tabs += Row::opened_from(kind) ? 1 : 0;
                                                });
                                                return tabs;
                                              }),
              "every sidebar row opens exactly one tab of TabTable");

// The type of `app.*member` with its reference and const removed is the tab's own class, e.g.
// `WalletsTab` for `&App::wallets_tab`.
template <class Row>
using TabOf = std::remove_cvref_t<decltype(std::declval<App&>().*Row::member)>;

// The lambda takes a null pointer to `TabTable` only to deduce `Rows...`, so no tuple is built.
// The fold is true only if every row's tab type satisfies `TabComponent`.
static_assert([]<class... Rows>(std::tuple<Rows...>*) { return (TabComponent<TabOf<Rows>> && ...); }(
                  static_cast<TabTable*>(nullptr)),
              "every tab answers to TabComponent");

}  // namespace

App App::create(vorn_config::Config config, std::shared_ptr<DaemonPort> port, std::filesystem::path socket_path) {
  App app;
  app.config = std::move(config);
  app.socket_path = std::move(socket_path);
  app.port = std::move(port);
  // Pushed straight onto the list rather than through `ActivityLog::add`, so this entry is not
  // written to the file, filtered by level or counted as an alert.
  app.activity_log.entries.push_back(LogEntry::create(LogLevel::Info, LogCategory::System, LogAction::Startup,
                                             "VORN TUI started. Waiting for requests..."));
  return app;
}

void App::clear_expired_status_messages(Instant now) {
  // The tabs' own status lines and the notice, by one rule (status_line.hpp).
  for_each_tab_row([this, now]<class Row>(Row) { (this->*Row::member).expire_status(now); });
  if (notice && notice->due(now)) notice.reset();
}

TabScene App::scene() const {
  return TabScene{.theme = theme,
                  .config = config,
                  .spinner = spinner,
                  .tick = animation_tick,
                  .shared = shared,
                  .log_entries = activity_log.entries,
                  .log_file = activity_log.file,
                  .socket_path = socket_path,
                  .device_name = device_name,
                  .daemon_link = daemon_link,
                  .covered = show_help || palette.open || other_database.has_value()};
}

void App::say(std::string text, Notice::Kind kind, bool sticky) {
  // Replaces any notice already shown, sticky or not.
  notice = Notice{std::move(text), kind, std::nullopt, sticky};
}

const vorn_config::Config& AppShell::config() const { return app_.config; }
void AppShell::log_entry(LogEntry entry) { app_.log_entry(std::move(entry)); }
const std::vector<LogEntry>& AppShell::log_entries() const { return app_.activity_log.entries; }
bool AppShell::send_end_logged(std::string_view signature) const {
  return app_.activity_log.send_end_logged(signature);
}
void AppShell::say(std::string text, Notice::Kind kind, bool sticky) { app_.say(std::move(text), kind, sticky); }


std::uint64_t AppShell::begin_work(std::string what) { return app_.begin_work(std::move(what)); }
// Marked queued until `work_sent` clears it with the same ticket.
std::uint64_t AppShell::begin_queued_work(std::string what) { return app_.begin_work(std::move(what), true); }
void AppShell::work_sent(std::uint64_t ticket) { app_.work_sent(ticket); }
void AppShell::end_work(std::uint64_t ticket) { app_.end_work(ticket); }
const SharedData& AppShell::shared() const { return app_.shared; }
SharedData& AppShell::shared_data() { return app_.shared; }
void AppShell::load_tokens(const vorn_codec::Uuid& wallet_id) { app_.start_token_refresh(wallet_id); }
void AppShell::tokens_loaded(const vorn_codec::Uuid&) {
  // The wallet id is ignored: every tab, in table order, is told that tokens were loaded.
  app_.with_each_tab([](auto& tab, const auto& uses) { tab.on_tokens_loaded(uses); });
}
void AppShell::rebuild_sidebar() { app_.rebuild_sidebar_state(); }

void AppShell::apply_config(vorn_config::Config config) { app_.apply_config(std::move(config)); }

void App::apply_config(vorn_config::Config next) {
  // Compared before the move, since `config` changes in the next line. The theme is rebuilt only
  // when the flavour differs, so any other edit keeps the current `Theme`.
  const bool new_theme = next.settings.theme != config.settings.theme;
  config = std::move(next);
  if (new_theme) theme = Theme::for_env(config.settings.theme);
}

std::uint64_t App::begin_work(std::string what, bool queued) {
  // The pre-increment makes the first ticket 1, so 0 is never handed out. The value returned is
  // the ticket just stored.
  working.push_back(Work{++work_tickets, std::move(what), Clock::now(), queued});
  return work_tickets;
}

void App::work_sent(std::uint64_t ticket) {
  for (auto& w : working) {
    // Every work item with this ticket is updated. An unknown ticket changes nothing.
    if (w.ticket == ticket) w.queued = false;
  }
}

void App::end_work(std::uint64_t ticket) {
  // Removes the ticket's entry. Ending an unknown or already ended ticket does nothing.
  std::erase_if(working, [ticket](const Work& w) { return w.ticket == ticket; });
}

void App::start_token_refresh(const vorn_codec::Uuid& wallet_id) {
  with_tab(&App::wallets_tab,
           [&wallet_id](WalletsTab& tab, const WalletsTab::Uses& uses) { tab.load_tokens(uses, wallet_id); });
}

void App::request(zere_zover::DaemonAction action, DaemonThen then, Lane lane, DaemonSent sent) {
  port->request(std::move(action), std::move(then), lane, std::move(sent));
}

void App::run_off_ui(std::function<std::function<void(App&)>()> job) {
  // `job` runs off the UI task and returns a callback. The port hands that callback back with the
  // App, and it is called there.
  port->work<std::function<void(App&)>>(std::move(job), [](App& app, std::function<void(App&)> finish) { finish(app); });
}

void App::update_animation(vorn_term::Rect area) {
  ++animation_tick;
  // Counts 0 to 127 and wraps to 0, so the `std::int8_t` never passes its maximum.
  spinner = spinner == 127 ? 0 : static_cast<std::int8_t>(spinner + 1);
  dashboard_tab.step(area);
}

void App::log_entry(LogEntry entry) {
  const auto added = activity_log.add(std::move(entry), config.settings);
  // The warning comes only when `add` reports that writing to the file stopped working.
  if (added.file_skipped) say(*added.file_skipped, Notice::Kind::Warning);
  // Warnings and errors raise the shared unseen-alert count whether or not their level is listed.
  if (added.alert) ++shared.unseen_alerts;
  // The Logs tab is told after the list has changed, with its new size, so its selection can
  // follow a dropped oldest entry.
  logs_tab.on_entry(added.listed, added.dropped_oldest, activity_log.entries.size());
}

void App::load_logs_from_file() {
  activity_log.load(config.settings);
  logs_tab.on_reloaded(activity_log.entries.size());
}

void App::check_log_rotation() {
  // Once a cut is returned, `activity_log` counts it as running. `end_cut` below must run to clear
  // that and write the held lines.
  auto cut = activity_log.begin_cut(config.settings, Clock::now());
  if (!cut) return;
  // The job captures only the path and the size, not the App, because it runs off the UI task.
  port->work<std::optional<LogRotation>>([cut = std::move(*cut)] { return rotate_log_file(cut.file, cut.max_size_mb); },
                                         [](App& app, std::optional<LogRotation> rotation) {
                                           // `end_cut` runs even when the rotation returned none.
                                           // Its entry goes through `log_entry`, so it is written
                                           // after the held lines and reaches the Logs tab.
                                           if (auto entry = app.activity_log.end_cut(rotation)) app.log_entry(std::move(*entry));
                                         });
}

// ---- Key routing ----
// Who gets a key press: the help overlay, the global shortcuts, the palette,
// the tab with the focus, or the sidebar; and the input mode that keeps the
// shortcuts away from text fields.
namespace {

using vorn_config::KeyCode;
using vorn_config::KeyEvent;

bool is_help_close_key(const KeyEvent& key) {
  if (key.code == KeyCode::Enter || key.code == KeyCode::Escape) return true;
  return key.code == KeyCode::Char && (key.ch == U'?' || key.ch == U'q');
}

}  // namespace

InputMode App::current_input_mode() const {
  if (palette.open) return InputMode::Palette;
  InputMode mode = InputMode::Normal;
  // Asks only the current tab. The palette's mode wins over any tab's.
  visit_tab(current_tab, [this, &mode]<class Row>(Row) { mode = (this->*Row::member).input_mode(); });
  return mode;
}

bool App::is_root_view() const {
  bool root = true;
  visit_tab(current_tab, [this, &root]<class Row>(Row) { root = (this->*Row::member).at_root(); });
  return root;
}

void App::handle_key_event(const KeyEvent& key) {
  // What a tab holds only while it is current (a password typed into the key
  // wizard) does not outlive a move to another tab.
  struct LeaveOtherTabs {
    App& app;
    ~LeaveOtherTabs() {
      // Runs in the destructor, so it happens on every return below, after the key is handled. If
      // this key switched tabs, the tab just left gets `on_left` as well.
      for_each_tab_row([this]<class Row>(Row) {
        if (Row::id != app.current_tab) (app.*Row::member).on_left();
      });
    }
  } leave_others{*this};
  const auto& keys = config.keybindings;
  // While help is shown it takes every key; only a close key does anything.
  if (show_help) {
    if (is_help_close_key(key)) show_help = false;
    return;
  }
  if (!blocks_global_shortcuts() && keys.collapse_sidebar.matches(key)) {
    sidebar.collapsed = !sidebar.collapsed;
    // A collapsed sidebar cannot hold the focus, so the focus moves to the content.
    if (sidebar.collapsed && !content_focused) content_focused = true;
    return;
  }
  if (!blocks_global_shortcuts() && keys.toggle_sidebar.matches(key)) {
    if (sidebar.collapsed) sidebar.collapsed = false;
    content_focused = !content_focused;
    return;
  }
  const bool bare_space = key.code == KeyCode::Char && key.ch == U' ' && !key.ctrl && !key.alt && !key.shift &&
                          !key.super_key && !key.meta;
  // A bare space opens the palette only while the current tab is in Normal mode, so typing a space
  // into a text field stays in the field.
  if (!blocks_global_shortcuts() &&
      (keys.toggle_palette.matches(key) || (bare_space && current_input_mode() == InputMode::Normal))) {
    palette.open = !palette.open;
    if (palette.open) {
      palette.query.clear();
      palette.selected = 0;
      refresh_palette_commands();
    }
    return;
  }
  // With the palette open, every remaining key goes to it.
  if (palette.open) {
    handle_palette_key(key);
    return;
  }
  // `q` closes the Requests tab's detail and delete question, as Esc does.
  const bool closes_overlay = content_focused && current_tab == Tab::Requests && !requests_tab.at_root() &&
                              (is_char(key, U'q') || is_char(key, U'Q'));
  if (!blocks_global_shortcuts() && keys.quit.matches(key) && !closes_overlay) {
    should_quit = true;
    return;
  }
  if (!blocks_global_shortcuts() && keys.show_help.matches(key)) {
    show_help = true;
    return;
  }
  if (!content_focused) {
    handle_sidebar_key(key);
    return;
  }
  // At a tab's root, Esc hands the focus back to the sidebar and selects the tab's row. In a
  // nested view, Esc falls through to the tab.
  if (!blocks_global_shortcuts() && is_root_view() && key.code == KeyCode::Escape) {
    content_focused = false;
    sync_sidebar_to_tab();
    return;
  }
  // Last, the current tab gets the key, with a fresh shell over this App.
  visit_tab(current_tab, [this, &key]<class Row>(Row) {
    with_tab(Row::member, [&key](auto& tab, const auto& uses) { tab.on_key(key, uses); });
  });
}

}  // namespace vorn::tui
