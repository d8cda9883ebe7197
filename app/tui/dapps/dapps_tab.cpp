// The DApps tab: pairing with a DApp through the daemon's WalletConnect side,
// deciding on its session proposal, and the settled sessions. Commands go to
// the daemon through the port; what the DApp does comes back as
// wc_session_event events (dapps_events.cpp).
#include "tui/dapps/dapps_tab.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include "config/text.hpp"
#include "tui/dapps/dapps.hpp"
#include "tui/question.hpp"
#include "tui/reply_records.hpp"
#include "tui/text.hpp"

namespace vorn::tui {
namespace {

using vorn_config::KeyCode;
using vorn_config::KeyEvent;
using Action = zere_zover::DaemonAction;

// Seconds a pairing may stay Connecting or Waiting, and an approval may wait for its session to
// settle, before expire_pairings gives up on it.
constexpr std::uint64_t kConnectLimit = 120;
// A failed pairing is erased once its age, counted from created_at and not from when it failed,
// reaches 301 seconds.
constexpr std::uint64_t kFailedLimit = 301;
constexpr std::string_view kExpired = "Login code expired - please refresh the DApp page and copy a new connection code";
constexpr std::string_view kProposalExpired = "Proposal expired: the DApp no longer waits for an answer";

// An expiry of 0 never expires; at exactly the expiry second the proposal already counts as
// expired.
bool proposal_expired(const PendingWcProposal& p, std::uint64_t now) { return p.expiry != 0 && now >= p.expiry; }

// Down arrow or 'j' moves down; Up arrow or 'k' moves up.
bool is_down(const KeyEvent& key) { return key.code == KeyCode::Down || is_char(key, U'j'); }
bool is_up(const KeyEvent& key) { return key.code == KeyCode::Up || is_char(key, U'k'); }


// Clamps at 0 when created_at lies ahead of now, for example after the clock was set back, instead
// of wrapping the unsigned subtraction.
std::uint64_t age(std::uint64_t created_at, std::uint64_t now) { return now > created_at ? now - created_at : 0; }

}  // namespace

// Takes up to 8 bytes, then steps back while the byte at the cut is a UTF-8 continuation byte
// (10xxxxxx); e.g. seven ASCII bytes followed by a two-byte character give those seven bytes only,
// and a topic shorter than 8 bytes is returned whole.
std::string short_topic(std::string_view topic) {
  std::size_t end = std::min<std::size_t>(topic.size(), 8);
  while (end > 0 && end < topic.size() && (static_cast<unsigned char>(topic[end]) & 0xC0) == 0x80) --end;
  return std::string(topic.substr(0, end));
}

// Whole seconds since the epoch; a clock reading before 1970 gives none rather than a wrapped
// unsigned value.
std::optional<std::uint64_t> unix_now() {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  if (seconds < 0) return std::nullopt;
  return static_cast<std::uint64_t>(seconds);
}

// A missing now counts as 0, so every nonzero t reads as a future time. Future times under a day
// show whole hours only (30 minutes ahead gives "in 0h"); 108000 seconds ahead gives 1 day and
// 21600 s, so "in 1d 6h". Past times under an hour give "just now", 7200 s gives "2h ago", and
// 90000 s gives "1d 1h ago".
std::string format_unix_timestamp(std::uint64_t t, std::optional<std::uint64_t> now_opt) {
  if (t == 0) return "unknown";
  const std::uint64_t now = now_opt.value_or(0);
  if (t > now) {
    const std::uint64_t d = t - now;
    const std::uint64_t days = d / 86400;
    const std::uint64_t hours = (d % 86400) / 3600;
    if (d < 86400) return "in " + std::to_string(hours) + "h";
    return "in " + std::to_string(days) + "d " + std::to_string(hours) + "h";
  }
  const std::uint64_t d = now - t;
  const std::uint64_t days = d / 86400;
  const std::uint64_t hours = (d % 86400) / 3600;
  if (d >= 86400) return std::to_string(days) + "d " + std::to_string(hours) + "h ago";
  if (d < 3600) return "just now";
  return std::to_string(hours) + "h ago";
}

// E.g. 59 seconds gives "59s ago" and 125 gives "2m ago" (minutes rounded down); without a
// readable clock it always shows "0s ago".
std::string PairingInfo::age_display(std::uint64_t created_at, std::optional<std::uint64_t> now) {
  const std::uint64_t seconds = now ? age(created_at, *now) : 0;
  if (seconds < 60) return std::to_string(seconds) + "s ago";
  return std::to_string(seconds / 60) + "m ago";
}

// The list is one run of rows: pairings, then proposals, then sessions. With 2 pairings and 1
// proposal, selected 5 is session index 2; a row past the end gives none.
std::optional<WcSelection> DappsTab::selected_item() const {
  std::size_t i = selected;
  if (i < pairings.size()) return WcSelection{WcSelection::Kind::Pairing, i};
  i -= pairings.size();
  if (i < proposals.size()) return WcSelection{WcSelection::Kind::Proposal, i};
  i -= proposals.size();
  if (i < sessions.size()) return WcSelection{WcSelection::Kind::Session, i};
  return std::nullopt;
}

// Turns a position into a key that survives list changes: a proposal by its id, a pairing or
// session by its topic; an index past its list gives none.
std::optional<WcItemKey> DappsTab::key_of(const WcSelection& item) const {
  switch (item.kind) {
    case WcSelection::Kind::Pairing:
      if (item.index < pairings.size()) return WcItemKey{item.kind, pairings[item.index].topic, 0};
      return std::nullopt;
    case WcSelection::Kind::Proposal:
      if (item.index < proposals.size()) return WcItemKey{item.kind, {}, proposals[item.index].id};
      return std::nullopt;
    case WcSelection::Kind::Session:
      if (item.index < sessions.size()) return WcItemKey{item.kind, sessions[item.index].topic, 0};
      return std::nullopt;
  }
  return std::nullopt;
}

// Searches only the list of key.kind and returns its first match, so duplicate topics resolve to
// the earliest one.
std::optional<WcSelection> DappsTab::find(const WcItemKey& key) const {
  const auto at = [&key](const auto& list, auto same) -> std::optional<WcSelection> {
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (same(list[i])) return WcSelection{key.kind, i};
    }
    return std::nullopt;
  };
  switch (key.kind) {
    case WcSelection::Kind::Pairing:
      return at(pairings, [&key](const PairingInfo& p) { return p.topic == key.topic; });
    case WcSelection::Kind::Proposal:
      return at(proposals, [&key](const PendingWcProposal& p) { return p.id == key.proposal_id; });
    case WcSelection::Kind::Session:
      return at(sessions, [&key](const zere_zover::WcSessionData& x) { return x.topic == key.topic; });
  }
  return std::nullopt;
}

// The inverse of selected_item: adds the sizes of the lists shown before the item's own.
std::size_t DappsTab::row_of(const WcSelection& item) const {
  switch (item.kind) {
    case WcSelection::Kind::Pairing: return item.index;
    case WcSelection::Kind::Proposal: return pairings.size() + item.index;
    case WcSelection::Kind::Session: return pairings.size() + proposals.size() + item.index;
  }
  return 0;
}

// The opened key is looked up again on each call, so a row removed since it was opened gives null;
// the pointer holds only until that list changes.
const PairingInfo* DappsTab::opened_pairing() const {
  if (!opened || opened->kind != WcSelection::Kind::Pairing) return nullptr;
  const auto found = find(*opened);
  return found ? &pairings[found->index] : nullptr;
}

const PendingWcProposal* DappsTab::opened_proposal() const {
  if (!opened || opened->kind != WcSelection::Kind::Proposal) return nullptr;
  const auto found = find(*opened);
  return found ? &proposals[found->index] : nullptr;
}

const zere_zover::WcSessionData* DappsTab::opened_session() const {
  if (!opened || opened->kind != WcSelection::Kind::Session) return nullptr;
  const auto found = find(*opened);
  return found ? &sessions[found->index] : nullptr;
}

// Which proposal is on screen: in List only when the selected row is a proposal, in the detail and
// wallet chooser the opened one, and none in every other view.
std::optional<std::uint64_t> DappsTab::shown_proposal() const {
  switch (view) {
    case DappsView::List: {
      const auto item = selected_item();
      if (!item || item->kind != WcSelection::Kind::Proposal) return std::nullopt;
      return proposals[item->index].id;
    }
    case DappsView::ProposalDetail:
    case DappsView::WalletSelection: {
      const auto* proposal = opened_proposal();
      return proposal ? std::optional<std::uint64_t>(proposal->id) : std::nullopt;
    }
    case DappsView::Pair:
    case DappsView::PairingDetail:
    case DappsView::SessionDetail:
    case DappsView::DisconnectConfirm: return std::nullopt;
  }
  return std::nullopt;
}

// The wallet is included only in the chooser, so the same proposal compares equal in List and
// ProposalDetail but differs once a wallet is chosen or changed.
std::optional<ShownProposal> DappsTab::shown() const {
  const auto id = shown_proposal();
  if (!id) return std::nullopt;
  return ShownProposal{*id, view == DappsView::WalletSelection ? chosen_wallet : std::nullopt};
}

// Asks the `reading` tracker whether this item has been on screen long enough by clock(); if not,
// it sets status_message, refusal and a warning notice and returns false, and every caller then
// does nothing. A non-empty facts_off replaces the standard refusal text.
bool DappsTab::read_long_enough(const ShownProposal& item, std::string_view verb, const Uses& uses) {
  if (reading.readable(item, clock())) return true;
  // What was done comes first: a narrow bottom border cuts the end.
  status_message = !facts_off.empty() ? "Nothing " + std::string(verb) + ": " + facts_off
                                      : shown_too_briefly_text(verb, "proposal");
  refusal = *status_message;
  // Also on the status bar: the tab's own border is narrow beside the sidebar.
  uses.shell.say(refusal, Notice::Kind::Warning);
  return false;
}

// Drops the detail or chooser back to the list when the opened proposal, or the chosen wallet, no
// longer exists; opened_name, saved when the view opened, still names the proposal after it is
// gone.
void DappsTab::close_gone(const std::vector<vorn_wallet::Wallet>& wallets) {
  if (view != DappsView::ProposalDetail && view != DappsView::WalletSelection) return;
  if (opened_proposal() == nullptr) {
    view = DappsView::List;
    status_message = "Nothing approved: the proposal from " + opened_name + " went";
    return;
  }
  if (view != DappsView::WalletSelection || !chosen_wallet) return;
  if (std::none_of(wallets.begin(), wallets.end(), [this](const auto& w) { return w.id == *chosen_wallet; })) {
    view = DappsView::List;
    status_message = "Nothing approved: the wallet chosen for " + opened_name + " went";
  }
}

// Keeps selected within the rows that exist after the lists shrank; an empty list resets it to 0.
void DappsTab::clamp_selection() {
  const std::size_t n = total();
  if (n == 0) {
    selected = 0;
  } else if (selected >= n) {
    selected = n - 1;
  }
}

// Without a readable clock nothing changes and 0 is returned. The count includes pairings failed
// by age, an ended settle wait and the erased proposals and pairings.
std::size_t DappsTab::expire_pairings(std::optional<std::uint64_t> now) {
  if (!now) return 0;
  std::size_t changed = 0;
  for (auto& p : pairings) {
    const bool connecting = p.status == PairingStatus::Connecting || p.status == PairingStatus::Waiting;
    // E.g. a pairing created at 1000 that is still Waiting at 1121 has age 121 > 120 and fails; at
    // 1120 it does not yet.
    if (connecting && age(p.created_at, *now) > kConnectLimit) {
      p.status = PairingStatus::Failed;
      p.error = std::string(kExpired);
      ++changed;
    }
  }
  // A proposal past its expiry leaves the list: its DApp stopped waiting, so
  // its pairing failed.
  for (const auto& q : proposals) {
    // This pass runs before the erase below, so the pairing is failed and the message set while
    // the expired proposal is still listed; with several expiring at once, the message names the
    // last one.
    if (!proposal_expired(q, *now)) continue;
    for (auto& p : pairings) {
      if (p.topic == q.topic) {
        p.status = PairingStatus::Failed;
        p.error = std::string(kProposalExpired);
      }
    }
    status_message = "Proposal from " + q.name + " expired";
  }
  // An approval whose session never settled is said to have come to nothing.
  if (awaiting_settle && age(awaiting_settle->since, *now) > kConnectLimit) {
    status_message = awaiting_settle->name + " did not complete the connection";
    for (auto& p : pairings) {
      if (p.topic == awaiting_settle->pairing_topic && p.status == PairingStatus::Proposed) {
        p.status = PairingStatus::Failed;
        p.error = "The DApp did not complete the connection";
      }
    }
    awaiting_settle.reset();
    ++changed;
  }
  // Pairings failed in this same pass can go at once: one still Waiting at age 400 is failed above
  // and erased here, since 400 >= 301.
  keeping_selection([&] {
    changed += std::erase_if(proposals, [now](const PendingWcProposal& q) { return proposal_expired(q, *now); });
    changed += std::erase_if(pairings, [now](const PairingInfo& p) {
      return p.status == PairingStatus::Failed && age(p.created_at, *now) >= kFailedLimit;
    });
  });
  return changed;
}

// On failure, the text is stored in last_error (the daemon's own detail for a DaemonError, the
// full error text otherwise) before `then` runs, because the callbacks read last_error to say why.
// An empty `then` is allowed.
void DappsTab::send_command(const Uses& uses, Action action, Sent then) {
  uses.request(std::move(action), [then = std::move(then)](DappsTab& tab, const Uses& now, DaemonReply reply) {
    if (!reply) {
      const auto& e = reply.error();
      const std::string why = e.kind == ziza_dodezi::DaemonClientError::Kind::DaemonError ? e.detail : e.to_string();
      now.shell.log_warn("WC: " + why);
      tab.last_error = why;
    }
    if (then) then(tab, now, reply.has_value());
  });
}

void DappsTab::open_pairing() {
  view = DappsView::Pair;
  uri_input.reset();
}

// The refusal text is cleared before each key in the two proposal views, so a refusal shows only
// until the next key there.
void DappsTab::on_key(const KeyEvent& key, const Uses& uses) {
  switch (view) {
    case DappsView::List: on_list_key(key, uses); return;
    case DappsView::Pair: on_pair_key(key, uses); return;
    case DappsView::PairingDetail: on_pairing_detail_key(key, uses); return;
    case DappsView::ProposalDetail:
      refusal.clear();
      on_proposal_detail_key(key, uses);
      return;
    case DappsView::WalletSelection:
      refusal.clear();
      on_wallet_selection_key(key, uses);
      return;
    case DappsView::SessionDetail: on_session_detail_key(key, uses); return;
    case DappsView::DisconnectConfirm: on_disconnect_confirm_key(key, uses); return;
  }
}

// Removes the pairing from the tab only; no command goes to the daemon, and every pairing with
// this topic goes.
void DappsTab::remove_pairing(const std::string& topic, const Uses& uses) {
  uses.shell.log_info("WC [" + short_topic(topic) + "]: pairing removed");
  keeping_selection([&] { std::erase_if(pairings, [&topic](const PairingInfo& p) { return p.topic == topic; }); });
}

// The proposal is looked up again by id because its row may have gone. It is copied before the
// erase, which would invalidate a reference, and it is removed at once without waiting for the
// daemon's answer.
void DappsTab::reject_proposal(std::uint64_t id, const Uses& uses) {
  const auto found = find(WcItemKey{WcSelection::Kind::Proposal, {}, id});
  if (!found) {
    status_message = "Nothing rejected: that proposal is gone";
    return;
  }
  const PendingWcProposal proposal = proposals[found->index];
  send_command(uses, Action{Action::WcRejectProposal{proposal.id}}, {});
  uses.shell.log_info("WC: rejected proposal from " + proposal.name);
  keeping_selection([&] { std::erase_if(proposals, [id](const PendingWcProposal& p) { return p.id == id; }); });
  // The pairing it came through has nothing more to offer: it fails, and goes
  // with the other failed ones.
  for (auto& p : pairings) {
    // Only a Proposed pairing fails; expire_pairings later erases it, 301 seconds after its
    // creation.
    if (p.topic == proposal.topic && p.status == PairingStatus::Proposed) {
      p.status = PairingStatus::Failed;
      p.error = "Proposal rejected";
    }
  }
}

// The opened row is kept as a key, not an index. opened_name is set only for a proposal, so
// messages can name it after it has gone, and it is empty for the other kinds.
void DappsTab::open_view(DappsView next, const WcSelection& item) {
  view = next;
  detail_scroll = 0;
  opened = key_of(item);
  opened_name = item.kind == WcSelection::Kind::Proposal && item.index < proposals.size() ? proposals[item.index].name
                                                                                            : std::string();
}

namespace {

// Up, Down, PageUp, PageDown and Escape of the three detail views; true when the key was one.
bool detail_scroll_key(DappsTab& w, const KeyEvent& key) {
  // Scrolling clamps at 0 and at UINT16_MAX; Escape returns to the list from any of the three
  // detail views.
  if (is_up(key)) {
    w.detail_scroll = w.detail_scroll > 0 ? w.detail_scroll - 1 : 0;
  } else if (key.code == KeyCode::PageUp) {
    w.detail_scroll = w.detail_scroll > 5 ? w.detail_scroll - 5 : 0;
  } else if (is_down(key)) {
    w.detail_scroll = std::min<std::size_t>(w.detail_scroll + 1, UINT16_MAX);
  } else if (key.code == KeyCode::PageDown) {
    w.detail_scroll = std::min<std::size_t>(w.detail_scroll + 5, UINT16_MAX);
  } else if (key.code == KeyCode::Escape) {
    w.view = DappsView::List;
  } else {
    return false;
  }
  return true;
}

}  // namespace

void DappsTab::on_list_key(const KeyEvent& key, const Uses& uses) {
  // Key events that do not form a key combination are ignored.
  if (!vorn_config::KeyCombo::from_event(key)) return;
  auto& w = *this;
  const auto& keys = uses.shell.keys();
  const std::size_t n = w.total();
  // Moving wraps around: Down from the last row goes to the first. Up adds n - 1 instead of
  // subtracting, so with n = 3 and selected 0 it gives (0 + 2) % 3 = 2 without unsigned underflow.
  if (n > 0 && is_down(key)) {
    w.selected = (w.selected + 1) % n;
    return;
  }
  if (n > 0 && is_up(key)) {
    w.selected = (w.selected + n - 1) % n;
    return;
  }
  const auto item = w.selected_item();
  const bool on_proposal = item && item->kind == WcSelection::Kind::Proposal;
  if (keys.dapp_pair.matches(key)) {
    w.view = DappsView::Pair;
    w.uri_input.reset();
  } else if (keys.approve.matches(key) && on_proposal) {
    open_view(DappsView::ProposalDetail, *item);
  } else if (keys.deny.matches(key) && on_proposal) {
    // Rejecting from the list also requires the proposal to have been shown long enough.
    if (read_long_enough(ShownProposal{w.proposals[item->index].id, std::nullopt}, "rejected", uses)) {
      reject_proposal(w.proposals[item->index].id, uses);
    }
  } else if (keys.dapp_disconnect.matches(key)) {
    // A pairing is removed at once. A session goes through the confirmation with opened set to it,
    // so cancelling the question lands in that session's detail rather than in the list.
    if (item && item->kind == WcSelection::Kind::Pairing) {
      remove_pairing(w.pairings[item->index].topic, uses);
    } else if (item && item->kind == WcSelection::Kind::Session) {
      w.opened = key_of(*item);
      ask_disconnect(w.sessions[item->index].topic);
    }
  } else if (key.code == KeyCode::Enter && item) {
    switch (item->kind) {
      case WcSelection::Kind::Pairing: open_view(DappsView::PairingDetail, *item); break;
      case WcSelection::Kind::Proposal: open_view(DappsView::ProposalDetail, *item); break;
      case WcSelection::Kind::Session: open_view(DappsView::SessionDetail, *item); break;
    }
  }
}

void DappsTab::on_pair_key(const KeyEvent& key, const Uses& uses) {
  auto& w = *this;
  // Paste is checked before the combination filter; each code point of the pasted text is
  // inserted, and text that does not decode inserts nothing.
  if (uses.shell.keys().clipboard_paste.matches(key)) {
    if (auto text = uses.shell.paste()) {
      for (char32_t c : vorn_config::code_points(*text).value_or(std::vector<char32_t>{})) w.uri_input.insert(c);
    }
    return;
  }
  if (!vorn_config::KeyCombo::from_event(key)) return;
  if (key.code == KeyCode::Escape) {
    w.view = DappsView::List;
    w.uri_input.reset();
    return;
  }
  if (key.code != KeyCode::Enter) {
    w.uri_input.handle_key(key);
    return;
  }
  const std::string uri(trim_blanks(w.uri_input.value()));
  // Only a trimmed URI starting with "wc:" is sent. The topic is the text between "wc:" and the
  // first '@', or all the rest when there is no '@'; e.g. "wc:abc123@2?..." gives "abc123".
  if (uri.size() >= 3 && uri.starts_with("wc:")) {
    const std::string_view rest = std::string_view(uri).substr(3);
    const std::string topic(rest.substr(0, rest.find('@')));
    uses.shell.log_info("WC [" + short_topic(topic) + "]: pairing initiated");
    // The pairing is listed as Connecting before the daemon answers. An unreadable clock stores 0
    // as created_at, and expire_pairings would then count it as long past.
    w.pairings.push_back({topic, std::nullopt, PairingStatus::Connecting, {}, unix_now().value_or(0)});
    send_command(uses, Action{Action::WcConnect{uri}}, [topic](DappsTab& wc, const Uses& now, bool sent) {
      if (sent) {
        wc.status_message = "Pairing...";
        return;
      }
      // Never started: shown as failed at once instead of waiting out the expiry.
      // The newest pairing of this topic is the one just started.
      const auto p = std::find_if(wc.pairings.rbegin(), wc.pairings.rend(),
                                  [&topic](const PairingInfo& q) { return q.topic == topic; });
      // Only the newest pairing with this topic is failed, since the search starts from the end of
      // the list.
      if (p != wc.pairings.rend()) {
        p->status = PairingStatus::Failed;
        p->error = "Pairing could not be started: " + wc.last_error;
      }
      wc.status_message = "Pairing failed: " + wc.last_error;
      now.shell.say("Pairing failed: " + wc.last_error, Notice::Kind::Error);
    });
  } else {
    uses.shell.log_warn("WC: invalid pairing URI (must start with wc:)");
    w.status_message = "Invalid URI: must start with wc:";
  }
  // The view returns to the list and the input is cleared whether the URI was accepted or not.
  w.view = DappsView::List;
  w.uri_input.reset();
}

void DappsTab::on_pairing_detail_key(const KeyEvent& key, const Uses& uses) {
  if (!vorn_config::KeyCombo::from_event(key)) return;
  auto& w = *this;
  if (detail_scroll_key(w, key)) return;
  // The disconnect key removes the opened pairing from the tab alone and returns to the list
  // either way.
  if (uses.shell.keys().dapp_disconnect.matches(key)) {
    if (const auto* pairing = w.opened_pairing()) {
      remove_pairing(pairing->topic, uses);
    } else {
      w.status_message = "Nothing removed: that pairing is gone";
    }
    w.view = DappsView::List;
  }
}

void DappsTab::on_proposal_detail_key(const KeyEvent& key, const Uses& uses) {
  if (!vorn_config::KeyCombo::from_event(key)) return;
  auto& w = *this;
  if (detail_scroll_key(w, key)) return;
  const auto& keys = uses.shell.keys();
  // Approve or Enter opens the wallet chooser with the first of the shell's wallets preselected,
  // or no wallet when there are none.
  if (keys.approve.matches(key) || key.code == KeyCode::Enter) {
    if (w.opened_proposal() == nullptr) {
      w.status_message = "Nothing approved: that proposal is gone";
      w.view = DappsView::List;
      return;
    }
    w.view = DappsView::WalletSelection;
    const auto& wallets = uses.shell.wallets();
    w.chosen_wallet = wallets.empty() ? std::nullopt : std::optional<vorn_codec::Uuid>(wallets.front().id);
  } else if (keys.deny.matches(key)) {
    // When the proposal is already gone, the reading check is skipped and reject_proposal reports
    // it as gone.
    if (w.opened && w.opened->kind == WcSelection::Kind::Proposal) {
      // Not read yet: the detail stays open, so the same key rejects it once it is.
      if (w.opened_proposal() != nullptr && !read_long_enough(ShownProposal{w.opened->proposal_id, std::nullopt}, "rejected", uses)) {
        return;
      }
      reject_proposal(w.opened->proposal_id, uses);
    }
    w.view = DappsView::List;
  }
}

void DappsTab::on_wallet_selection_key(const KeyEvent& key, const Uses& uses) {
  if (!vorn_config::KeyCombo::from_event(key)) return;
  auto& w = *this;
  const auto& wallets = uses.shell.wallets();
  const std::size_t count = wallets.size();
  // The highlighted wallet is followed by its id, whatever the list did since.
  std::optional<std::size_t> at;
  // Finds the chosen wallet's position in the current list by id; it stays none when no wallet is
  // chosen or the chosen one has left the list.
  for (std::size_t i = 0; w.chosen_wallet && i < count; ++i) {
    if (wallets[i].id == *w.chosen_wallet) at = i;
  }
  if (count > 0 && (is_down(key) || is_up(key))) {
    // With no match, either direction jumps to the first wallet; otherwise the choice wraps around
    // the list.
    const std::size_t next = !at ? 0 : is_down(key) ? (*at + 1) % count : (*at + count - 1) % count;
    w.chosen_wallet = wallets[next].id;
  } else if (key.code == KeyCode::Escape) {
    w.view = DappsView::ProposalDetail;
  } else if (key.code == KeyCode::Enter) {
    const auto* shown = w.opened_proposal();
    if (!at) {
      w.status_message = "No wallet selected";
    } else if (shown == nullptr) {
      w.status_message = "Nothing approved: that proposal is gone";
    } else if (proposal_expired(*shown, unix_now().value_or(0))) {
      w.status_message = std::string(kProposalExpired);
    } else if (!read_long_enough(ShownProposal{shown->id, wallets[*at].id}, "approved", uses)) {
      // The chooser stays open, so Enter approves it once it has been read.
      return;
    } else {
      // The daemon's own list says whether the wallet is still there: one
      // deleted through another client since is said, and nothing is approved.
      const vorn_codec::Uuid wallet_id = wallets[*at].id;
      // The wallet id and the proposal are copied into the callback because `shown` points into
      // the list and may be gone by the time the reply comes.
      const PendingWcProposal proposal = *shown;
      // Two round trips: the daemon's wallet list first, then WcApproveProposal; by the time
      // either reply comes, the view is already back on the list.
      uses.request(Action{Action::WalletList{}}, [wallet_id, proposal](DappsTab& wc, const Uses& now, DaemonReply reply) {
        auto listed = read_reply(reply, read_wallets_reply);
        if (!listed) {
          wc.status_message = "Approval failed: " + listed.error();
          return;
        }
        if (std::none_of(listed->begin(), listed->end(), [&wallet_id](const auto& x) { return x.id == wallet_id; })) {
          wc.status_message = "Nothing approved: the wallet chosen for " + proposal.name + " went";
          now.shell.say(*wc.status_message, Notice::Kind::Warning);
          return;
        }
        send_command(now, Action{Action::WcApproveProposal{proposal.id, vorn_codec::to_string(wallet_id)}},
                     [proposal](DappsTab& later, const Uses& then, bool sent) {
                       if (!sent) {
                         // The proposal stays, so another wallet can be chosen
                         // (unless the daemon said it is gone: then it went with its pairing).
                         later.status_message = "Approval failed: " + later.last_error;
                         return;
                       }
                       then.shell.log_info("WC: approved proposal from " + proposal.name);
                       later.status_message = "Approved: connecting to " + proposal.name + "...";
                       // Starts the settle wait: SessionSettled for this pairing ends it, or
                       // expire_pairings fails it after 120 seconds.
                       later.awaiting_settle = AwaitingSettle{proposal.topic, proposal.name, unix_now().value_or(0)};
                       later.keeping_selection([&] {
                         std::erase_if(later.proposals, [&](const PendingWcProposal& p) { return p.id == proposal.id; });
                       });
                     });
      });
    }
    // Enter returns to the list in every case except the not-yet-read refusal, which returned
    // above.
    w.view = DappsView::List;
  }
}

void DappsTab::on_session_detail_key(const KeyEvent& key, const Uses& uses) {
  if (!vorn_config::KeyCombo::from_event(key)) return;
  auto& w = *this;
  if (detail_scroll_key(w, key)) return;
  if (uses.shell.keys().dapp_disconnect.matches(key)) {
    // Disconnecting a live session asks first; a session gone since it was opened sends the view
    // back to the list.
    if (const auto* session = w.opened_session()) {
      ask_disconnect(session->topic);
    } else {
      w.status_message = "Nothing disconnected: that session is gone";
      w.view = DappsView::List;
    }
  }
}

// Stores the topic that confirmation acts on and opens the question view.
void DappsTab::ask_disconnect(const std::string& topic) {
  disconnect_topic = topic;
  view = DappsView::DisconnectConfirm;
  disconnect_question.opened();
}

void DappsTab::on_disconnect_confirm_key(const KeyEvent& key, const Uses& uses) {
  if (!vorn_config::KeyCombo::from_event(key)) return;
  auto& w = *this;
  const auto& keys = uses.shell.keys();
  if (key.code == KeyCode::Enter || keys.approve.matches(key)) {
    // The question stays open: a key that came too soon ends nothing.
    if (!answer_once_read(disconnect_question, clock(), "disconnected")) {
      return;
    }
    // The topic is taken out, so a second confirmation finds nothing left to send.
    auto topic = std::exchange(w.disconnect_topic, std::nullopt);
    if (topic) {
      // The DApp's name is read before sending, for the messages; it stays empty if the session is
      // no longer listed.
      std::string name;
      for (const auto& s : w.sessions) {
        if (s.topic == *topic) {
          name = s.peer_name;
          break;
        }
      }
      send_command(uses, Action{Action::WcDisconnect{*topic}}, [topic = *topic, name](DappsTab& wc, const Uses& now, bool sent) {
        if (!sent) {
          // The daemon did not take it: the session is still live for the DApp, so it stays listed.
          wc.status_message = "Disconnect failed: see the Logs tab";
          return;
        }
        // The session leaves the tab only once the daemon has taken the disconnect.
        wc.keeping_selection([&] { std::erase_if(wc.sessions, [&topic](const auto& s) { return s.topic == topic; }); });
        now.shell.log_info("WC: disconnected from " + name);
        wc.status_message = "Disconnected from " + name;
      });
    }
    w.view = DappsView::List;
  } else if (key.code == KeyCode::Escape || keys.deny.matches(key)) {
    // Cancelling returns to the session's detail if it is still listed, else to the list.
    w.disconnect_topic.reset();
    w.view = w.opened_session() != nullptr ? DappsView::SessionDetail : DappsView::List;
  }
}

TabHelp DappsTab::help(const vorn_config::Keybindings& k) const {
  return {"DApps (WalletConnect)",
          {{help_key(k.dapp_pair), "Pair with DApp"},
           {help_key(k.approve), "Approve"},
           {help_key(k.deny), "Reject"},
           {help_key(k.dapp_disconnect), "Disconnect"},
           {"[Enter] ", "View details"}}};
}

// `nav` is the caller's label for the keys that move through the wallet chooser.
std::string DappsTab::hints(const vorn_config::Keybindings& k, std::string_view nav) const {
  switch (view) {
    case DappsView::List:
      return " " + key_label(k.dapp_pair) + "Pair [Enter]Details " + key_label(k.dapp_disconnect) + "Disconnect";
    case DappsView::Pair: return " [Ctrl+V]Paste URI [Enter]Connect [Esc]Cancel";
    case DappsView::PairingDetail: return " [Esc]Back";
    case DappsView::ProposalDetail: return " " + key_label(k.approve) + "Approve " + key_label(k.deny) + "Reject [Esc]Back";
    case DappsView::WalletSelection: return " " + std::string(nav) + "Select [Enter]Confirm [Esc]Cancel";
    case DappsView::SessionDetail: return " " + key_label(k.dapp_disconnect) + "Disconnect [Esc]Back";
    case DappsView::DisconnectConfirm: return " " + key_label(k.approve) + "Confirm [Esc]Cancel";
  }
  return {};
}

}  // namespace vorn::tui
