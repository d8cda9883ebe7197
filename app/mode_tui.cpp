// `vorn tui`: start-up in its fixed order, the main loop, and the way back.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "client/daemon_trust.hpp"
#include "client/served_database.hpp"
#include "config/own_path.hpp"
#include "daemon_start.hpp"
#include "db/transaction_db.hpp"
#include "modes.hpp"
#include "telemetry/subscriber.hpp"
#include "term/terminal.hpp"
#include "tui/activity_log_file.hpp"
#include "tui/clipboard.hpp"
#include "tui/daemon_events.hpp"
#include "tui/dapps/dapps.hpp"
#include "tui/daemon_port.hpp"
#include "tui/panic_hook.hpp"
#include "tui/storage_notice.hpp"
#include "tui/ui.hpp"
#include "tui_start.hpp"

namespace vorn {

namespace {

using tui::App;

constexpr auto kKeyPoll = std::chrono::milliseconds(16);
// A screen nobody touches is drawn again at least this often (spinners, ages,
// status lines running out); a key, an event or a refresh draws at once, and the
// animated Dashboard every pass.
constexpr auto kIdleRedraw = std::chrono::milliseconds(100);

void restore_terminal() { vorn_term::restore_terminal_now(); }

std::expected<void, vorn_term::TermError> run_ui_loop(vorn_term::Terminal& terminal, App& app,
                                                      ziza_dodezi::EventReceiver& events) {
  tui::PendingRefreshes pending;
  std::optional<tui::Instant> drawn_at;
  vorn_term::Rect drawn_size{};
  bool changed = true;  // by a key, an event or a refresh since the last frame
  for (;;) {
    auto size = terminal.size();
    if (!size) return std::unexpected(size.error());
    const auto now = tui::Clock::now();
    app.update_animation(tui::ui::content_area(*size, app));
    if (changed || app.current_tab == tui::Tab::Dashboard || *size != drawn_size || !drawn_at ||
        now - *drawn_at >= kIdleRedraw) {
      if (auto drawn = terminal.draw([&app](vorn_term::Frame& frame) { tui::ui::draw(frame, app); }); !drawn) {
        return std::unexpected(drawn.error());
      }
      drawn_at = now;
      drawn_size = *size;
    }
    const bool had_pending =
        pending.requests || pending.wallets || pending.slks || app.requests_tab.reloading();
    changed = tui::drain_daemon_events(app, pending, [&events] { return events.try_receive(); }, now) > 0 || had_pending;
    if (const auto change = app.port->tend(tui::Clock::now()); change != tui::LinkChange::None) {
      tui::apply_link_change(app, change);
      changed = true;
    }
    app.dapps_tab.expire_pairings(tui::unix_now());
    app.check_log_rotation();
    if (app.port->drain(app) > 0) changed = true;
    app.with_tab(&App::wallets_tab, [](tui::WalletsTab& tab, const tui::WalletsTab::Uses& uses) {
      tab.on_pass(uses, tui::Clock::now());
    });
    if (app.current_tab == tui::Tab::Settings) {
      app.with_tab(&App::settings_tab, [](tui::SettingsTab& tab, const tui::SettingsTab::Uses& uses) {
        tab.on_pass(uses, tui::Clock::now());
      });
    }
    if (app.current_tab == tui::Tab::Contacts) {
      app.with_tab(&App::contacts_tab, [](tui::ContactsTab& tab, const tui::ContactsTab::Uses& uses) {
        tab.on_pass(uses, tui::Clock::now());
      });
    }
    app.clear_expired_status_messages(tui::Clock::now());
    auto key = terminal.poll_key(kKeyPoll);
    if (!key) return std::unexpected(key.error());
    if (*key) {
      app.handle_key_event(**key);
      changed = true;
    }
    if (app.should_quit) return {};
  }
}

}  // namespace

ModeResult start_tui(const Cli& cli) {
  // Diagnostics only when asked for, and on standard error: standard output is the screen.
  if (std::getenv(vorn_telemetry::kFilterVariable) != nullptr) vorn_telemetry::init(vorn_telemetry::ServiceKind::Tui);

  auto db_path = tui_database_path(cli);
  if (!db_path) return std::unexpected(db_path.error());
  const auto socket_dir = socket_dir_of(cli.socket_path);
  // Before anything connects, or a daemon is started for it.
  if (auto trusted = ziza_dodezi::check_client_socket_dir(socket_dir); !trusted)
    return std::unexpected(ModeError::text(trusted.error()));
  // The interface reads the database itself and takes wallets and sends from
  // the daemon: both must be one file. A daemon serving another one is told
  // before this interface makes or changes anything in its own.
  if (daemon_listens(socket_dir)) {
    if (auto same = ziza_dodezi::check_served_database(socket_dir, *db_path); !same)
      return std::unexpected(ModeError::text(same.error().text));
  }
  auto store = open_tui_store(cli, *db_path);
  if (!store) return std::unexpected(store.error());
  const vorn_db::DbPool pool = store->db.pool();
  auto config = std::move(store->config);

  const auto log_path = tui_activity_log_path(cli.log_file, config.settings.log_file_path, cli.data_dir);
  create_private_dirs(log_path.parent_path());
  // Judged again now that its directories exist (another user may have made one
  // first where the start found none), and the settings may name another log.
  const vorn_config::OtherPlace& elsewhere = cli.log_file                    ? vorn_config::kOtherLogFile
                                             : config.settings.log_file_path ? vorn_config::kOtherSettingsLog
                                                                             : vorn_config::kOtherDataDir;
  if (auto own = vorn_config::check_log_file(log_path, elsewhere); !own)
    return std::unexpected(ModeError::text(own.error()));
  tui::install_panic_hook(log_path, restore_terminal);

  if (auto up = ensure_daemon(cli, socket_dir); !up) {
    std::fputs((up.error() + "\n").c_str(), stderr);
    return std::unexpected(ModeError::text("Daemon not available"));
  }
  // Also when this start began it: another one may have come first.
  if (auto same = ziza_dodezi::check_served_database(socket_dir, *db_path); !same)
    return std::unexpected(ModeError::text(same.error().text));
  const auto client_socket = socket_dir / "vorn.sock";
  auto [event_tx, event_rx] = ziza_dodezi::event_channel();
  auto port = tui::DaemonPort::connect(client_socket, event_tx, tui::kBackgroundWorkers, *db_path);
  if (!port) {
    // A daemon serving another file came in between: its refusal in words.
    if (port.error().kind == ziza_dodezi::DaemonClientError::Kind::DaemonError)
      return std::unexpected(ModeError::text(port.error().detail));
    return std::unexpected(ModeError{port.error().debug_text()});
  }

  auto terminal = vorn_term::Terminal::enter();
  if (!terminal) return std::unexpected(ModeError::text(vorn_term::error_text(terminal.error())));

  App app = App::create(std::move(config), std::move(*port), client_socket);
  app.theme = tui::Theme::for_env(app.config.settings.theme);
  app.settings_tab.config_dir_override = cli.config_dir;
  app.settings_tab.data_dir_override = cli.data_dir;
  app.clipboard = tui::open_system_clipboard();
  app.settings_tab.store = config_store_on(vorn_db::ConfigDb(pool));
  DeviceIdentity device = device_identity(vorn_db::DeviceDb(pool));
  app.device_id = device.id;
  app.device_name = std::move(device.name);
  app.wallets_tab.history_db = std::make_shared<const vorn_db::TransactionDb>(pool);
  app.wallets_tab.fetch_sol_price = true;
  app.activity_log.file = log_path;
  app.load_logs_from_file();
  app.with_tab(&App::requests_tab, [](tui::RequestsTab& tab, const tui::RequestsTab::Uses& uses) { tab.refresh(uses); });
  app.with_tab(&App::wallets_tab, [](tui::WalletsTab& tab, const tui::WalletsTab::Uses& uses) { tab.reload(uses); });
  app.with_tab(&App::keys_tab, [](tui::KeysTab&, const tui::KeysTab::Uses& uses) { tui::KeysTab::reload(uses); });
  app.with_tab(&App::contacts_tab, [](tui::ContactsTab&, const tui::ContactsTab::Uses& uses) { tui::ContactsTab::reload(uses); });
  app.with_tab(&App::dapps_tab, [](tui::DappsTab&, const tui::DappsTab::Uses& uses) { tui::DappsTab::reload_sessions(uses); });
  tui::ask_storage_notice(app);
  app.rebuild_sidebar_state();

  // Test switch: proves that a failure inside a background task reaches the crash hook.
  if (const char* test = std::getenv("VORN_TUI_TEST_BACKGROUND_FAILURE"); test != nullptr && *test != '\0') {
    app.port->on_io_thread([] { throw std::runtime_error("background task failed (test switch)"); });
  }

  auto looped = run_ui_loop(**terminal, app, event_rx);
  auto restored = (*terminal)->restore();
  if (!restored) return std::unexpected(ModeError::text(vorn_term::error_text(restored.error())));
  if (!looped) return std::unexpected(ModeError::text(vorn_term::error_text(looped.error())));
  return {};
}

}  // namespace vorn
