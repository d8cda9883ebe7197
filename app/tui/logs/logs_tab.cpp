// The Logs tab's keys (selection, detail scrolling, the view switches and
// copy), its following of the activity log, and its hints.
#include "tui/logs/logs_tab.hpp"

#include <algorithm>

#include "tui/text.hpp"

namespace vorn::tui {
namespace {

using vorn_config::KeyCode;
using vorn_config::KeyEvent;

// PageDown stops the detail scroll at 100 lines; each page moves it by 10.
constexpr std::size_t kDetailScrollMax = 100;
constexpr std::size_t kDetailPage = 10;

// Subtraction that stops at zero. For example, minus(3, 5) is 0, which keeps every index computed
// below from wrapping around.
std::size_t minus(std::size_t a, std::size_t b) { return a > b ? a - b : 0; }

}  // namespace

void LogsTab::on_key(const KeyEvent& key, const Uses& uses) {
  // Keys that form no combo are ignored completely, before any binding is checked.
  if (!vorn_config::KeyCombo::from_event(key)) return;
  const auto& entries = uses.shell.log_entries();
  const std::size_t n = entries.size();
  const std::size_t h = view_height;
  if (key.code == KeyCode::Up || is_char(key, U'k')) {
    if (selected > 0) {
      --selected;
      detail_scroll = 0;
      if (follow) {
        follow = false;
        // Leaving follow mode puts the selection on the window's last row. For example, with
        // selected 49 and a height of 15, scroll becomes 35 and rows 35 to 49 are shown.
        scroll = minus(selected, minus(h, 1));
      } else if (selected < scroll) {
        scroll = selected;
      }
    }
  } else if (key.code == KeyCode::Down || is_char(key, U'j')) {
    if (selected + 1 < n) {
      ++selected;
      detail_scroll = 0;
      // Moving down does not turn follow off. The window scrolls only when the selection passes
      // its last row.
      if (selected >= scroll + h) scroll = minus(selected, minus(h, 1));
    }
  } else if (key.code == KeyCode::Home || is_char(key, U'g')) {
    selected = 0;
    scroll = 0;
    detail_scroll = 0;
    follow = false;
  } else if (key.code == KeyCode::End || is_char(key, U'G')) {
    // The scroll position is left alone because, while follow is on, the view works out its start
    // from the list's end.
    selected = minus(n, 1);
    detail_scroll = 0;
    follow = true;
  } else if (key.code == KeyCode::PageDown) {
    detail_scroll = std::min(detail_scroll + kDetailPage, kDetailScrollMax);
  } else if (key.code == KeyCode::PageUp) {
    detail_scroll = minus(detail_scroll, kDetailPage);
  }

  // These binding checks run after the navigation chain and independently of it, so a key bound to
  // a toggle that is also a navigation key does both.
  const auto& keys = uses.shell.keys();
  if (keys.toggle_wrap.matches(key)) wrap = !wrap;
  if (keys.toggle_raw.matches(key)) raw = !raw;
  // `selected < n` guards the empty list. Raw mode copies pretty-printed JSON; otherwise the
  // human-readable text is copied.
  if (keys.clipboard_copy.matches(key) && selected < n) {
    const auto& entry = entries[selected];
    uses.shell.copy(raw ? entry.to_json_pretty() : entry.to_human_readable(), CopyPreview::Shown);
  }
  if (keys.toggle_follow.matches(key)) {
    follow = !follow;
    if (follow) {
      selected = minus(n, 1);
    } else {
      // Turning follow off keeps the window where it was drawn, ending on the selection.
      scroll = minus(selected, minus(h, 1));
    }
  }
}

void LogsTab::on_entry(bool listed, bool dropped_oldest, std::size_t count) {
  if (!listed) return;
  // When the oldest entry is dropped, every index shifts down by one. Decrementing both keeps the
  // same entry selected and the same rows in view.
  if (dropped_oldest) {
    scroll = minus(scroll, 1);
    selected = minus(selected, 1);
  }
  // In follow mode, each new entry becomes the selection and the window ends on it.
  if (follow) {
    selected = minus(count, 1);
    scroll = minus(selected, minus(view_height, 1));
  }
}

// Only the selection moves; the scroll is not touched.
void LogsTab::on_reloaded(std::size_t count) { selected = minus(count, 1); }

// For example, " ↑↓ Scroll [G]End [f]Follow [c]Copy", with labels depending on `key_label` and
// `nav`.
std::string LogsTab::hints(const vorn_config::Keybindings& keys, std::string_view nav) const {
  return " " + std::string(nav) + "Scroll [G]End " + key_label(keys.toggle_follow) + "Follow " +
         key_label(keys.clipboard_copy) + "Copy";
}

TabHelp LogsTab::help(const vorn_config::Keybindings& k) const {
  return {"Logs",
          {{"[j/k] ", "Scroll up/down"}, {"[g/G] ", "Jump to top/bottom"}, {help_key(k.toggle_follow), "Toggle follow (auto-scroll)"}}};
}

}  // namespace vorn::tui
