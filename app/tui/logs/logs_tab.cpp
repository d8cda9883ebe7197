// The Logs tab's keys: selection, detail scrolling, the view switches and copy.
#include <algorithm>

#include "tui/app.hpp"
#include "tui/text.hpp"

namespace vorn::tui {
namespace {

using vorn_config::KeyCode;
using vorn_config::KeyEvent;

constexpr std::size_t kDetailScrollMax = 100;
constexpr std::size_t kDetailPage = 10;

std::size_t minus(std::size_t a, std::size_t b) { return a > b ? a - b : 0; }

}  // namespace

void App::handle_logs_key(const KeyEvent& key) {
  if (!vorn_config::KeyCombo::from_event(key)) return;
  const std::size_t n = log_entries.size();
  const std::size_t h = logs_state.view_height;
  if (key.code == KeyCode::Up || is_char(key, U'k')) {
    if (logs_state.selected > 0) {
      --logs_state.selected;
      logs_state.detail_scroll = 0;
      if (logs_state.follow) {
        logs_state.follow = false;
        logs_state.scroll = minus(logs_state.selected, minus(h, 1));
      } else if (logs_state.selected < logs_state.scroll) {
        logs_state.scroll = logs_state.selected;
      }
    }
  } else if (key.code == KeyCode::Down || is_char(key, U'j')) {
    if (logs_state.selected + 1 < n) {
      ++logs_state.selected;
      logs_state.detail_scroll = 0;
      if (logs_state.selected >= logs_state.scroll + h) logs_state.scroll = minus(logs_state.selected, minus(h, 1));
    }
  } else if (key.code == KeyCode::Home || is_char(key, U'g')) {
    logs_state.selected = 0;
    logs_state.scroll = 0;
    logs_state.detail_scroll = 0;
    logs_state.follow = false;
  } else if (key.code == KeyCode::End || is_char(key, U'G')) {
    logs_state.selected = minus(n, 1);
    logs_state.detail_scroll = 0;
    logs_state.follow = true;
  } else if (key.code == KeyCode::PageDown) {
    logs_state.detail_scroll = std::min(logs_state.detail_scroll + kDetailPage, kDetailScrollMax);
  } else if (key.code == KeyCode::PageUp) {
    logs_state.detail_scroll = minus(logs_state.detail_scroll, kDetailPage);
  }

  const auto& keys = config.keybindings;
  if (keys.toggle_wrap.matches(key)) logs_state.wrap = !logs_state.wrap;
  if (keys.toggle_raw.matches(key)) logs_state.raw = !logs_state.raw;
  if (keys.clipboard_copy.matches(key) && logs_state.selected < n) {
    const auto& entry = log_entries[logs_state.selected];
    copy_to_clipboard(logs_state.raw ? entry.to_json_pretty() : entry.to_human_readable());
  }
  if (keys.toggle_follow.matches(key)) {
    logs_state.follow = !logs_state.follow;
    if (logs_state.follow) {
      logs_state.selected = minus(n, 1);
    } else {
      logs_state.scroll = minus(logs_state.selected, minus(h, 1));
    }
  }
}

}  // namespace vorn::tui
