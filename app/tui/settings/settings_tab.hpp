// The Settings tab: the rows that edit the configuration, the stored row it
// replaces, and the read-only information beside them; its keys, its drawing
// and its hints. The live configuration is the interface's: the tab edits a
// copy and hands it back (TabShell::apply_config), stores it and tells the
// daemon through what it is handed (TabUses); it sees nothing else of the
// interface.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.hpp"
#include "config/key_combo.hpp"
#include "config/keybindings.hpp"
#include "term/frame.hpp"
#include "term/geometry.hpp"
#include "term/text_input.hpp"
#include "tui/question.hpp"
#include "tui/reading_clock.hpp"
#include "tui/settings/config_store.hpp"
#include "tui/status_line.hpp"
#include "tui/tab.hpp"
#include "tui/tab_shell.hpp"
#include "tui/theme.hpp"

namespace vorn::tui {

// What the information column shows of the rest of the interface.
struct SettingsFacts {
  const vorn_config::Config& config;
  const Theme& theme;
  std::string_view device_name;
  const std::optional<std::filesystem::path>& log_file;  // the activity log's file in use, if any
  const std::filesystem::path& socket_path;              // the daemon's socket
};

struct SettingsTab : QuietOnOccasions {
  vorn_term::TextInput log_path_input;     // row 6
  vorn_term::TextInput devnet_rpc_input;   // row 8
  vorn_term::TextInput testnet_rpc_input;  // row 9
  vorn_term::TextInput mainnet_rpc_input;  // row 10
  // The outcome of the last save, shown for 5 s whatever it says (always as a Success).
  StatusLine status;
  std::size_t selected = 0;  // row 0 to 11
  bool editing_log_path = false;
  bool editing_devnet_rpc = false;
  bool editing_testnet_rpc = false;
  bool editing_mainnet_rpc = false;
  // The RPC row (8, 9 or 10) whose endpoint the open question would reset to
  // its default: every wallet of that network moves to it.
  std::optional<std::size_t> resetting;
  QuestionClock question;  // the reset question is answered only once it could be read
  Instant (*clock)() = &Clock::now;  // what the question is timed by; tests stand in their own
  // When the daemon's endpoints were last asked for while the tab was shown:
  // another client may change them, and no event says so.
  std::optional<Instant> endpoints_asked_at;
  // Saves on their way to the daemon, and how many were begun: an answer about
  // the endpoints asked before a save's end is older than the edit.
  unsigned saving = 0;
  std::uint64_t saves_begun = 0;
  static constexpr std::chrono::seconds kEndpointsReadEvery{2};

  ConfigStore store;  // the stored configuration row; none in tests that do not set it
  // Where the configuration and the data live when not in the default places (shown only).
  std::optional<std::filesystem::path> config_dir_override;
  std::optional<std::filesystem::path> data_dir_override;

  using Uses = TabUses<SettingsTab>;

  void on_key(const vorn_config::KeyEvent& key, const Uses& uses);
  // The RPC rows show the endpoints the daemon holds: read on opening the tab
  // and every few seconds while it is shown (so also once the daemon is back).
  void on_opened(const Uses& uses) { read_endpoints(uses); }
  void open_from_sidebar(const SidebarItem&, const Uses& uses) { read_endpoints(uses); }
  void on_pass(const Uses& uses, Instant now) {
    if (endpoints_asked_at && now - *endpoints_asked_at < kEndpointsReadEvery) return;
    endpoints_asked_at = now;
    read_endpoints(uses);
  }
  // Asks the daemon for its endpoints; the rows (the live configuration) take them when it answers.
  void read_endpoints(const Uses& uses) const;
  // The daemon's endpoints, as it answered; an open reset question whose row
  // they change is asked anew.
  void take_endpoints(const vorn_config::SolanaNetworkOverrides& held, const Uses& uses);
  // A text row takes typed text while it is edited.
  bool typing() const { return editing_log_path || editing_devnet_rpc || editing_testnet_rpc || editing_mainnet_rpc; }
  InputMode input_mode() const { return typing() ? InputMode::TextEntry : InputMode::Normal; }
  bool at_root() const { return !typing() && !resetting; }
  // The save's outcome goes when its time is up.
  void expire_status(Instant now) { status.expire(now); }
  StatusLine* copy_line() { return nullptr; }
  void on_left() {}
  void on_hidden() { question.hidden(); }

  // The open reset question's words, if one is open.
  std::optional<QuestionText> reset_question() const;
  std::string data_dir_display() const;
  std::string config_dir_display() const;

  // The settings rows on the left, the information on the right (the reset
  // question over them is the overlay).
  void draw(vorn_term::Frame& frame, vorn_term::Rect area, const SettingsFacts& facts) const;
  // Remembers whether the open question was in view (not while `scene.covered`).
  void draw(vorn_term::Frame& frame, vorn_term::Rect area, const TabScene& scene) {
    question.drawn(resetting.has_value(), scene.covered, clock());
    draw(frame, area, {scene.config, scene.theme, scene.device_name, scene.log_file, scene.socket_path});
  }
  // The open reset question, over the whole frame.
  void draw_overlay(vorn_term::Frame& frame, const TabScene& scene) const {
    if (const auto asked = reset_question())
      ui::draw_question(frame, scene.theme, scene.config.keybindings, *asked, question.refusal());
  }
  std::string hints(const vorn_config::Keybindings& keys, std::string_view nav) const {
    if (resetting) return " [" + keys.approve.to_string() + "]Confirm [Esc]Cancel";
    return " " + std::string(nav) + "Navigate [Enter]Edit";
  }
  TabHelp help(const vorn_config::Keybindings&) const {
    return {"Settings",
            {{"[Up/Down] ", "Navigate options"}, {"[Enter] ", "Toggle/edit setting"}, {"[Backspace] ", "Clear text field"}}};
  }

 private:
  void toggle_selected(const Uses& uses);
  void on_reset_question_key(const vorn_config::KeyEvent& key, const Uses& uses);
  void finish_editing_log_path(const Uses& uses);
  void finish_editing_rpc_url(std::size_t row, const Uses& uses);  // 8, 9 or 10
  // Makes `config` the live configuration, stores what this tab edits over the
  // stored row and tells the daemon; the status line says whether it worked.
  // `named_urls` ("devnet_rpc_url", ...) are the endpoints the edit set, sent
  // whatever the live copy said: it may be older than what the daemon holds.
  // The daemon's other endpoints are read at the save and sent as it holds them.
  void save(vorn_config::Config config, const Uses& uses, const std::vector<std::string>& named_urls = {});
};

}  // namespace vorn::tui
