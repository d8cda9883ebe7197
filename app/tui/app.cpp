#include "tui/app.hpp"
#include "tui/daemon_port.hpp"

#include <array>

namespace vorn::tui {

App App::create(vorn_config::Config config, DaemonRequest daemon, std::filesystem::path socket_path) {
  return create(std::move(config), DaemonPort::pooled(kBackgroundWorkers, std::move(daemon)), std::move(socket_path));
}

App App::create(vorn_config::Config config, std::shared_ptr<DaemonPort> port, std::filesystem::path socket_path) {
  App app;
  app.config = std::move(config);
  app.socket_path = std::move(socket_path);
  app.port = std::move(port);
  app.activity_log.entries.push_back(LogEntry::create(LogLevel::Info, LogCategory::System, LogAction::Startup,
                                             "VORN TUI started. Waiting for requests..."));
  return app;
}

void App::clear_expired_status_messages(Instant now) {
  const auto whole_seconds = [now](Instant since) {
    return now < since ? 0 : std::chrono::duration_cast<std::chrono::seconds>(now - since).count();
  };
  // The Wallets and Keys tabs' status lines: 5, 10 or 15 s by kind.
  wallets_tab.state.status.expire(now);
  keys_tab.status.expire(now);
  if (notice && !notice->sticky) {
    if (!notice->set_at) {
      notice->set_at = now;
    } else if (whole_seconds(*notice->set_at) >= 5 * (static_cast<int>(notice->kind) + 1)) {
      notice.reset();
    }
  }
  settings_tab.status.expire(now);
}

void App::say(std::string text, Notice::Kind kind, bool sticky) {
  notice = Notice{std::move(text), kind, std::nullopt, sticky};
}

const vorn_config::Config& AppShell::config() const { return app_.config; }
void AppShell::log_entry(LogEntry entry) { app_.log_entry(std::move(entry)); }
void AppShell::say(std::string text, Notice::Kind kind, bool sticky) { app_.say(std::move(text), kind, sticky); }
std::optional<std::string> AppShell::paste() { return app_.paste_from_clipboard(); }

bool AppShell::copy_silently(std::string_view text) {
  if (!app_.clipboard || !app_.clipboard->set_text) return false;
  return app_.clipboard->set_text(text).has_value();
}

bool AppShell::copy(std::string_view text, CopyPreview preview) { return app_.copy_to_clipboard(text, preview); }
std::uint64_t AppShell::begin_work(std::string what) { return app_.begin_work(std::move(what)); }
void AppShell::end_work(std::uint64_t ticket) { app_.end_work(ticket); }
const std::vector<vorn_wallet::Wallet>& AppShell::wallets() const { return app_.wallets_tab.state.wallets; }
const std::map<vorn_codec::Uuid, std::vector<vorn_wallet::TokenBalance>>& AppShell::token_lists() const {
  return app_.wallets_tab.state.token_lists;
}
void AppShell::load_tokens(const vorn_codec::Uuid& wallet_id) { app_.start_token_refresh(wallet_id); }
void AppShell::tokens_loaded(const vorn_codec::Uuid&) {
  app_.with_tab(&App::keys_tab, [](KeysTab& tab, const KeysTab::Uses& uses) { tab.on_tokens_loaded(uses); });
}
const std::vector<vorn_db::AddressBookRow>& AppShell::contacts() const { return app_.contacts_tab.contacts; }
void AppShell::rebuild_sidebar() { app_.rebuild_sidebar_state(); }

void AppShell::apply_config(vorn_config::Config config) { app_.apply_config(std::move(config)); }

void App::apply_config(vorn_config::Config next) {
  const bool new_theme = next.settings.theme != config.settings.theme;
  config = std::move(next);
  if (new_theme) theme = Theme::for_env(config.settings.theme);
}

std::uint64_t App::begin_work(std::string what) {
  working.push_back(Work{++work_tickets, std::move(what), Clock::now()});
  return work_tickets;
}

void App::end_work(std::uint64_t ticket) {
  std::erase_if(working, [ticket](const Work& w) { return w.ticket == ticket; });
}

void App::start_token_refresh(const vorn_codec::Uuid& wallet_id) {
  with_tab(&App::wallets_tab,
           [&wallet_id](WalletsTab& tab, const WalletsTab::Uses& uses) { tab.load_tokens(uses, wallet_id); });
}

std::string App::resolve_wallet_network(const vorn_wallet::Wallet& wallet) const {
  return wallet_network(wallet, config);
}

void App::request(zere_zover::DaemonAction action, DaemonThen then, Lane lane) {
  port->request(*this, std::move(action), std::move(then), lane);
}

void App::run_off_ui(std::function<std::function<void(App&)>()> job) {
  port->work<std::function<void(App&)>>(std::move(job), [](App& app, std::function<void(App&)> finish) { finish(app); });
}

void App::update_animation(vorn_term::Rect area) {
  ++animation_tick;
  spinner = spinner == 127 ? 0 : static_cast<std::int8_t>(spinner + 1);
  dashboard_tab.step(area);
}

void App::log_entry(LogEntry entry) {
  const auto added = activity_log.add(std::move(entry), config.settings);
  logs_tab.on_entry(added.alert, added.listed, added.dropped_oldest, activity_log.entries.size());
}

void App::load_logs_from_file() {
  activity_log.load(config.settings);
  logs_tab.on_reloaded(activity_log.entries.size());
}

void App::check_log_rotation() {
  auto cut = activity_log.begin_cut(config.settings, Clock::now());
  if (!cut) return;
  port->work<std::optional<LogRotation>>([cut = std::move(*cut)] { return rotate_log_file(cut.file, cut.max_size_mb); },
                                         [](App& app, std::optional<LogRotation> rotation) {
                                           if (auto entry = app.activity_log.end_cut(rotation)) app.log_entry(std::move(*entry));
                                         });
}

}  // namespace vorn::tui
