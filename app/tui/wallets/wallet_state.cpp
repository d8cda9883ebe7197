#include "tui/wallets/wallet_state.hpp"

namespace vorn::tui {

void WalletState::set_status(WalletStatusKind kind, std::string message) {
  status = std::move(message);
  status_set_at = Clock::now();
  status_kind = static_cast<std::uint8_t>(kind);
}

const vorn_wallet::Wallet* WalletState::find(const vorn_codec::Uuid& id) const {
  for (const auto& w : wallets) {
    if (w.id == id) return &w;
  }
  return nullptr;
}

}  // namespace vorn::tui
