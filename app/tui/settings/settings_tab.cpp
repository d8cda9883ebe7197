// The Settings tab's keys and the one way its changes are stored: the database
// row is re-read and only what the edit changed is replaced, then the daemon is
// told the same by name, so nothing stored meanwhile (the relay registration,
// what another interface saved) is lost.
#include "tui/settings/settings_tab.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "db/request_db.hpp"
#include "json/parse.hpp"
#include "json/write.hpp"
#include "tui/question.hpp"
#include "tui/settings/settings_changes.hpp"
#include "tui/text.hpp"

namespace vorn::tui {
namespace {

using vorn_config::KeyCode;
using vorn_config::KeyEvent;

constexpr std::size_t kLastRow = 11;
constexpr std::size_t kLogPathRow = 6;
constexpr std::size_t kDevnetRow = 8;
constexpr std::size_t kTestnetRow = 9;
constexpr std::size_t kMainnetRow = 10;

constexpr std::array<std::uint64_t, 6> kMaxEntries = {1000, 5000, 10000, 25000, 50000, 100000};
constexpr std::array<std::uint32_t, 7> kMaxSizes = {0, 1, 5, 10, 25, 50, 100};
// Written by the relay registration only; a settings save never sends them.
constexpr std::array<std::string_view, 4> kRelayKeys = {"relay_enabled", "relay_url", "relay_code", "relay_secret"};


template <class T, std::size_t N>
T next_in(const std::array<T, N>& cycle, T value) {
  for (std::size_t i = 0; i < N; ++i) {
    if (cycle[i] == value) return cycle[(i + 1) % N];
  }
  return cycle[0];
}


std::optional<std::string>& rpc_setting(vorn_config::Config& c, std::size_t row) {
  auto& o = c.wallet.solana.overrides;
  return row == kDevnetRow ? o.devnet_rpc_url : row == kTestnetRow ? o.testnet_rpc_url : o.mainnet_rpc_url;
}

vorn_term::TextInput& rpc_input(SettingsTab& s, std::size_t row) {
  return row == kDevnetRow ? s.devnet_rpc_input : row == kTestnetRow ? s.testnet_rpc_input : s.mainnet_rpc_input;
}

bool& rpc_flag(SettingsTab& s, std::size_t row) {
  return row == kDevnetRow ? s.editing_devnet_rpc : row == kTestnetRow ? s.editing_testnet_rpc : s.editing_mainnet_rpc;
}

// The name the settings document gives a row's endpoint.
std::string rpc_name(std::size_t row) {
  return row == kDevnetRow ? "devnet_rpc_url" : row == kTestnetRow ? "testnet_rpc_url" : "mainnet_rpc_url";
}

// An endpoint as the daemon's GetSettings answer gives it (absent or null: the default).
std::optional<std::string> endpoint_in(const vorn_json::Value& settings, const std::string& name) {
  const auto* value = settings.find(name);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->as_string();
}

// The three endpoints a GetSettings answer gives.
vorn_config::SolanaNetworkOverrides endpoints_in(const vorn_json::Value& settings) {
  vorn_config::SolanaNetworkOverrides held;
  held.devnet_rpc_url = endpoint_in(settings, "devnet_rpc_url");
  held.testnet_rpc_url = endpoint_in(settings, "testnet_rpc_url");
  held.mainnet_rpc_url = endpoint_in(settings, "mainnet_rpc_url");
  return held;
}

bool same_rpc_urls(const vorn_config::SolanaNetworkOverrides& a, const vorn_config::SolanaNetworkOverrides& b) {
  return a.devnet_rpc_url == b.devnet_rpc_url && a.testnet_rpc_url == b.testnet_rpc_url &&
         a.mainnet_rpc_url == b.mainnet_rpc_url;
}

// A save has ended, as `text` says.
void end_save(SettingsTab& tab, std::string text) {
  --tab.saving;
  tab.status.success(std::move(text));
  tab.status.set_at.reset();
}

// The endpoints `names` set to what `edited` says. The daemon's action
// replaces all three: the ones this edit did not change are sent as the
// daemon holds them now, read just before, so that what another client set
// since this tab last read them stays.
void save_endpoints(const vorn_config::SolanaNetworkOverrides& edited, const std::vector<std::string>& names,
                    const SettingsTab::Uses& uses) {
  using Uses = SettingsTab::Uses;
  uses.request(
      zere_zover::DaemonAction{zere_zover::DaemonAction::GetSettings{}},
      [edited, names](SettingsTab& tab, const Uses& now, DaemonReply held) {
        if (!held) return end_save(tab, "Save failed: " + held.error().to_string());
        if (!held->is_object()) return end_save(tab, "Save failed: the daemon's endpoints could not be read");
        auto urls = endpoints_in(*held);
        take_rpc_urls(urls, edited, names);
        now.request(zere_zover::DaemonAction{zere_zover::DaemonAction::UpdateRpcOverrides{
                        urls.devnet_rpc_url, urls.testnet_rpc_url, urls.mainnet_rpc_url}},
                    [urls](SettingsTab& t, const Uses& then, DaemonReply answer) {
                      if (!answer) return end_save(t, "Save failed: " + answer.error().to_string());
                      const auto* saved = answer->is_object() ? answer->find("saved") : nullptr;
                      if (saved == nullptr || !saved->is_bool() || !saved->as_bool())
                        return end_save(t, "Save failed: the daemon did not store the endpoints");
                      end_save(t, "Settings saved");
                      // What the daemon holds now: these three, as sent.
                      t.take_endpoints(urls, then);
                    });
      });
}

std::expected<std::string, std::string> without_relay_keys(const std::string& settings_json) {
  auto value = vorn_json::parse(settings_json);
  if (!value || !value->is_object()) return std::unexpected(std::string("settings could not be written"));
  std::erase_if(value->members(), [](const auto& m) {
    return std::find(kRelayKeys.begin(), kRelayKeys.end(), std::string_view(m.key)) != kRelayKeys.end();
  });
  return vorn_json::to_compact(*value);
}

}  // namespace

void SettingsTab::on_key(const KeyEvent& key, const Uses& uses) {
  if (!vorn_config::KeyCombo::from_event(key)) return;
  auto& s = *this;
  const auto edit = [&](bool& flag, vorn_term::TextInput& input, auto finish) {
    if (key.code == KeyCode::Enter) {
      finish();
    } else if (key.code == KeyCode::Escape) {
      flag = false;
      input.reset();
    } else {
      input.handle_key(key);
    }
  };
  if (s.resetting) return on_reset_question_key(key, uses);
  if (s.editing_log_path) return edit(s.editing_log_path, s.log_path_input, [&] { finish_editing_log_path(uses); });
  for (std::size_t row : {kDevnetRow, kTestnetRow, kMainnetRow}) {
    if (rpc_flag(s, row)) return edit(rpc_flag(s, row), rpc_input(s, row), [&, row] { finish_editing_rpc_url(row, uses); });
  }
  if (key.code == KeyCode::Up || is_char(key, U'k')) {
    if (s.selected > 0) --s.selected;
  } else if (key.code == KeyCode::Down || is_char(key, U'j')) {
    if (s.selected < kLastRow) ++s.selected;
  } else if (key.code == KeyCode::Home || is_char(key, U'g')) {
    s.selected = 0;
  } else if (key.code == KeyCode::End || is_char(key, U'G')) {
    s.selected = kLastRow;
  } else if (key.code == KeyCode::Backspace) {
    if (s.selected == kLogPathRow) {
      auto edited = uses.shell.config();
      edited.settings.log_file_path.reset();
      save(std::move(edited), uses);
    } else if (s.selected == kDevnetRow || s.selected == kTestnetRow || s.selected == kMainnetRow) {
      // Every wallet of that network moves to the default endpoint: asked
      // first, about what the daemon holds now.
      s.resetting = s.selected;
      s.question.opened();
      read_endpoints(uses);
    }
  } else if (key.code == KeyCode::Enter || is_char(key, U' ')) {
    toggle_selected(uses);
  }
}

void SettingsTab::on_reset_question_key(const KeyEvent& key, const Uses& uses) {
  const auto& keys = uses.shell.keys();
  if (answers_no(key, keys)) {
    resetting.reset();
    return;
  }
  if (!answers_yes(key, keys)) return;
  // The question stays open: a key that came too soon changes nothing.
  if (!answer_once_read(question, clock(), "reset")) {
    return;
  }
  auto edited = uses.shell.config();
  const std::size_t row = *std::exchange(resetting, std::nullopt);
  rpc_setting(edited, row).reset();
  // Named: the reset is sent even where this tab's copy already read the default.
  save(std::move(edited), uses, {rpc_name(row)});
}

std::optional<QuestionText> SettingsTab::reset_question() const {
  if (!resetting) return std::nullopt;
  const std::string_view network = *resetting == kDevnetRow ? "Devnet" : *resetting == kTestnetRow ? "Testnet" : "Mainnet";
  const std::string lower = *resetting == kDevnetRow ? "devnet" : *resetting == kTestnetRow ? "testnet" : "mainnet";
  return QuestionText{" Reset Endpoint ", "Reset the " + std::string(network) + " RPC endpoint to its default?",
                      "Every " + lower + " wallet will use it."};
}

void SettingsTab::toggle_selected(const Uses& uses) {
  auto& s = *this;
  auto edited = uses.shell.config();
  auto& set = edited.settings;
  switch (s.selected) {
    case 0: set.hide_balance = !set.hide_balance; break;
    case 1: set.show_dashboard_animation = !set.show_dashboard_animation; break;
    case 2:
      set.theme = static_cast<vorn_config::ThemeFlavor>((static_cast<int>(set.theme) + 1) % 4);
      break;
    case 3: set.log_level = static_cast<vorn_config::LogLevel>((static_cast<int>(set.log_level) + 1) % 5); break;
    case 4: set.max_log_entries = next_in(kMaxEntries, set.max_log_entries); break;
    case 5: set.log_to_file = !set.log_to_file; break;
    case kLogPathRow:
      if (s.editing_log_path) return finish_editing_log_path(uses);
      s.editing_log_path = true;
      s.log_path_input = vorn_term::TextInput(set.log_file_path ? set.log_file_path->string() : std::string());
      return;
    case 7: set.log_max_size_mb = next_in(kMaxSizes, set.log_max_size_mb); break;
    case kDevnetRow:
    case kTestnetRow:
    case kMainnetRow: {
      const std::size_t row = s.selected;
      if (rpc_flag(s, row)) return finish_editing_rpc_url(row, uses);
      rpc_flag(s, row) = true;
      rpc_input(s, row) = vorn_term::TextInput(rpc_setting(edited, row).value_or(""));
      return;
    }
    case kLastRow: break;
    default: return;
  }
  save(std::move(edited), uses);
}

void SettingsTab::finish_editing_log_path(const Uses& uses) {
  editing_log_path = false;
  const std::string text(trim_blanks(log_path_input.value()));
  auto edited = uses.shell.config();
  if (text.empty()) {
    edited.settings.log_file_path.reset();
  } else {
    edited.settings.log_file_path = std::filesystem::path(text);
  }
  save(std::move(edited), uses);
}

void SettingsTab::finish_editing_rpc_url(std::size_t row, const Uses& uses) {
  rpc_flag(*this, row) = false;
  const std::string text(trim_blanks(rpc_input(*this, row).value()));
  auto edited = uses.shell.config();
  if (text.empty()) {
    rpc_setting(edited, row).reset();
  } else {
    rpc_setting(edited, row) = text;
  }
  save(std::move(edited), uses, {rpc_name(row)});
}

void SettingsTab::read_endpoints(const Uses& uses) const {
  if (saving > 0) return;  // asked again once the save has ended
  uses.request(zere_zover::DaemonAction{zere_zover::DaemonAction::GetSettings{}},
               [begun = saves_begun](SettingsTab& tab, const Uses& now, DaemonReply reply) {
                 if (!reply || !reply->is_object() || tab.saving > 0 || tab.saves_begun != begun) return;
                 tab.take_endpoints(endpoints_in(*reply), now);
               });
}

void SettingsTab::take_endpoints(const vorn_config::SolanaNetworkOverrides& held, const Uses& uses) {
  auto live = uses.shell.config();
  if (same_rpc_urls(live.wallet.solana.overrides, held)) return;
  // The open question asks about another endpoint than the one read: it is read anew.
  if (resetting && rpc_setting(live, *resetting) != (*resetting == kDevnetRow    ? held.devnet_rpc_url
                                                     : *resetting == kTestnetRow ? held.testnet_rpc_url
                                                                                 : held.mainnet_rpc_url)) {
    question.opened();
  }
  live.wallet.solana.overrides.devnet_rpc_url = held.devnet_rpc_url;
  live.wallet.solana.overrides.testnet_rpc_url = held.testnet_rpc_url;
  live.wallet.solana.overrides.mainnet_rpc_url = held.mainnet_rpc_url;
  uses.shell.apply_config(std::move(live));
}

void SettingsTab::save(vorn_config::Config config, const Uses& uses, const std::vector<std::string>& named_urls) {
  // Only what this edit changed is stored and sent, by name: what another
  // interface saved meanwhile stays.
  const auto changed = changed_settings(uses.shell.config().settings, config.settings);
  auto changed_urls = changed_rpc_urls(uses.shell.config().wallet.solana.overrides, config.wallet.solana.overrides);
  for (const auto& name : named_urls) {
    if (std::find(changed_urls.begin(), changed_urls.end(), name) == changed_urls.end()) changed_urls.push_back(name);
  }
  // The edit is live at once, whether or not it can be stored.
  uses.shell.apply_config(config);
  // Every outcome is shown alike (see `status`).
  const auto fail = [this](std::string_view error) { status.success("Save failed: " + std::string(error)); };
  status.set_at.reset();

  // What is stored now, with this tab's fields replaced.
  vorn_config::Config merged = config;
  std::string keybindings_text;
  if (store.load) {
    auto row = store.load();
    if (!row) return fail(row.error());
    if (*row) {
      auto stored = vorn_config::Config::from_json((*row)->settings_json, (*row)->keybindings_json,
                                                   (*row)->wallet_config_json);
      if (!stored) return fail(stored.error().to_string());
      merged = std::move(*stored);
      take_settings(merged.settings, config.settings, changed);
      take_rpc_urls(merged.wallet.solana.overrides, config.wallet.solana.overrides, changed_urls);
      keybindings_text = (*row)->keybindings_json;
    }
  }
  auto settings_text = vorn_config::Config::settings_to_json(merged);
  if (!settings_text) return fail(settings_text.error().to_string());
  if (keybindings_text.empty()) {
    auto k = vorn_config::Config::keybindings_to_json(merged);
    if (!k) return fail(k.error().to_string());
    keybindings_text = std::move(*k);
  }
  auto wallet_text = vorn_config::Config::wallet_config_to_json(merged);
  if (!wallet_text) return fail(wallet_text.error().to_string());
  if (store.save) {
    if (auto saved = store.save({*settings_text, keybindings_text, *wallet_text}); !saved) return fail(saved.error());
  }
  // The live settings pick up what was stored meanwhile (the relay
  // registration, another interface's settings), with this edit over them.
  config.settings = merged.settings;
  config.wallet.solana.overrides = merged.wallet.solana.overrides;
  uses.shell.apply_config(config);

  auto for_daemon = without_relay_keys(*settings_text);
  if (!for_daemon) return fail(for_daemon.error());
  // Until the daemon has answered, what it says of its endpoints is older than this edit.
  ++saves_begun;
  ++saving;
  // The daemon is told in steps; the status line says the first that failed, or that all is saved.
  uses.request(zere_zover::DaemonAction{zere_zover::DaemonAction::UpdateSettings{*for_daemon, changed}},
               [edited = config.wallet.solana.overrides, changed_urls](SettingsTab& tab, const Uses& now,
                                                                       DaemonReply sent) {
                 if (!sent) return end_save(tab, "Save failed: " + sent.error().to_string());
                 if (changed_urls.empty()) return end_save(tab, "Settings saved");
                 save_endpoints(edited, changed_urls, now);
               });
}

std::string SettingsTab::data_dir_display() const {
  auto path = vorn_db::RequestDb::default_db_path(data_dir_override);
  if (!path) return "unknown";
  return path->has_parent_path() ? path->parent_path().string() : path->string();
}

std::string SettingsTab::config_dir_display() const {
  auto dir = vorn_config::Config::config_dir(config_dir_override);
  return dir ? dir->string() : "unknown";
}

}  // namespace vorn::tui
