// The Requests tab: the stored agent requests, approval, denial, detail and deletion.
#include "tui/requests/requests_tab.hpp"

#include <string>
#include <string_view>
#include <utility>

#include "config/text.hpp"
#include "proto/daemon_records_read.hpp"
#include "tui/question.hpp"
#include "tui/requests/request_display.hpp"
#include "tui/text.hpp"
#include "core/landing.hpp"

namespace vorn::tui {
namespace {

using vorn_config::KeyCode;
using vorn_config::KeyEvent;
namespace action = zere_zover;

std::size_t minus_floor0(std::size_t a, std::size_t b) { return a > b ? a - b : 0; }

// What a key says that came too soon for a request FOLLOW put in the place of
// the one shown before: the human meant that one.
std::string newer_took_place_text(std::string_view verb) {
  return "Nothing " + std::string(verb) + ": a newer request took its place, read it first";
}

void log_request_error(TabShell& shell, std::string_view message) {
  shell.log_entry(LogEntry::create(LogLevel::Error, LogCategory::System, LogAction::Error, message));
}

// "request reqA went": what a view says when the request it stood on left the list.
std::string went_text(std::string_view id) { return "request " + ui::cut_free_text(id, ui::kNameColumns) + " went"; }

void log_decision(TabShell& shell, LogAction action, std::string_view request_id, std::string_view message) {
  shell.log_entry(LogEntry::create(LogLevel::Info, LogCategory::Request, action, message).with_request(request_id));
}

}  // namespace

void RequestsTab::refresh(const Uses& uses) {
  reload.forget();
  uses.request(zere_zover::DaemonAction{zere_zover::DaemonAction::ListRequests{}},
               [](RequestsTab& tab, const Uses& now, DaemonReply reply) {
                 if (!reply) return tab.apply_load(std::unexpected(reply.error().to_string()), now);
                 tab.apply_load(read_requests_reply(std::move(*reply)), now);
               });
}

void RequestsTab::start_reload(const Uses& uses) {
  if (reload.running) return;
  reload.running = true;
  const auto generation = ++reload.generation;
  uses.request(zere_zover::DaemonAction{zere_zover::DaemonAction::ListRequests{}},
               [generation](RequestsTab& tab, const Uses& now, DaemonReply reply) {
                 if (tab.reload.generation != generation) return;
                 std::expected<vorn_json::Value, std::string> listed = std::unexpected(std::string());
                 if (reply) {
                   listed = std::move(*reply);
                 } else {
                   listed = std::unexpected(reply.error().to_string());
                 }
                 // Held by a shared pointer: the job must be copyable, the list is moved out once.
                 auto held = std::make_shared<std::expected<vorn_json::Value, std::string>>(std::move(listed));
                 now.work<RequestsLoad>([held] { return read_requests_reply(std::move(*held)); },
                                        [generation](RequestsTab& later, const Uses& then, RequestsLoad load) {
                                          if (later.reload.generation != generation) return;
                                          later.reload.running = false;
                                          later.apply_load(std::move(load), then);
                                        });
               });
}

void RequestsTab::apply_load(RequestsLoad load, const Uses& uses) { take_list(std::move(load), uses); }

void RequestsTab::take_list(RequestsLoad load, const Uses& uses) {
  if (!load) {
    uses.shell.log_system_error(LogAction::Load, "Failed to load requests: " + load.error());
  } else {
    requests = std::move(*load);
    recount_pending(uses.shell);
    drop_gone(uses);
  }
  follow_newest();
  place_selection();
}

void RequestsTab::drop_gone(const Uses& uses) {
  // What this tab deleted itself went as the human asked: nothing to say.
  std::optional<std::string> deleted_here;
  if (deleting && listed(deleting) == nullptr) deleted_here = std::exchange(deleting, std::nullopt);
  if (delete_target && listed(delete_target) == nullptr) {
    const std::string asked = *std::exchange(delete_target, std::nullopt);
    overlay = RequestsOverlay::NoOverlay;
    if (asked != deleted_here) {
      went = asked;
      uses.shell.say("Nothing deleted: " + went_text(asked), Notice::Kind::Warning);
    }
  }
  if (selected_id && listed(selected_id) == nullptr) {
    const std::string gone = *std::exchange(selected_id, std::nullopt);
    if (overlay == RequestsOverlay::Detail) {
      overlay = RequestsOverlay::NoOverlay;
      detail_scroll = 0;
    }
    took_place.reset();
    // Said, and nothing followed in its place, where the human had it on
    // screen; one the tab was not showing just leaves.
    if (gone != deleted_here && went != gone && shown_id == gone) {
      went = gone;
      uses.shell.say("Request " + ui::cut_free_text(gone, ui::kNameColumns) + " went: nothing is selected in its place",
                     Notice::Kind::Warning);
    }
  }
}

const ListedRequest* RequestsTab::listed(const std::optional<std::string>& id) const {
  if (!id) return nullptr;
  for (const auto& q : requests) {
    if (q.id == *id) return &q;
  }
  return nullptr;
}

void RequestsTab::follow_newest() {
  if (!follow || went || overlay != RequestsOverlay::NoOverlay) return;
  // A waiting request on screen keeps its place; one the tab has not shown yet
  // (the tab was not drawn), or whose decision is on its way, is no card the
  // human may be deciding.
  if (const auto* current = listed(selected_id); current != nullptr &&
                                                 current->status == vorn_db::RequestStatus::Pending &&
                                                 !deciding.contains(current->id) && shown_id == current->id) {
    return;
  }
  // The list is newest first: the first waiting row is the newest.
  for (const auto& q : requests) {
    if (q.status != vorn_db::RequestStatus::Pending || deciding.contains(q.id)) continue;
    if (shown_id && *shown_id != q.id) took_place = q.id;
    selected_id = q.id;
    return;
  }
}

void RequestsTab::place_selection() {
  if (requests.empty()) {
    selected = 0;
    scroll = 0;
    selected_id.reset();
    return;
  }
  if (selected_id) {
    for (std::size_t i = 0; i < requests.size(); ++i) {
      if (requests[i].id == *selected_id) return select_row(i);
    }
    selected_id.reset();
  }
  // Nothing selected: following shows the newest; else no row is taken for
  // the human until they choose one (the arrow keys start from the cursor).
  if (follow && !went) return select_row(0);
  selected = std::min(selected, requests.size() - 1);
}

void RequestsTab::close_overlay() {
  overlay = RequestsOverlay::NoOverlay;
  delete_target.reset();
  detail_scroll = 0;
  // What arrived under it is followed now, on the same terms.
  follow_newest();
  place_selection();
}

void RequestsTab::choose_row(std::size_t index) {
  follow = false;
  took_place.reset();
  select_row(index);
}

void RequestsTab::select_row(std::size_t index) {
  auto& r = *this;
  if (r.requests.empty()) {
    r.selected = 0;
    r.scroll = 0;
    r.selected_id.reset();
    return;
  }
  r.selected = std::min(index, r.requests.size() - 1);
  r.selected_id = r.requests[r.selected].id;
  r.went.reset();
  if (r.scroll > r.selected) r.scroll = r.selected;
  if (r.page_rows > 0 && r.selected >= r.scroll + r.page_rows) r.scroll = r.selected + 1 - r.page_rows;
}

namespace {

// A decision whose answer was lost may stand: the list, read again (once the
// daemon is back, or now when it only answered late), says what became of it.
bool decision_unknown(RequestsTab& tab, const RequestsTab::Uses& uses, const std::string& id, const DaemonReply& reply,
                      std::string_view decision) {
  if (reply || !reply_lost(reply.error())) return false;
  const std::string said = vorn_core::decision_not_known_text(
      decision, id, reply.error().how_lost());
  log_request_error(uses.shell, said);
  uses.shell.say(said, Notice::Kind::Warning);
  tab.refresh(uses);
  return true;
}

void approve_answered(RequestsTab& tab, const RequestsTab::Uses& uses, const std::string& id, DaemonReply reply) {
  if (decision_unknown(tab, uses, id, reply, "Approval")) return;
  // An answer without a readable outcome is neither success nor failure: it is said as unread.
  auto approval = read_reply(reply, zere_zover::read_approval_response);
  if (!approval) {
    log_request_error(uses.shell, "Failed to approve request: " + approval.error());
    uses.shell.say("Failed to approve request: " + approval.error(), Notice::Kind::Error);
  } else if (vorn_core::may_have_landed(approval->outcome)) {
    const std::string said = "Request approved: " + vorn_core::may_have_landed_text(*approval->outcome.signature);
    log_request_error(uses.shell, said);
    uses.shell.say(said, Notice::Kind::Warning);
  } else if (!approval->outcome.success) {
    // Approved is not done: an execution that failed is said as a failure.
    const std::string why = approval->outcome.error.value_or("unknown error");
    log_request_error(uses.shell, "Request approved but it failed: " + why);
    uses.shell.say("Request approved but it failed: " + why, Notice::Kind::Error);
  } else if (approval->outcome.error) {
    // A success with a text: what a swap cost beyond its quote.
    log_decision(uses.shell, LogAction::Approve, id, "Request APPROVED: " + *approval->outcome.error);
    uses.shell.say("Request approved: " + *approval->outcome.error, Notice::Kind::Info);
  } else {
    log_decision(uses.shell, LogAction::Approve, id, "Request APPROVED");
    uses.shell.say("Request approved", Notice::Kind::Info);
  }
  tab.refresh(uses);
}

void deny_answered(RequestsTab& tab, const RequestsTab::Uses& uses, const std::string& id, DaemonReply reply) {
  if (decision_unknown(tab, uses, id, reply, "Denial")) return;
  if (!reply) {
    log_request_error(uses.shell, "Failed to deny request: " + reply.error().to_string());
    uses.shell.say("Failed to deny request: " + reply.error().to_string(), Notice::Kind::Error);
  } else {
    log_decision(uses.shell, LogAction::Deny, id, "Request DENIED");
    uses.shell.say("Request denied", Notice::Kind::Info);
  }
  tab.refresh(uses);
}

}  // namespace

void RequestsTab::approve(const std::string& id, const Uses& uses) { send_decision(id, Decision::Approving, uses); }

void RequestsTab::deny(const std::string& id, const Uses& uses) { send_decision(id, Decision::Denying, uses); }

void RequestsTab::send_decision(const std::string& id, Decision decision, const Uses& uses) {
  if (!deciding.emplace(id, OnWay{decision, false}).second) return;
  recount_pending(uses.shell);
  const bool approving = decision == Decision::Approving;
  zere_zover::DaemonAction action;
  if (approving) {
    action.kind = zere_zover::DaemonAction::ApproveRequest{id};
  } else {
    action.kind = zere_zover::DaemonAction::DenyRequest{id};
  }
  uses.request(
      std::move(action),
      [id, approving](RequestsTab& tab, const Uses& now, DaemonReply reply) {
        tab.deciding.erase(id);
        tab.recount_pending(now.shell);
        if (approving) {
          approve_answered(tab, now, id, std::move(reply));
        } else {
          deny_answered(tab, now, id, std::move(reply));
        }
      },
      Lane::InOrder,
      [id](RequestsTab& tab, const Uses&) {
        if (auto on_way = tab.deciding.find(id); on_way != tab.deciding.end()) on_way->second.sent = true;
      });
}

void RequestsTab::on_key(const KeyEvent& key, const Uses& uses) {
  refusal.clear();
  switch (overlay) {
    case RequestsOverlay::DeleteConfirm: on_delete_confirm_key(key, uses); return;
    case RequestsOverlay::Detail: on_detail_key(key, uses); return;
    case RequestsOverlay::NoOverlay: {
      // The human's key ends the pause a request that went left: following goes on after it.
      const bool paused = went.has_value();
      on_list_key(key, uses);
      if (paused && went) {
        went.reset();
        follow_newest();
        place_selection();
      }
      return;
    }
  }
}

bool RequestsTab::copy_explorer_link(const Uses& uses) const {
  const auto* chosen = selection();
  if (chosen == nullptr) return false;
  const auto& sig = chosen->tx_signature;
  if (!sig) return false;
  const std::string link = uses.shell.config().wallet.solana.explorer_tx_url(*sig);
  // Only a link that reached the clipboard is reported as copied.
  if (uses.shell.copy(link)) uses.shell.log("Explorer URL copied: " + link);
  return true;
}

const ListedRequest* RequestsTab::shown_request() const { return listed(shown_id); }

void RequestsTab::refuse(std::string said, const Uses& uses) {
  refusal = said;
  uses.shell.say(std::move(said), Notice::Kind::Warning);
}

bool RequestsTab::read_long_enough(const ListedRequest& shown, std::string_view verb, const Uses& uses) {
  if (reading.readable(shown.id, clock())) return true;
  // The key was meant for what was on screen before, or came before the
  // request could be read, or its facts are not all in view. What was done
  // comes first: a narrow status bar cuts the end, beside the pending count.
  refuse(!facts_off.empty()        ? "Nothing " + std::string(verb) + ": " + facts_off
         : took_place == shown.id ? newer_took_place_text(verb)
                                  : shown_too_briefly_text(verb, "request"),
         uses);
  return false;
}

// A key that arrives after the list changed still means what the human saw.
void RequestsTab::decide_shown(bool approve_it, const Uses& uses) {
  const auto* shown = shown_request();
  if (shown == nullptr) {
    refuse(std::string("Nothing ") + (approve_it ? "approved" : "denied") + ": " +
               (went ? went_text(*went) : std::string("no request is on screen")),
           uses);
    return;
  }
  if (const auto on_way = deciding.find(shown->id); on_way != deciding.end()) {
    refuse(std::string("Request already being ") +
               (on_way->second.decision == Decision::Approving ? "approved" : "denied") + ": wait for its outcome",
           uses);
    return;
  }
  if (shown->status != vorn_db::RequestStatus::Pending) {
    refuse("Request already " + vorn_config::to_lower(vorn_db::name_text(shown->status)) + ": nothing to decide", uses);
    return;
  }
  if (!read_long_enough(*shown, approve_it ? "approved" : "denied", uses)) return;
  const std::string id = shown->id;
  if (approve_it) {
    approve(id, uses);
  } else {
    deny(id, uses);
  }
}

void RequestsTab::on_list_key(const KeyEvent& key, const Uses& uses) {
  if (!vorn_config::KeyCombo::from_event(key)) return;
  auto& r = *this;
  const auto& keys = uses.shell.keys();
  const std::size_t n = r.requests.size();
  // With nothing selected, an arrow key chooses the row under the cursor.
  const std::size_t step = r.selected_id ? 1 : 0;
  // Rows run newest first; following keeps the top (newest) rows in view, so
  // moving the selection by hand stops following.
  if (is_char(key, U'k') || key.code == KeyCode::Up) {
    if (r.selected > 0) r.detail_scroll = 0;
    choose_row(minus_floor0(r.selected, step));
  } else if (is_char(key, U'j') || key.code == KeyCode::Down) {
    if (n > 0 && r.selected < n - 1) r.detail_scroll = 0;
    choose_row(r.selected + step);
  } else if (is_char(key, U'g') || key.code == KeyCode::Home) {
    r.scroll = 0;
    r.detail_scroll = 0;
    choose_row(0);
  } else if (is_char(key, U'G') || key.code == KeyCode::End) {
    if (n > 0) {
      r.detail_scroll = 0;
      choose_row(n - 1);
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
      r.took_place.reset();
      select_row(0);
    }
  }

  if (keys.explorer_url.matches(key)) {
    copy_explorer_link(uses);
    return;
  }
  if (key.code == KeyCode::Enter && r.selection() != nullptr) {
    r.overlay = RequestsOverlay::Detail;
    return;
  }
  if (keys.approve.matches(key)) {
    decide_shown(true, uses);
    return;
  }
  if (keys.deny.matches(key)) {
    decide_shown(false, uses);
    return;
  }
  if (keys.delete_request.matches(key) && n > 0) open_delete_question(uses);
}

void RequestsTab::on_detail_key(const KeyEvent& key, const Uses& uses) {
  if (!vorn_config::KeyCombo::from_event(key)) return;
  auto& r = *this;
  const auto& keys = uses.shell.keys();
  if (is_char(key, U'q') || key.code == KeyCode::Escape) {
    close_overlay();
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
    copy_explorer_link(uses);
    return;
  }
  if (keys.approve.matches(key) || keys.deny.matches(key)) {
    decide_shown(keys.approve.matches(key), uses);
    close_overlay();
    return;
  }
  if (keys.delete_request.matches(key)) open_delete_question(uses);
}

void RequestsTab::open_delete_question(const Uses& uses) {
  const auto* shown = shown_request();
  if (shown == nullptr) {
    refuse("Nothing deleted: no request is on screen", uses);
    return;
  }
  // Deleting a waiting request denies it: the same reading time as a decision.
  if (shown->status == vorn_db::RequestStatus::Pending && !read_long_enough(*shown, "deleted", uses)) return;
  delete_target = shown->id;
  overlay = RequestsOverlay::DeleteConfirm;
  delete_question.opened();
}

const ListedRequest* RequestsTab::delete_question_request() const { return listed(delete_target); }

void RequestsTab::on_delete_confirm_key(const KeyEvent& key, const Uses& uses) {
  if (key.code == KeyCode::Escape || is_char(key, U'n') || is_char(key, U'N') || is_char(key, U'q') ||
      is_char(key, U'Q')) {
    close_overlay();
    return;
  }
  if (!(key.code == KeyCode::Enter || is_char(key, U'y') || is_char(key, U'Y'))) return;
  // The question stays open: a key that came too soon deletes nothing.
  if (!answer_once_read(delete_question, clock(), "deleted")) {
    return;
  }
  // The question named the request it was opened for; that one goes, whatever
  // arrived or was selected under it since.
  const auto* asked = delete_question_request();
  if (asked == nullptr) {
    close_overlay();
    uses.shell.say("Nothing deleted: the request asked about is gone", Notice::Kind::Warning);
    return;
  }
  const vorn_db::StoredRequest target = *asked;
  deleting = target.id;
  close_overlay();
  uses.request(zere_zover::DaemonAction{zere_zover::DaemonAction::DeleteRequest{target.id}},
               [target](RequestsTab& tab, const Uses& now, DaemonReply reply) {
                 if (!reply) {
                   if (tab.deleting == target.id) tab.deleting.reset();
                   log_request_error(now.shell, "Failed to delete request: " + reply.error().to_string());
                 } else {
                   now.shell.log("Deleted request: " + target.id + " (action: " + target.action +
                                 ", status: " + std::string(vorn_db::name_text(target.status)) + ")");
                 }
                 tab.refresh(now);
               });
}

TabHelp RequestsTab::help(const vorn_config::Keybindings& k) const {
  return {"Requests",
          {{help_key(k.approve), "Approve request"},
           {help_key(k.deny), "Deny request"},
           {help_key(k.delete_request), "Delete request"},
           {"[Enter] ", "View details"},
           {help_key(k.explorer_url), "Copy explorer URL"},
           {help_key(k.toggle_follow), "Toggle follow / auto-scroll"},
           {help_key(k.toggle_raw), "Toggle raw JSON view"},
           {help_key(k.toggle_wrap), "Toggle line wrap"}}};
}

std::string RequestsTab::hints(const vorn_config::Keybindings& k, std::string_view) const {
  switch (overlay) {
    case RequestsOverlay::NoOverlay:
      return " [Enter]Details " + key_label(k.approve) + "Approve " + key_label(k.deny) + "Deny " +
             key_label(k.delete_request) + "Delete";
    case RequestsOverlay::Detail:
      return " " + key_label(k.approve) + "Approve " + key_label(k.deny) + "Deny [e]Explorer [Esc]Back";
    case RequestsOverlay::DeleteConfirm: return " " + key_label(k.approve) + "Confirm [Esc]Cancel";
  }
  return {};
}

}  // namespace vorn::tui
