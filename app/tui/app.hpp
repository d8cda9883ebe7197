// The terminal interface: the tabs, each a component owning its state, keys and
// drawing, and what they share (the data they load, the tab selection, the
// sidebar, the palette, the popups, the status line, the activity log, the
// daemon port). One App exists; the UI loop owns it and changes it without
// locks; it routes keys and events to the tabs through their one interface
// (TabComponent) and one table (TabTable).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "codec/uuid.hpp"
#include "client/served_database.hpp"
#include "config/config.hpp"
#include "config/key_combo.hpp"
#include "core/slk.hpp"
#include "db/address_book_record.hpp"
#include "db/request_record.hpp"
#include "json/value.hpp"
#include "proto/daemon_action.hpp"
#include "proto/response_records.hpp"
#include "term/geometry.hpp"
#include "term/text_input.hpp"
#include "tui/clipboard.hpp"
#include "tui/contacts/contacts_tab.hpp"
#include "tui/daemon_reply.hpp"
#include "tui/input_mode.hpp"
#include "tui/link_change.hpp"
#include "tui/log_entry.hpp"
#include "tui/notice.hpp"
#include "tui/shared_data.hpp"
#include "tui/sidebar_item.hpp"
#include "tui/tab.hpp"
#include "tui/tab_shell.hpp"
#include "tui/dapps/dapps_tab.hpp"
#include "tui/dashboard/dashboard_tab.hpp"
#include "tui/keys/keys_tab.hpp"
#include "tui/activity_log.hpp"
#include "tui/log_family.hpp"
#include "tui/logs/logs_tab.hpp"
#include "tui/requests/requests_tab.hpp"
#include "tui/settings/settings_tab.hpp"
#include "tui/theme.hpp"
#include "tui/wallets/wallets_tab.hpp"
#include "wallet/wallet_types.hpp"

namespace vorn_db {
class TransactionDb;
}  // namespace vorn_db

namespace vorn::tui {

class DaemonPort;

// Tab numbers as the key routing and the palette use them (6 is not a tab).
enum class Tab : std::uint8_t { Dashboard = 0, Wallets = 1, Contacts = 2, Keys = 3, DApps = 4, Requests = 5, Logs = 7, Settings = 8 };

// ---- Sidebar ----

struct SidebarState {
  std::vector<SidebarItem> items;
  std::set<vorn_codec::Uuid> expanded_wallets;
  std::size_t selected = 0;  // may lie past the end after a rebuild
  std::uint16_t width = 25;
  bool collapsed = false;
  bool wallets_expanded = true;
  bool keys_expanded = true;
};

// ---- Command palette ----

enum class PaletteAction : std::uint8_t {
  OpenDashboard, OpenWallets, OpenContacts, OpenKeys, OpenDApps, OpenRequests, OpenLogs, OpenSettings,
  ToggleSidebar, ToggleBalance, CreateWallet, ImportWallet, SendFunds, ReceiveFunds, RefreshBalance, ExportSeed,
  SwapTokens, RenameWallet, DeleteWallet, CreateSlk, RevokeSlk, PairDapp, Quit,
};

struct PaletteCommand {
  std::string_view name;
  std::string_view description;
  std::string_view category;
  std::optional<std::string_view> shortcut;
  PaletteAction action = PaletteAction::Quit;
  friend bool operator==(const PaletteCommand&, const PaletteCommand&) = default;
};

struct PaletteState {
  std::string query;
  std::vector<PaletteCommand> commands;
  std::vector<PaletteCommand> filtered;
  std::size_t selected = 0;
  bool open = false;
};

// Long work under way (a wallet being created, a key file fetched, a send, a
// swap quote, an unlock): the status bar shows the newest with a spinner and
// the seconds it has taken so far.
struct Work {
  std::uint64_t ticket = 0;
  std::string what;  // "Creating wallet", ...
  Instant since;
  bool queued = false;  // a daemon action still waiting for a connection
};

struct App : LogFamily<App> {
  Tab current_tab = Tab::Dashboard;
  bool content_focused = false;
  bool show_help = false;
  bool should_quit = false;

  // The tabs, each owning its state, keys and drawing.
  DashboardTab dashboard_tab;
  WalletsTab wallets_tab;
  ContactsTab contacts_tab;
  KeysTab keys_tab;
  DappsTab dapps_tab;
  RequestsTab requests_tab;
  LogsTab logs_tab;
  SettingsTab settings_tab;
  // What the tabs share: each piece written by the tab that loads it, through the shell.
  SharedData shared;

  std::optional<Notice> notice;
  std::vector<Work> working;       // oldest first
  std::uint64_t work_tickets = 0;  // handed out by begin_work, never reused
  DaemonLinkState daemon_link = DaemonLinkState::Connected;
  // While the daemon answering serves another database file: why it is not
  // used, naming both files and the way out, shown over every tab.
  std::optional<ziza_dodezi::DatabaseRefusal> other_database;

  SidebarState sidebar;
  PaletteState palette;
  vorn_config::Config config;
  ActivityLog activity_log;
  vorn_codec::Uuid device_id{};
  std::string device_name;
  std::shared_ptr<DaemonPort> port;           // the one way to the daemon and to background work
  Theme theme = Theme::build(vorn_config::ThemeFlavor::Mocha, false);
  std::uint64_t animation_tick = 0;
  std::int8_t spinner = 0;

  std::filesystem::path socket_path;  // the daemon's socket, as the Settings tab shows it
  std::optional<Clipboard> clipboard;

  // A fresh App as start-up leaves it: Dashboard, sidebar focused, one startup entry.
  static App create(vorn_config::Config config, std::shared_ptr<DaemonPort> port, std::filesystem::path socket_path);

  // Sends one action to the daemon without waiting; `then` runs on the UI task
  // with the reply (see DaemonPort::request).
  void request(zere_zover::DaemonAction action, DaemonThen then, Lane lane = Lane::InOrder, DaemonSent sent = {});
  // Runs `job` off the UI task, then what it returned on the UI task (see DaemonPort::work).
  void run_off_ui(std::function<std::function<void(App&)>()> job);

  // Runs `f(tab, uses)` with the tab `member` and what it may use: the shell
  // over this App and the port, whose replies come back the same way.
  template <class Tab, class F>
  void with_tab(Tab App::*member, F&& f);
  // Runs `f(tab, uses)` with every tab in the table's order.
  template <class F>
  void with_each_tab(F&& f);
  template <class Tab>
  TabUses<Tab> uses_of(Tab App::*member, TabShell& shell);

  // ---- Activity log (the family of small writes: LogFamily) ----
  // Records `entry` in the activity log and tells the Logs tab.
  void log_entry(LogEntry entry);
  // The log file's entries in place of the list (start-up).
  void load_logs_from_file();
  // Cuts the log file off the UI task when it is due (see ActivityLog::begin_cut).
  void check_log_rotation();

  // ---- Status lines ----
  void clear_expired_status_messages(Instant now);
  // Shows `text` in the status bar: 5, 10 or 15 s by kind, or until replaced when sticky.
  void say(std::string text, Notice::Kind kind = Notice::Kind::Info, bool sticky = false);
  // Shows long work in the status bar until `end_work` with the returned ticket.
  std::uint64_t begin_work(std::string what, bool queued = false);
  void work_sent(std::uint64_t ticket);
  void end_work(std::uint64_t ticket);

  // What the tabs draw of the interface around them in this frame.
  TabScene scene() const;

  // ---- Key routing ----
  void handle_key_event(const vorn_config::KeyEvent& key);
  InputMode current_input_mode() const;
  bool blocks_global_shortcuts() const { return current_input_mode() != InputMode::Normal; }
  bool is_root_view() const;

  // ---- Sidebar and palette ----
  void rebuild_sidebar_state();
  void sync_sidebar_to_tab();
  void handle_sidebar_key(const vorn_config::KeyEvent& key);
  // Opens the tab that sidebar row `item` stands for, there, with the focus.
  void open_from_sidebar(const SidebarItem& item);
  void refresh_palette_commands();
  void filter_palette_commands();
  void execute_palette_command();
  void handle_palette_key(const vorn_config::KeyEvent& key);

  // ---- Wallets ----
  // Loads a wallet's token list through the Wallets tab (the sidebar's and the other tabs' asks).
  void start_token_refresh(const vorn_codec::Uuid& wallet_id);

  // ---- Configuration ----
  // Makes `next` the live configuration (the Settings tab's edits); the theme follows a changed flavour.
  void apply_config(vorn_config::Config next);

  // ---- Animation ----
  // One pass: the counter, the spinner and every rain drop over the content area.
  void update_animation(vorn_term::Rect area);
};

// ---- The tabs' table ----
// One row per tab: its number, where the App keeps it, its row in the sidebar,
// the palette command that opens it and the sidebar rows of what it lists
// (wallets, tokens, keys), which open it too. app.cpp checks that every tab
// has exactly one row and answers to TabComponent, and that every sidebar row
// opens exactly one tab.
template <Tab Id, auto Member, SidebarItem::Kind Row, PaletteAction Open, SidebarItem::Kind... Listed>
struct TabRow {
  static constexpr Tab id = Id;
  static constexpr auto member = Member;
  static constexpr SidebarItem::Kind sidebar_row = Row;
  static constexpr PaletteAction opened_by = Open;
  // Whether choosing sidebar row `kind` opens the tab.
  static constexpr bool opened_from(SidebarItem::Kind kind) { return kind == Row || ((kind == Listed) || ...); }
};
using TabTable = std::tuple<
    TabRow<Tab::Dashboard, &App::dashboard_tab, SidebarItem::Kind::Dashboard, PaletteAction::OpenDashboard>,
    TabRow<Tab::Wallets, &App::wallets_tab, SidebarItem::Kind::WalletsGroup, PaletteAction::OpenWallets,
           SidebarItem::Kind::Wallet, SidebarItem::Kind::Token>,
    TabRow<Tab::Contacts, &App::contacts_tab, SidebarItem::Kind::Contacts, PaletteAction::OpenContacts>,
    TabRow<Tab::Keys, &App::keys_tab, SidebarItem::Kind::KeysGroup, PaletteAction::OpenKeys,
           SidebarItem::Kind::SlkItem>,
    TabRow<Tab::DApps, &App::dapps_tab, SidebarItem::Kind::DApps, PaletteAction::OpenDApps>,
    TabRow<Tab::Requests, &App::requests_tab, SidebarItem::Kind::Requests, PaletteAction::OpenRequests>,
    TabRow<Tab::Logs, &App::logs_tab, SidebarItem::Kind::Logs, PaletteAction::OpenLogs>,
    TabRow<Tab::Settings, &App::settings_tab, SidebarItem::Kind::Settings, PaletteAction::OpenSettings>>;

// Runs `f(row)` for every row of the table, in its order.
template <class F>
constexpr void for_each_tab_row(F&& f) {
  std::apply([&f]<class... Rows>(Rows... rows) { (f(rows), ...); }, TabTable{});
}

// Runs `f(row)` with the row of tab `tab`.
template <class F>
constexpr void visit_tab(Tab tab, F&& f) {
  for_each_tab_row([&f, tab]<class Row>(Row row) {
    if (Row::id == tab) f(row);
  });
}

// The sidebar row that stands for tab `tab`.
constexpr SidebarItem::Kind sidebar_row_of(Tab tab) {
  SidebarItem::Kind kind = SidebarItem::Kind::Dashboard;
  visit_tab(tab, [&kind]<class Row>(Row) { kind = Row::sidebar_row; });
  return kind;
}

// The tab the palette command `action` opens, if it opens one.
constexpr std::optional<Tab> tab_opened_by(PaletteAction action) {
  std::optional<Tab> tab;
  for_each_tab_row([&tab, action]<class Row>(Row) {
    if (Row::opened_by == action) tab = Row::id;
  });
  return tab;
}

// The shell a tab sees (see TabShell), over the App of the UI task.
class AppShell final : public TabShell {
 public:
  explicit AppShell(App& app) : app_(app) {}
  const vorn_config::Config& config() const override;
  void log_entry(LogEntry entry) override;
  const std::vector<LogEntry>& log_entries() const override;
  bool send_end_logged(std::string_view signature) const override;
  void say(std::string text, Notice::Kind kind, bool sticky) override;
  std::optional<std::string> paste() override;
  bool copy_silently(std::string_view text) override;
  bool copy(std::string_view text, CopyPreview preview) override;
  std::uint64_t begin_work(std::string what) override;
  std::uint64_t begin_queued_work(std::string what) override;
  void work_sent(std::uint64_t ticket) override;
  void end_work(std::uint64_t ticket) override;
  const SharedData& shared() const override;
  void load_tokens(const vorn_codec::Uuid& wallet_id) override;
  void tokens_loaded(const vorn_codec::Uuid& wallet_id) override;
  void rebuild_sidebar() override;
  void apply_config(vorn_config::Config config) override;

 protected:
  SharedData& shared_data() override;

 private:
  App& app_;
};

template <class Tab>
TabUses<Tab> App::uses_of(Tab App::*member, TabShell& shell) {
  using Uses = TabUses<Tab>;
  auto send = [this, member](zere_zover::DaemonAction action, typename Uses::Then then, Lane lane,
                             typename Uses::Sent sent) {
    DaemonSent on_sent;
    if (sent) {
      on_sent = [member, sent = std::move(sent)](App& app) {
        AppShell now(app);
        sent(app.*member, app.uses_of(member, now));
      };
    }
    request(
        std::move(action),
        [member, then = std::move(then)](App& app, DaemonReply reply) {
          AppShell now(app);
          then(app.*member, app.uses_of(member, now), std::move(reply));
        },
        lane, std::move(on_sent));
  };
  auto offload = [this, member](std::function<typename Uses::Finish()> job) {
    run_off_ui([member, job = std::move(job)]() -> std::function<void(App&)> {
      auto finish = job();
      return [member, finish = std::move(finish)](App& app) {
        AppShell now(app);
        finish(app.*member, app.uses_of(member, now));
      };
    });
  };
  return Uses{shell, std::move(send), std::move(offload)};
}

template <class Tab, class F>
void App::with_tab(Tab App::*member, F&& f) {
  AppShell shell(*this);
  f(this->*member, uses_of(member, shell));
}

template <class F>
void App::with_each_tab(F&& f) {
  for_each_tab_row([this, &f]<class Row>(Row) { with_tab(Row::member, f); });
}

}  // namespace vorn::tui
