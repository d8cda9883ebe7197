// The Logs tab: where the activity list stands, how entries are shown and the
// warnings and errors logged since the tab was last opened; its keys, its
// drawing and its hints. It reads the activity log and copies through the
// shared clipboard; opening it sees the alerts the sidebar counts. It sees
// nothing else of the interface.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "config/key_combo.hpp"
#include "config/keybindings.hpp"
#include "term/frame.hpp"
#include "term/geometry.hpp"
#include "tui/log_entry.hpp"
#include "tui/tab.hpp"
#include "tui/theme.hpp"

namespace vorn::tui {

struct LogsTab : OneViewTab {
  std::size_t scroll = 0;
  std::size_t selected = 0;
  std::size_t detail_scroll = 0;
  std::size_t view_height = 15;  // written by `draw` every frame
  bool follow = true;            // the newest entry stays selected and in view
  bool wrap = true;
  bool raw = false;

  using Uses = TabUses<LogsTab>;
  void on_key(const vorn_config::KeyEvent& key, const Uses& uses);

  // The activity log took an entry, kept it in the list or not (`listed`), and
  // dropped its oldest to stay in bounds (`dropped_oldest`); `count` is the list's length now.
  void on_entry(bool listed, bool dropped_oldest, std::size_t count);
  // The list was read again from the file: the newest entry is selected.
  void on_reloaded(std::size_t count);
  // The tab was opened: the alerts logged so far are seen.
  static void on_opened(const Uses& uses) { uses.shell.alerts_seen(); }
  static void open_from_sidebar(const SidebarItem&, const Uses& uses) { on_opened(uses); }

  // The list over the selected entry in full; remembers the list's height.
  void draw(vorn_term::Frame& frame, vorn_term::Rect area, const TabScene& scene);
  // The status bar's hints for the tab (`nav`: the navigation keys as shown).
  std::string hints(const vorn_config::Keybindings& keys, std::string_view nav) const;
  TabHelp help(const vorn_config::Keybindings& keys) const;
};

}  // namespace vorn::tui
