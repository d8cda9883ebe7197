// The Logs tab's state: where the list stands, how entries are shown, and the
// warnings and errors logged since the tab was last opened.
#pragma once

#include <cstddef>

namespace vorn::tui {

struct LogsState {
  std::size_t scroll = 0;
  std::size_t selected = 0;
  std::size_t detail_scroll = 0;
  std::size_t view_height = 15;  // written by the view every frame
  bool follow = true;            // the newest entry stays selected and in view
  bool wrap = true;
  bool raw = false;
  std::size_t unseen_alerts = 0;  // shown beside the tab's name in the sidebar
};

}  // namespace vorn::tui
