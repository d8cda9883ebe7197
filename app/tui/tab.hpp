// What every tab answers to, checked by the compiler (`TabComponent`): its
// keys, the daemon's events, being opened (from the palette or its sidebar
// row) and reloaded, its drawing into the content area and over the whole
// frame, its hints and its help text, its input mode, whether it is at its
// root view, the expiry of its status lines and being hidden. What a tab draws
// of the rest of the interface it is handed as one scene on every frame.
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
#include "proto/daemon_messages.hpp"
#include "tui/clock.hpp"
#include "tui/daemon_changes.hpp"
#include "tui/input_mode.hpp"
#include "tui/link_change.hpp"
#include "tui/log_entry.hpp"
#include "tui/shared_data.hpp"
#include "tui/sidebar_item.hpp"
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
  const SharedData& shared;  // what the tabs share, as last loaded
  const std::vector<LogEntry>& log_entries;              // the activity log, oldest first
  const std::optional<std::filesystem::path>& log_file;  // the activity log's file in use, if any
  const std::filesystem::path& socket_path;              // the daemon's socket
  std::string_view device_name;
  DaemonLinkState daemon_link = DaemonLinkState::Connected;
  // A popup (the help, the palette, the notice of a daemon not used) lies over
  // the tab: what the tab draws is not in view, so nothing counts as read. A
  // tab's own question or dialog covers what lies under it the same way: the
  // tab adds it for the clocks of its items.
  bool covered = false;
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

// The occasions a tab that shows nothing of the daemon's lists may let pass:
// a daemon event, a change the events said, a reconnection, being opened, a
// wallet's token list loaded. A tab that acts on one declares its own member,
// which hides the one here.
struct QuietOnOccasions {
  template <class Uses>
  void on_event(const zere_zover::DaemonEvent&, const Uses&) {}
  template <class Uses>
  void on_changes(const DaemonChanges&, const Uses&) {}
  bool loading() const { return false; }
  template <class Uses>
  void on_reconnected(const Uses&) {}
  template <class Uses>
  void on_opened(const Uses&) {}
  template <class Uses>
  void on_tokens_loaded(const Uses&) {}
  template <class Uses>
  void open_from_sidebar(const SidebarItem&, const Uses&) {}
};

// The parts of a tab with one view: no overlay, no text entry, no status line
// of its own and nothing to let go of when hidden.
struct OneViewTab : QuietOnOccasions {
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
                                const vorn_config::Keybindings& keys, std::string_view nav, Instant now,
                                const zere_zover::DaemonEvent& event, const DaemonChanges& changes,
                                const SidebarItem& item) {
  // A key while the tab has the focus.
  tab.on_key(key, uses);
  // A daemon event, as it comes; then, once per pass, the lists its events
  // said have changed. While the tab loads a list off the UI task, the
  // changes to the requests wait for it.
  tab.on_event(event, uses);
  tab.on_changes(changes, uses);
  { shown.loading() } -> std::same_as<bool>;
  // The daemon is back: what the tab shows of it is loaded again.
  tab.on_reconnected(uses);
  // The palette opened the tab; its sidebar row `item` (the tab's own, or a
  // wallet, token or key the tab lists) was chosen.
  tab.on_opened(uses);
  tab.open_from_sidebar(item, uses);
  // A wallet's token list has arrived in what the tabs share (or failed to).
  tab.on_tokens_loaded(uses);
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
