#include "tui/wallets/wallet_state.hpp"

namespace vorn::tui {

const vorn_wallet::Wallet* WalletState::find(const vorn_codec::Uuid& id) const {
  for (const auto& w : wallets) {
    if (w.id == id) return &w;
  }
  return nullptr;
}

}  // namespace vorn::tui
