// What every tab answers to, checked by the compiler (`TabComponent`): its
// keys, its drawing into the content area and over the whole frame, its hints
// and its help text, its input mode, whether it is at its root view, the
// expiry of its status lines and being hidden. What a tab draws of the rest of
// the interface it is handed as one scene on every frame.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "codec/uuid.hpp"
#include "config/config.hpp"
#include "config/key_combo.hpp"
#include "config/keybindings.hpp"
#include "db/address_book_record.hpp"
#include "term/frame.hpp"
#include "term/geometry.hpp"
#include "tui/clock.hpp"
#include "tui/input_mode.hpp"
#include "tui/link_change.hpp"
#include "tui/log_entry.hpp"
#include "tui/status_line.hpp"
#include "tui/tab_shell.hpp"
#include "tui/theme.hpp"
#include "wallet/wallet_types.hpp"

namespace vorn::tui {

// What the tabs draw of the interface around them, as it stands in this frame.
struct TabScene {
  const Theme& theme;
  const vorn_config::Config& config;
  std::int8_t spinner = 0;  // the status bar's spinner frame
  std::uint64_t tick = 0;   // the animation's pass count
  const std::vector<vorn_wallet::Wallet>& wallets;
  // Wallets whose figure the last refresh could not read from the chain.
  const std::set<vorn_codec::Uuid>& balance_not_current;
  const std::vector<vorn_db::AddressBookRow>& contacts;
  const std::vector<LogEntry>& log_entries;              // the activity log, oldest first
  const std::optional<std::filesystem::path>& log_file;  // the activity log's file in use, if any
  const std::filesystem::path& socket_path;              // the daemon's socket
  std::string_view device_name;
  DaemonLinkState daemon_link = DaemonLinkState::Connected;
  std::optional<double> sol_price_usd;
  std::size_t pending_requests = 0;
  std::size_t active_keys = 0;
};

// One line of the help popup: the key as shown and what it does.
struct HelpEntry {
  std::string key;
  std::string_view description;
};

// A tab's part of the help popup: its heading and its keys.
struct TabHelp {
  std::string_view heading;
  std::vector<HelpEntry> entries;
};

// A bound key as the help popup shows it: "[x] ".
inline std::string help_key(const vorn_config::KeyCombo& combo) { return "[" + combo.to_string() + "] "; }

// The parts of a tab with one view: no overlay, no text entry, no status line
// of its own and nothing to let go of when hidden.
struct OneViewTab {
  void draw_overlay(vorn_term::Frame&, const TabScene&) const {}
  InputMode input_mode() const { return InputMode::Normal; }
  bool at_root() const { return true; }
  void expire_status(Instant) {}
  StatusLine* copy_line() { return nullptr; }
  void on_left() {}
  void on_hidden() {}
};

template <class T>
concept TabComponent = requires(T& tab, const T& shown, const vorn_config::KeyEvent& key, const TabUses<T>& uses,
                                vorn_term::Frame& frame, vorn_term::Rect area, const TabScene& scene,
                                const vorn_config::Keybindings& keys, std::string_view nav, Instant now) {
  // A key while the tab has the focus.
  tab.on_key(key, uses);
  // The tab in the content area, then what it opens over the whole frame.
  tab.draw(frame, area, scene);
  shown.draw_overlay(frame, scene);
  // The status bar's hints for the open view (`nav`: the navigation keys as shown) and the help popup's part.
  { shown.hints(keys, nav) } -> std::same_as<std::string>;
  { shown.help(keys) } -> std::same_as<TabHelp>;
  // How the open view takes keys, and whether it is the tab's root view (Esc then leaves the tab).
  { shown.input_mode() } -> std::same_as<InputMode>;
  { shown.at_root() } -> std::same_as<bool>;
  // Drops status messages whose time is up; the line where a copy's outcome
  // is said, or none for the status bar's notice.
  tab.expire_status(now);
  { tab.copy_line() } -> std::same_as<StatusLine*>;
  // Another tab is current after a key; the tab was not drawn in a frame.
  tab.on_left();
  tab.on_hidden();
};

}  // namespace vorn::tui
