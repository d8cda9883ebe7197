#include "tui/wallets/wallet_state.hpp"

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

}  // namespace vorn::tui
