// The Requests tab: the stored agent requests, approval, denial, detail and deletion.
#include <string_view>
#include <unordered_set>

#include "config/text.hpp"
#include "tui/app.hpp"
#include "tui/text.hpp"

namespace vorn::tui {
namespace {

using vorn_config::KeyCode;
using vorn_config::KeyEvent;
namespace action = zere_zover;

std::size_t minus_floor0(std::size_t a, std::size_t b) { return a > b ? a - b : 0; }

}  // namespace

void App::refresh_requests() {
  requests_state.reload.forget();
  request(zere_zover::DaemonAction{zere_zover::DaemonAction::ListRequests{}}, [](App& app, DaemonReply reply) {
    if (!reply) return app.apply_requests_load(std::unexpected(reply.error().to_string()));
    app.apply_requests_load(read_requests_reply(std::move(*reply)));
  });
}

void App::apply_requests_load(RequestsLoad load) {
  auto& r = requests_state;
  if (!load) {
    log_system_error(LogAction::Load, "Failed to load requests: " + load.error());
  } else {
    // Only following needs to know which requests are new (a long list makes this the costly part).
    std::unordered_set<std::string_view> known;
    std::vector<ListedRequest> previous;
    if (r.follow) {
      previous = std::move(r.requests);
      known.reserve(previous.size());
      for (const auto& q : previous) known.insert(q.id);
    }
    const bool first_list = r.follow && previous.empty();
    r.requests = std::move(*load);
    r.recount_pending();
    // Following: a pending request that just arrived is the one shown (the
    // list is newest first, so the first such row is the newest).
    if (r.follow) {
      for (const auto& q : r.requests) {
        if (q.status == vorn_db::RequestStatus::Pending && (first_list || !known.contains(q.id))) {
          r.selected_id = q.id;
          break;
        }
      }
    }
  }
  if (r.requests.empty()) {
    r.selected = 0;
    r.scroll = 0;
    r.selected_id.reset();
    return;
  }
  std::optional<std::size_t> row;
  if (r.selected_id) {
    for (std::size_t i = 0; i < r.requests.size(); ++i) {
      if (r.requests[i].id == *r.selected_id) {
        row = i;
        break;
      }
    }
  }
  // A selected request that left the list hands the selection to the row that
  // took its place; while following, to the newest.
  select_request_row(row ? *row : r.follow || !r.selected_id ? 0 : r.selected);
}

void App::select_request_row(std::size_t index) {
  auto& r = requests_state;
  if (r.requests.empty()) {
    r.selected = 0;
    r.scroll = 0;
    r.selected_id.reset();
    return;
  }
  r.selected = std::min(index, r.requests.size() - 1);
  r.selected_id = r.requests[r.selected].id;
  if (r.scroll > r.selected) r.scroll = r.selected;
  if (r.page_rows > 0 && r.selected >= r.scroll + r.page_rows) r.scroll = r.selected + 1 - r.page_rows;
}

namespace {

void approve_answered(App& app, const std::string& id, DaemonReply reply) {
  if (!reply) {
    app.log_error("Failed to approve request: " + reply.error().to_string());
    app.say("Failed to approve request: " + reply.error().to_string(), Notice::Kind::Error);
  } else if (const auto* outcome = reply->find("outcome"); outcome != nullptr && outcome->is_object() &&
                                                           outcome->find("success") != nullptr &&
                                                           outcome->find("success")->is_bool() &&
                                                           !outcome->find("success")->as_bool()) {
    // Approved is not done: an execution that failed is said as a failure.
    const auto* error = outcome->find("error");
    const std::string why = error != nullptr && error->is_string() ? error->as_string() : "unknown error";
    app.log_error("Request approved but it failed: " + why);
    app.say("Request approved but it failed: " + why, Notice::Kind::Error);
  } else {
    app.log_request(LogAction::Approve, id, "Request APPROVED");
    app.say("Request approved", Notice::Kind::Info);
  }
  app.refresh_requests();
}

void deny_answered(App& app, const std::string& id, DaemonReply reply) {
  if (!reply) {
    app.log_error("Failed to deny request: " + reply.error().to_string());
    app.say("Failed to deny request: " + reply.error().to_string(), Notice::Kind::Error);
  } else {
    app.log_request(LogAction::Deny, id, "Request DENIED");
    app.say("Request denied", Notice::Kind::Info);
  }
  app.refresh_requests();
}

}  // namespace

void App::approve_request(const std::string& id) {
  if (!requests_state.deciding.emplace(id, RequestsState::Decision::Approving).second) return;
  requests_state.recount_pending();
  request(zere_zover::DaemonAction{zere_zover::DaemonAction::ApproveRequest{id}}, [id](App& app, DaemonReply reply) {
    app.requests_state.deciding.erase(id);
    app.requests_state.recount_pending();
    approve_answered(app, id, std::move(reply));
  });
}

void App::deny_request(const std::string& id) {
  if (!requests_state.deciding.emplace(id, RequestsState::Decision::Denying).second) return;
  requests_state.recount_pending();
  request(zere_zover::DaemonAction{zere_zover::DaemonAction::DenyRequest{id}}, [id](App& app, DaemonReply reply) {
    app.requests_state.deciding.erase(id);
    app.requests_state.recount_pending();
    deny_answered(app, id, std::move(reply));
  });
}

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
  if (r.selected >= r.requests.size()) return false;
  const auto& sig = r.requests[r.selected].tx_signature;
  if (!sig) return false;
  const std::string link = app.config.wallet.solana.explorer_tx_url(*sig);
  // Only a link that reached the clipboard is reported as copied.
  if (app.copy_to_clipboard(link)) app.log("Explorer URL copied: " + link);
  return true;
}

// The request whose details the last frame showed, when it is still listed.
const ListedRequest* shown_request(const App& app) {
  const auto& r = app.requests_state;
  if (!r.shown_id) return nullptr;
  for (const auto& q : r.requests) {
    if (q.id == *r.shown_id) return &q;
  }
  return nullptr;
}

// Approves or denies the request on screen, never another one: a key that
// arrives after the list changed still means what the human saw.
void decide_shown(App& app, bool approve) {
  const auto* shown = shown_request(app);
  if (shown == nullptr) {
    app.say(std::string("Nothing ") + (approve ? "approved" : "denied") + ": no request is on screen",
            Notice::Kind::Warning);
    return;
  }
  if (const auto on_way = app.requests_state.deciding.find(shown->id); on_way != app.requests_state.deciding.end()) {
    app.say(std::string("Request already being ") +
                (on_way->second == RequestsState::Decision::Approving ? "approved" : "denied") + ": wait for its outcome",
            Notice::Kind::Warning);
    return;
  }
  if (shown->status != vorn_db::RequestStatus::Pending) {
    app.say("Request already " + vorn_config::to_lower(vorn_db::name_text(shown->status)) + ": nothing to decide",
            Notice::Kind::Warning);
    return;
  }
  const std::string id = shown->id;
  if (approve) {
    app.approve_request(id);
  } else {
    app.deny_request(id);
  }
}

}  // namespace

void App::handle_requests_list_key(const KeyEvent& key) {
  if (!vorn_config::KeyCombo::from_event(key)) return;
  auto& r = requests_state;
  const auto& keys = config.keybindings;
  const std::size_t n = r.requests.size();
  // Rows run newest first; following keeps the top (newest) rows in view, so
  // moving the selection by hand stops following.
  if (is_char(key, U'k') || key.code == KeyCode::Up) {
    if (r.selected > 0) r.detail_scroll = 0;
    r.follow = false;
    select_request_row(minus_floor0(r.selected, 1));
  } else if (is_char(key, U'j') || key.code == KeyCode::Down) {
    if (n > 0 && r.selected < n - 1) r.detail_scroll = 0;
    r.follow = false;
    select_request_row(r.selected + 1);
  } else if (is_char(key, U'g') || key.code == KeyCode::Home) {
    r.scroll = 0;
    r.detail_scroll = 0;
    r.follow = false;
    select_request_row(0);
  } else if (is_char(key, U'G') || key.code == KeyCode::End) {
    if (n > 0) {
      r.detail_scroll = 0;
      r.follow = false;
      select_request_row(n - 1);
    }
  } else if (key.code == KeyCode::PageUp) {
    r.detail_scroll = minus_floor0(r.detail_scroll, 10);
  } else if (key.code == KeyCode::PageDown) {
    r.detail_scroll = r.detail_scroll + 10 < r.detail_scroll ? SIZE_MAX : r.detail_scroll + 10;
  }
  if (keys.toggle_wrap.matches(key)) r.wrap = !r.wrap;
  if (keys.toggle_raw.matches(key)) {
    r.raw = !r.raw;
    r.detail_scroll = 0;
  }
  if (keys.toggle_follow.matches(key)) {
    r.follow = !r.follow;
    if (r.follow) {
      r.scroll = 0;
      select_request_row(0);
    }
  }

  if (keys.explorer_url.matches(key)) {
    copy_explorer_link(*this);
    return;
  }
  if (key.code == KeyCode::Enter && n > 0) {
    r.overlay = RequestsOverlay::Detail;
    return;
  }
  if (keys.approve.matches(key)) {
    decide_shown(*this, true);
    return;
  }
  if (keys.deny.matches(key)) {
    decide_shown(*this, false);
    return;
  }
  if (keys.delete_request.matches(key) && n > 0) {
    if (shown_request(*this) == nullptr) {
      say("Nothing deleted: no request is on screen", Notice::Kind::Warning);
      return;
    }
    r.overlay = RequestsOverlay::DeleteConfirm;
  }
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
  if (keys.approve.matches(key) || keys.deny.matches(key)) {
    decide_shown(*this, keys.approve.matches(key));
    requests_state.overlay = RequestsOverlay::NoOverlay;
    return;
  }
  if (keys.delete_request.matches(key)) {
    if (shown_request(*this) == nullptr) {
      say("Nothing deleted: no request is on screen", Notice::Kind::Warning);
      return;
    }
    r.overlay = RequestsOverlay::DeleteConfirm;
  }
}

void App::handle_delete_confirm_key(const KeyEvent& key) {
  auto& r = requests_state;
  if (key.code == KeyCode::Escape || is_char(key, U'n') || is_char(key, U'N') || is_char(key, U'q') ||
      is_char(key, U'Q')) {
    r.overlay = RequestsOverlay::NoOverlay;
    return;
  }
  if (!(key.code == KeyCode::Enter || is_char(key, U'y') || is_char(key, U'Y'))) return;
  // The question named the request the frame showed; that one goes.
  const auto* shown = shown_request(*this);
  if (shown == nullptr) {
    say("Nothing deleted: the request asked about is gone", Notice::Kind::Warning);
    r.overlay = RequestsOverlay::NoOverlay;
    return;
  }
  const vorn_db::StoredRequest target = *shown;
  r.overlay = RequestsOverlay::NoOverlay;
  request(zere_zover::DaemonAction{zere_zover::DaemonAction::DeleteRequest{target.id}},
          [target](App& app, DaemonReply reply) {
            if (!reply) {
              app.log_error("Failed to delete request: " + reply.error().to_string());
            } else {
              app.log("Deleted request: " + target.id + " (action: " + target.action +
                      ", status: " + std::string(vorn_db::name_text(target.status)) + ")");
            }
            app.refresh_requests();
          });
}

}  // namespace vorn::tui
