// The Requests tab: the stored agent requests, approval, denial, detail and deletion.
#include "tui/app.hpp"

namespace vorn::tui {
namespace {

using vorn_config::KeyCode;
using vorn_config::KeyEvent;
namespace action = zere_zover;

// True only for a plain character key equal to c, so a named key such as Up never matches.
bool is_char(const KeyEvent& key, char32_t c) { return key.code == KeyCode::Char && key.ch == c; }
// Unsigned subtraction clamped at zero: minus_floor0(3, 5) is 0 and minus_floor0(7, 2) is 5.
std::size_t minus_floor0(std::size_t a, std::size_t b) { return a > b ? a - b : 0; }

}  // namespace

// Reloads on the UI task and waits for the daemon. Any background reload is forgotten first, and
// the reply goes through apply_requests_load.
void App::refresh_requests() {
  requests_state.reload.forget();
  auto reply = daemon(zere_zover::DaemonAction{zere_zover::DaemonAction::ListRequests{}});
  if (!reply) return apply_requests_load(std::unexpected(reply.error().to_string()));
  apply_requests_load(read_requests_reply(std::move(*reply)));
}

// A failed load only logs and keeps the previous list. Either way, the selection and scroll are
// then clamped to the list now held.
void App::apply_requests_load(RequestsLoad load) {
  auto& r = requests_state;
  if (!load) {
    log_system_error(LogAction::Load, "Failed to load requests: " + load.error());
  } else {
    r.requests = std::move(*load);
    r.pending_count = 0;
    for (const auto& q : r.requests) r.pending_count += q.status == vorn_db::RequestStatus::Pending ? 1 : 0;
  }
  if (r.requests.empty()) {
    r.selected = 0;
    r.scroll = 0;
  } else {
    // A shorter list pulls the selection to its last row, and the scroll to no further than the
    // selection: selected 7 with four rows left gives selected 3.
    if (r.selected >= r.requests.size()) r.selected = r.requests.size() - 1;
    if (r.scroll > r.selected) r.scroll = r.selected;
  }
}

// Success and failure are both logged, and the list is reloaded either way, so the status shown is
// the daemon's.
void App::approve_request(const std::string& id) {
  auto reply = daemon(zere_zover::DaemonAction{zere_zover::DaemonAction::ApproveRequest{id}});
  if (!reply) {
    log_error("Failed to approve request: " + reply.error().to_string());
  } else {
    log_request(LogAction::Approve, id, "Request APPROVED");
  }
  refresh_requests();
}

void App::deny_request(const std::string& id) {
  auto reply = daemon(zere_zover::DaemonAction{zere_zover::DaemonAction::DenyRequest{id}});
  if (!reply) {
    log_error("Failed to deny request: " + reply.error().to_string());
  } else {
    log_request(LogAction::Deny, id, "Request DENIED");
  }
  refresh_requests();
}

// While an overlay is open it takes every key, so list keys do nothing under the detail view or
// the delete prompt.
void App::handle_requests_key(const KeyEvent& key) {
  switch (requests_state.overlay) {
    case RequestsOverlay::DeleteConfirm: handle_delete_confirm_key(key); return;
    case RequestsOverlay::Detail: handle_requests_detail_key(key); return;
    case RequestsOverlay::NoOverlay: handle_requests_list_key(key); return;
  }
}

namespace {

// Copies the selected request's explorer link; true when it had a signature.
bool copy_explorer_link(App& app) {
  const auto& r = app.requests_state;
  // An out-of-range selection or a request without a signature gives false.
  if (r.selected >= r.requests.size()) return false;
  const auto& sig = r.requests[r.selected].tx_signature;
  if (!sig) return false;
  const std::string link = app.config.wallet.solana.explorer_tx_url(*sig);
  // Only a link that reached the clipboard is reported as copied.
  if (app.copy_to_clipboard(link)) app.log("Explorer URL copied: " + link);
  // Returns true even when the clipboard refused the link; only the log line shows whether it was
  // copied.
  return true;
}

}  // namespace

void App::handle_requests_list_key(const KeyEvent& key) {
  if (!vorn_config::KeyCombo::from_event(key)) return;
  auto& r = requests_state;
  const auto& keys = config.keybindings;
  const std::size_t n = r.requests.size();
  const std::size_t rows = r.page_rows;
  if (is_char(key, U'k') || key.code == KeyCode::Up) {
    if (r.selected > 0) {
      --r.selected;
      r.detail_scroll = 0;
    }
    // Moving up leaves follow mode and puts the selection on the page's last row: page_rows 10 and
    // selected 14 give scroll 5, showing rows 5 to 14.
    if (r.follow) {
      r.follow = false;
      r.scroll = minus_floor0(r.selected, minus_floor0(rows, 1));
    } else if (r.selected < r.scroll) {
      r.scroll = r.selected;
    }
  } else if (is_char(key, U'j') || key.code == KeyCode::Down) {
    if (n > 0 && r.selected < n - 1) {
      ++r.selected;
      r.detail_scroll = 0;
    }
    // Scrolls only once the selection passes the bottom of the page: scroll 0, page_rows 10 and
    // selected 10 give scroll 1.
    if (r.selected >= r.scroll + rows) r.scroll = minus_floor0(r.selected, minus_floor0(rows, 1));
  } else if (is_char(key, U'g') || key.code == KeyCode::Home) {
    r.selected = 0;
    r.scroll = 0;
    r.detail_scroll = 0;
    r.follow = false;
  } else if (is_char(key, U'G') || key.code == KeyCode::End) {
    if (n > 0) {
      r.selected = n - 1;
      r.detail_scroll = 0;
      r.follow = true;
    }
  } else if (key.code == KeyCode::PageUp) {
    // In the list, the page keys move the detail view by ten lines; the addition below stops at
    // SIZE_MAX instead of wrapping.
    r.detail_scroll = minus_floor0(r.detail_scroll, 10);
  } else if (key.code == KeyCode::PageDown) {
    r.detail_scroll = r.detail_scroll + 10 < r.detail_scroll ? SIZE_MAX : r.detail_scroll + 10;
  }
  // Toggles are checked after the movement keys, not instead of them, so a key bound to both does
  // both.
  if (keys.toggle_wrap.matches(key)) r.wrap = !r.wrap;
  if (keys.toggle_raw.matches(key)) {
    r.raw = !r.raw;
    r.detail_scroll = 0;
  }
  // Turning follow on jumps to the last request. Turning it off, or on with no requests, puts the
  // selection on the page's last row.
  if (keys.toggle_follow.matches(key)) {
    r.follow = !r.follow;
    if (r.follow && n > 0) {
      r.selected = n - 1;
    } else {
      r.scroll = minus_floor0(r.selected, minus_floor0(rows, 1));
    }
  }

  // Checked before Enter, approve and deny, so a key bound to one of those as well only copies.
  if (keys.explorer_url.matches(key)) {
    copy_explorer_link(*this);
    return;
  }
  if (key.code == KeyCode::Enter && n > 0) {
    r.overlay = RequestsOverlay::Detail;
    return;
  }
  // Approve and deny apply only to a pending request. The id is copied because both calls end by
  // reloading, which replaces r.requests.
  if (r.selected < n && r.requests[r.selected].status == vorn_db::RequestStatus::Pending) {
    const std::string id = r.requests[r.selected].id;
    if (keys.approve.matches(key)) {
      approve_request(id);
      return;
    }
    if (keys.deny.matches(key)) {
      deny_request(id);
      return;
    }
  }
  if (keys.delete_request.matches(key) && n > 0) r.overlay = RequestsOverlay::DeleteConfirm;
}

void App::handle_requests_detail_key(const KeyEvent& key) {
  if (!vorn_config::KeyCombo::from_event(key)) return;
  auto& r = requests_state;
  const auto& keys = config.keybindings;
  if (is_char(key, U'q') || key.code == KeyCode::Escape) {
    r.overlay = RequestsOverlay::NoOverlay;
    r.detail_scroll = 0;
    return;
  }
  // Here the page keys step one line, like k and j; the increment stops at SIZE_MAX.
  if (is_char(key, U'k') || key.code == KeyCode::Up || key.code == KeyCode::PageUp) {
    r.detail_scroll = minus_floor0(r.detail_scroll, 1);
  } else if (is_char(key, U'j') || key.code == KeyCode::Down || key.code == KeyCode::PageDown) {
    if (r.detail_scroll != SIZE_MAX) ++r.detail_scroll;
  } else if (is_char(key, U'g') || key.code == KeyCode::Home) {
    r.detail_scroll = 0;
  } else if (is_char(key, U'G') || key.code == KeyCode::End) {
    r.detail_scroll = 100;
  }
  if (keys.toggle_wrap.matches(key)) r.wrap = !r.wrap;
  if (keys.toggle_raw.matches(key)) {
    r.raw = !r.raw;
    r.detail_scroll = 0;
  }
  if (keys.explorer_url.matches(key)) {
    copy_explorer_link(*this);
    return;
  }
  const std::size_t n = r.requests.size();
  if (r.selected < n && r.requests[r.selected].status == vorn_db::RequestStatus::Pending) {
    const std::string id = r.requests[r.selected].id;
    if (keys.approve.matches(key)) {
      approve_request(id);
      // The detail view closes after a decision, because the reload has replaced the list it
      // showed.
      requests_state.overlay = RequestsOverlay::NoOverlay;
      return;
    }
    if (keys.deny.matches(key)) {
      deny_request(id);
      requests_state.overlay = RequestsOverlay::NoOverlay;
      return;
    }
  }
  if (keys.delete_request.matches(key)) r.overlay = RequestsOverlay::DeleteConfirm;
}

void App::handle_delete_confirm_key(const KeyEvent& key) {
  auto& r = requests_state;
  if (key.code == KeyCode::Escape || is_char(key, U'n') || is_char(key, U'N') || is_char(key, U'q') ||
      is_char(key, U'Q')) {
    r.overlay = RequestsOverlay::NoOverlay;
    return;
  }
  // Any key that is neither yes nor no is ignored, and the prompt stays open.
  if (!(key.code == KeyCode::Enter || is_char(key, U'y') || is_char(key, U'Y'))) return;
  // A selection past the end of the list, as after a reload emptied it, closes the prompt without
  // deleting.
  if (r.selected >= r.requests.size()) {
    r.overlay = RequestsOverlay::NoOverlay;
    return;
  }
  const auto target = r.requests[r.selected];
  auto reply = daemon(zere_zover::DaemonAction{zere_zover::DaemonAction::DeleteRequest{target.id}});
  if (!reply) {
    log_error("Failed to delete request: " + reply.error().to_string());
  } else {
    log("Deleted request: " + target.id + " (action: " + target.action +
        ", status: " + std::string(vorn_db::name_text(target.status)) + ")");
  }
  refresh_requests();
  if (r.selected != 0 && r.selected >= r.requests.size()) --r.selected;
  r.overlay = RequestsOverlay::NoOverlay;
}

}  // namespace vorn::tui
