#include "tui/wallets/wallet_state.hpp"

#include "core/landing.hpp"

namespace vorn::tui {

namespace {

std::string not_current_note(bool not_current, const std::map<vorn_codec::Uuid, std::string>& read_at,
                             const vorn_codec::Uuid& id) {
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

std::vector<WalletState::SendNote> WalletState::send_notes(const vorn_codec::Uuid& id) const {
  std::vector<SendNote> notes;
  if (const auto kept = kept_sends.find(id); kept != kept_sends.end()) {
    for (const auto& send : kept->second) {
      StatusKind kind = StatusKind::Warning;
      switch (send.state) {
        case zere_zover::KeptSendState::Unsure: kind = StatusKind::Warning; break;
        case zere_zover::KeptSendState::Landed: kind = StatusKind::Success; break;
        case zere_zover::KeptSendState::Failed: kind = StatusKind::Error; break;
      }
      notes.push_back({send.text, kind});
    }
  }
  for (const auto& lost : lost_sends) {
    if (lost.wallet_id != id) continue;
    notes.push_back({lost.said + ": " + (lost.daemon_back ? vorn_core::lost_send_not_known_text(lost.what)
                                                          : vorn_core::reply_lost_send_text(lost.what)),
                     StatusKind::Warning});
  }
  return notes;
}

}  // namespace vorn::tui
