// The Logs tab's keys: selection, detail scrolling, the view switches and copy.
#include <algorithm>

#include "tui/app.hpp"

namespace vorn::tui {
namespace {

using vorn_config::KeyCode;
using vorn_config::KeyEvent;

constexpr std::size_t kDetailScrollMax = 100;
constexpr std::size_t kDetailPage = 10;

bool is_char(const KeyEvent& key, char32_t c) { return key.code == KeyCode::Char && key.ch == c; }
std::size_t minus(std::size_t a, std::size_t b) { return a > b ? a - b : 0; }

}  // namespace

void App::handle_logs_key(const KeyEvent& key) {
  if (!vorn_config::KeyCombo::from_event(key)) return;
  const std::size_t n = log_entries.size();
  const std::size_t h = log_view_height;
  if (key.code == KeyCode::Up || is_char(key, U'k')) {
    if (log_selected > 0) {
      --log_selected;
      log_detail_scroll = 0;
      if (log_follow) {
        log_follow = false;
        log_scroll = minus(log_selected, minus(h, 1));
      } else if (log_selected < log_scroll) {
        log_scroll = log_selected;
      }
    }
  } else if (key.code == KeyCode::Down || is_char(key, U'j')) {
    if (log_selected + 1 < n) {
      ++log_selected;
      log_detail_scroll = 0;
      if (log_selected >= log_scroll + h) log_scroll = minus(log_selected, minus(h, 1));
    }
  } else if (key.code == KeyCode::Home || is_char(key, U'g')) {
    log_selected = 0;
    log_scroll = 0;
    log_detail_scroll = 0;
    log_follow = false;
  } else if (key.code == KeyCode::End || is_char(key, U'G')) {
    log_selected = minus(n, 1);
    log_detail_scroll = 0;
    log_follow = true;
  } else if (key.code == KeyCode::PageDown) {
    log_detail_scroll = std::min(log_detail_scroll + kDetailPage, kDetailScrollMax);
  } else if (key.code == KeyCode::PageUp) {
    log_detail_scroll = minus(log_detail_scroll, kDetailPage);
  }

  const auto& keys = config.keybindings;
  if (keys.toggle_wrap.matches(key)) log_wrap = !log_wrap;
  if (keys.toggle_raw.matches(key)) log_raw = !log_raw;
  if (keys.clipboard_copy.matches(key) && log_selected < n) {
    const auto& entry = log_entries[log_selected];
    copy_to_clipboard(log_raw ? entry.to_json_pretty() : entry.to_human_readable());
  }
  if (keys.toggle_follow.matches(key)) {
    log_follow = !log_follow;
    if (log_follow) {
      log_selected = minus(n, 1);
    } else {
      log_scroll = minus(log_selected, minus(h, 1));
    }
  }
}

}  // namespace vorn::tui
