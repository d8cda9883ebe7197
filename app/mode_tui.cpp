// `vorn tui`: start-up in its fixed order, the main loop, and the way back.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <thread>

#include "activity_log_file.hpp"
#include "client/daemon_trust.hpp"
#include "client/socket_paths.hpp"
#include "config/device_name.hpp"
#include "db/block_on.hpp"
#include "db/config_db.hpp"
#include "db/schema.hpp"
#include "db/transaction_db.hpp"
#include "modes.hpp"
#include "spawn_detached.hpp"
#include "telemetry/subscriber.hpp"
#include "term/terminal.hpp"
#include "tui/clipboard.hpp"
#include "tui/daemon_events.hpp"
#include "tui/dapps/dapps.hpp"
#include "tui/daemon_port.hpp"
#include "tui/panic_hook.hpp"
#include "tui/ui.hpp"
#include "tui/wallets/wallet_refresh.hpp"

namespace vorn {

namespace {

using tui::App;
using vorn_db::block_on;

constexpr std::string_view kTarget = "vorn::tui";
constexpr auto kKeyPoll = std::chrono::milliseconds(16);
// A screen nobody touches is drawn again at least this often (spinners, ages,
// status lines running out); a key, an event or a refresh draws at once, and the
// animated Dashboard every pass.
constexpr auto kIdleRedraw = std::chrono::milliseconds(100);

ModeError db_error(const vorn_db::DbError& e) { return ModeError{e.debug()}; }
ModeError config_error(const vorn_config::ConfigError& e) { return ModeError{e.debug()}; }

// A daemon answers when its pid file names a live process and its socket takes
// a connection: a crashed daemon's reused pid does not count.
bool daemon_answers(const std::filesystem::path& socket_dir) {
  if (!ziza_dodezi::is_daemon_running(socket_dir)) return false;
  const std::string path = (socket_dir / "vorn.sock").string();
  sockaddr_un addr{};
  if (path.size() >= sizeof addr.sun_path) return false;
  addr.sun_family = AF_UNIX;
  std::copy(path.begin(), path.end(), addr.sun_path);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// Starts our own executable as the daemon and waits up to 5 s for it to answer.
bool ensure_daemon(const std::filesystem::path& socket_dir) {
  if (daemon_answers(socket_dir)) return true;
  vorn_telemetry::info(kTarget, "Daemon not running, auto-starting...");
  if (spawn_detached({own_executable(), "daemon", "--socket-dir", socket_dir.string()})) {
    for (int attempt = 0; attempt < 50; ++attempt) {
      if (daemon_answers(socket_dir)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  return daemon_answers(socket_dir);
}

std::filesystem::path socket_dir_of(const std::filesystem::path& socket_path) {
  if (socket_path.empty() || socket_path == socket_path.root_path()) return "/tmp/vorn";
  return socket_path.parent_path();
}

void create_private_dirs(const std::filesystem::path& dir) {
  if (dir.empty()) return;
  std::error_code ec;
  if (std::filesystem::exists(dir, ec)) return;
  create_private_dirs(dir.parent_path());
  ::mkdir(dir.c_str(), 0700);
}

void restore_terminal() { vorn_term::restore_terminal_now(); }

// The configuration from the database, or from the legacy file on a first start.
std::expected<vorn_config::Config, ModeError> settle_config(const vorn_db::ConfigDb& store,
                                                              const vorn_config::BootstrapConfig& bootstrap,
                                                              const std::optional<std::filesystem::path>& config_dir) {
  auto row = block_on(store.get_all());
  if (!row) return std::unexpected(db_error(row.error()));
  vorn_config::Config config;
  const auto save = [&store](const vorn_config::Config& c) -> std::expected<void, ModeError> {
    auto s = vorn_config::Config::settings_to_json(c);
    auto k = vorn_config::Config::keybindings_to_json(c);
    auto w = vorn_config::Config::wallet_config_to_json(c);
    if (!s) return std::unexpected(config_error(s.error()));
    if (!k) return std::unexpected(config_error(k.error()));
    if (!w) return std::unexpected(config_error(w.error()));
    auto saved = block_on(store.save_all(*s, *k, *w));
    if (!saved) return std::unexpected(db_error(saved.error()));
    return {};
  };
  if (*row) {
    auto parsed = vorn_config::Config::from_json((*row)->settings_json, (*row)->keybindings_json, (*row)->wallet_config_json);
    if (!parsed) return std::unexpected(config_error(parsed.error()));
    config = std::move(*parsed);
  } else {
    auto legacy = vorn_config::Config::load(std::nullopt);
    if (!legacy) {
      vorn_telemetry::warn(kTarget, "Failed to load old TOML config, using defaults: " + legacy.error().to_string());
    }
    config = legacy ? std::move(*legacy) : vorn_config::Config::defaults();
    if (auto saved = save(config); !saved) return std::unexpected(saved.error());
    vorn_config::BootstrapConfig keep{bootstrap.db_path};
    if (auto written = keep.save(config_dir); !written) return std::unexpected(config_error(written.error()));
  }
  if (config.keybindings.migrate()) {
    vorn_telemetry::info(kTarget, "Migrated keybindings: wallet_show_seed -> x, wallet_swap -> s");
    if (auto saved = save(config); !saved) return std::unexpected(saved.error());
  }
  return config;
}

void load_device_identity(App& app, const vorn_db::DeviceDb& devices) {
  auto seed = block_on(devices.get_device_seed());
  auto id = block_on(devices.get_device_id());
  std::optional<std::uint64_t> stored_seed = seed ? *seed : std::nullopt;
  std::optional<vorn_codec::Uuid> stored_id = id ? *id : std::nullopt;
  if (!stored_seed || !stored_id) {
    if (!stored_seed) {
      std::random_device rd;
      stored_seed = (std::uint64_t{rd()} << 32) | rd();
    }
    if (!stored_id) stored_id = vorn_codec::uuid_v4();
    (void)block_on(devices.init_device(*stored_seed, *stored_id));
  }
  app.device_id = *stored_id;
  app.device_name = vorn_config::device_name_from_seed(*stored_seed);
}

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
        pending.requests || pending.wallets || pending.slks || app.requests_state.reload.running;
    changed = tui::drain_daemon_events(app, pending, [&events] { return events.try_receive(); }, now) > 0 || had_pending;
    if (const auto change = app.port->tend(tui::Clock::now()); change != tui::LinkChange::None) {
      tui::apply_link_change(app, change);
      changed = true;
    }
    if (app.wc_state.expire_pairings(tui::unix_now()) > 0) app.wc_state.clamp_selection();
    app.check_log_rotation();
    if (app.port->drain(app) > 0) changed = true;
    tui::run_wallet_background(app, tui::Clock::now());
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
  auto bootstrap = vorn_config::BootstrapConfig::load(std::nullopt);
  if (!bootstrap) return std::unexpected(config_error(bootstrap.error()));
  auto config_dir = vorn_config::Config::config_dir(cli.config_dir);
  if (!config_dir) return std::unexpected(config_error(config_dir.error()));

  // Diagnostics only when asked for, and on standard error: standard output is the screen.
  if (std::getenv(vorn_telemetry::kFilterVariable) != nullptr) vorn_telemetry::init(vorn_telemetry::ServiceKind::Tui);

  auto opened = bootstrap->db_path ? block_on(vorn_db::RequestDb::open(*bootstrap->db_path))
                                   : block_on(vorn_db::RequestDb::open_default(cli.data_dir));
  if (!opened) return std::unexpected(db_error(opened.error()));
  auto db_path = bootstrap->db_path ? std::expected<std::filesystem::path, vorn_db::DbError>(*bootstrap->db_path)
                                    : vorn_db::RequestDb::default_db_path(cli.data_dir);
  if (!db_path) return std::unexpected(db_error(db_path.error()));
  vorn_telemetry::info(kTarget, "Database opened at \"" + db_path->string() + "\"");
  if (auto migrated = block_on(vorn_db::run_all_migrations(opened->pool())); !migrated) {
    return std::unexpected(db_error(migrated.error()));
  }
  const vorn_db::ConfigDb config_db(opened->pool());
  const vorn_db::DeviceDb device_db(opened->pool());
  auto config = settle_config(config_db, *bootstrap, cli.config_dir);
  if (!config) return std::unexpected(config.error());

  const auto log_path = tui_activity_log_path(cli.log_file, config->settings.log_file_path, cli.data_dir);
  create_private_dirs(log_path.parent_path());
  tui::install_panic_hook(log_path, restore_terminal);

  const auto socket_dir = socket_dir_of(cli.socket_path);
  // Before anything connects, or a daemon is started for it.
  if (auto trusted = ziza_dodezi::check_client_socket_dir(socket_dir); !trusted)
    return std::unexpected(ModeError::text(trusted.error()));
  if (!ensure_daemon(socket_dir)) {
    std::fputs("Failed to start daemon. Start manually: vorn daemon\n", stderr);
    return std::unexpected(ModeError::text("Daemon not available"));
  }
  const auto client_socket = socket_dir / "vorn.sock";
  auto [event_tx, event_rx] = ziza_dodezi::event_channel();
  auto port = tui::DaemonPort::connect(client_socket, event_tx, tui::kBackgroundWorkers);
  if (!port) return std::unexpected(ModeError{port.error().debug_text()});

  auto terminal = vorn_term::Terminal::enter();
  if (!terminal) return std::unexpected(ModeError::text(vorn_term::error_text(terminal.error())));

  App app = App::create(std::move(*config), std::move(*port), client_socket);
  app.theme = tui::Theme::for_env(app.config.settings.theme);
  app.config_dir_override = cli.config_dir;
  app.data_dir_override = cli.data_dir;
  app.clipboard = tui::open_system_clipboard();
  app.config_store.load = [config_db]() -> std::expected<std::optional<tui::ConfigTexts>, std::string> {
    auto row = block_on(config_db.get_all());
    if (!row) return std::unexpected(row.error().to_string());
    if (!*row) return std::optional<tui::ConfigTexts>();
    return tui::ConfigTexts{(*row)->settings_json, (*row)->keybindings_json, (*row)->wallet_config_json};
  };
  app.config_store.save = [config_db](const tui::ConfigTexts& texts) -> std::expected<void, std::string> {
    auto saved = block_on(config_db.save_all(texts.settings_json, texts.keybindings_json, texts.wallet_config_json));
    if (!saved) return std::unexpected(saved.error().to_string());
    return {};
  };
  load_device_identity(app, device_db);
  app.wallet_jobs.tx_db = std::make_shared<const vorn_db::TransactionDb>(opened->pool());
  app.wallet_jobs.fetch_price = true;
  app.log_file_path = log_path;
  app.load_logs_from_file();
  app.refresh_requests();
  app.refresh_wallets();
  app.refresh_slks();
  app.reload_address_book();
  app.reload_wc_sessions();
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
