/*
 * Builds the text the Wallets tab shows beside each wallet: a note that a balance or token figure
 * is not current, and one line for each of its sends. Both notes look up the wallet in a set of
 * stale ids and then in a map of read times. send_notes merges the daemon's kept sends with the
 * sends whose answer was lost, so that a kept send owned by a lost one appears once, under the
 * lost send's wording.
 */
#include "tui/wallets/wallet_state.hpp"

#include <algorithm>

#include "core/landing.hpp"

namespace vorn::tui {

namespace {

std::string not_current_note(bool not_current, const std::map<vorn_codec::Uuid, std::string>& read_at,
                             const vorn_codec::Uuid& id) {
  // Empty for a current figure. A stale one with a read time of "10:42:01 UTC" gets " (not
  // current, read 10:42:01 UTC)", and a stale one without a read time gets " (not current)".
  if (!not_current) return {};
  const auto at = read_at.find(id);
  return at == read_at.end() ? std::string(" (not current)") : " (not current, read " + at->second + ")";
}

}  // namespace

std::string WalletState::balance_note(const SharedData& shared, const vorn_codec::Uuid& id) const {
  return not_current_note(shared.balance_not_current.contains(id), balance_read_at, id);
}

std::string WalletState::tokens_note(const vorn_codec::Uuid& id) const {
  return not_current_note(tokens_not_current.contains(id), tokens_read_at, id);
}

namespace {

// How a kept send's line reads: may still land, landed, or did not land.
StatusKind kept_send_kind(zere_zover::KeptSendState state) {
  switch (state) {
    case zere_zover::KeptSendState::Unsure: return StatusKind::Warning;
    case zere_zover::KeptSendState::Landed: return StatusKind::Success;
    case zere_zover::KeptSendState::Failed: return StatusKind::Error;
  }
  // Reached only for a value outside the three listed states, which reads as a warning.
  return StatusKind::Warning;
}

}  // namespace

std::string WalletState::LostSend::line(std::string_view outcome) const {
  const std::size_t head = outcome.find(": ");
  // Without a ": " the send is appended in parentheses: "Timed out" with said "transfer of 1 SOL"
  // gives "Timed out (transfer of 1 SOL)".
  if (head == std::string_view::npos) return std::string(outcome) + " (" + std::string(said) + ")";
  std::string text(outcome.substr(0, head + 2));
  text += said;
  text += ": ";
  text += outcome.substr(head + 2);
  return text;
}

std::vector<WalletState::SendNote> WalletState::send_notes(const vorn_codec::Uuid& id) const {
  std::vector<SendNote> notes;
  const auto owned_by_a_lost_send = [&](const std::string& signature) {
    return std::any_of(lost_sends.begin(), lost_sends.end(), [&](const LostSend& lost) {
      return lost.wallet_id == id && lost.own && lost.own->signature == signature;
    });
  };
  // Kept sends are listed first, skipping any whose signature a lost send of this wallet owns,
  // since that lost send shows it.
  if (const auto kept = kept_sends.find(id); kept != kept_sends.end()) {
    for (const auto& send : kept->second) {
      if (!owned_by_a_lost_send(send.signature)) notes.push_back({send.text, kept_send_kind(send.state)});
    }
  }
  for (const auto& lost : lost_sends) {
    if (lost.wallet_id != id) continue;
    if (lost.own) {
      notes.push_back({lost.line(lost.own->text), kept_send_kind(lost.own->state)});
      continue;
    }
    // A lost send with no kept send of its own is always a warning: the not-known text once the
    // daemon listed none under its command, otherwise what was said when its answer did not come.
    notes.push_back({lost.line(lost.not_known ? vorn_core::lost_send_not_known_text(lost.what) : lost.unanswered),
                     StatusKind::Warning});
  }
  return notes;
}

}  // namespace vorn::tui
