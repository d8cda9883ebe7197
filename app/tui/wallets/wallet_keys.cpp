// The Wallets tab's single key entry: passes the key to the open view's handler.
#include <string>

#include "tui/wallets/ui_wallet_dialogs.hpp"
#include "tui/wallets/wallets_tab.hpp"
#include "telemetry/subscriber.hpp"
#include "tui/wallets/wallet_view_facts.hpp"
#include "tui/wallets/wallet_views.hpp"

namespace vorn::tui {
namespace {


std::string key_debug_text(const KeyEvent& key) {
  std::string text;
  if (key.ctrl) text += "Ctrl+";
  if (key.alt) text += "Alt+";
  if (key.shift) text += "Shift+";
  if (key.code == vorn_config::KeyCode::Char) {
    text += "Char(" + std::to_string(static_cast<std::uint32_t>(key.ch)) + ")";
  } else {
    text += "Code(" + std::to_string(static_cast<int>(key.code)) + ")";
  }
  return text;
}

}  // namespace

bool is_secret_view(WalletView view) { return wallet_view_facts(view).secret; }
std::string_view debug_name(WalletView v) { return wallet_view_facts(v).name; }

InputMode WalletsTab::input_mode() const {
  const auto& facts = wallet_view_facts(state.view);
  if (facts.edits_in_place && state.details.editing) return InputMode::TextEntry;
  return facts.input;
}

TabHelp WalletsTab::help(const vorn_config::Keybindings& k) const {
  return {"Wallet",
          {{help_key(k.wallet_create), "Create new wallet"},
           {help_key(k.wallet_import), "Import from seed/key"},
           {help_key(k.wallet_receive), "Receive address"},
           {help_key(k.wallet_transfer), "Transfer / Send"},
           {help_key(k.wallet_refresh_balance), "Refresh balance"},
           {help_key(k.wallet_swap), "Swap tokens (Jupiter/Raydium)"},
           {help_key(k.wallet_show_seed), "Export seed phrase & private key"},
           {help_key(k.wallet_rename), "Rename wallet"},
           {help_key(k.wallet_pin), "Pin/unpin (show in sidebar)"},
           {help_key(k.wallet_airdrop), "Airdrop (devnet/testnet)"},
           {help_key(k.clipboard_copy), "Copy to clipboard"},
           {help_key(k.wallet_delete), "Delete wallet"},
           {"[Enter] ", "Wallet details & per-wallet settings"}}};
}

std::string WalletsTab::hints(const vorn_config::Keybindings& keys, std::string_view nav) const {
  if (state.view == WalletView::Swap) {
    // The form's own hints, which follow its focus.
    std::string text;
    for (const auto& [key, label] : ui::swap_form_hints(money.swap)) {
      text += " [" + std::string(key) + "]" + std::string(label);
    }
    return text;
  }
  return wallet_view_facts(state.view).hints(keys, std::string(nav));
}

void WalletsTab::on_key(const KeyEvent& key, const Uses& uses) {
  const WalletView view = state.view;
  if (vorn_telemetry::enabled(kWalletLogTarget, vorn_telemetry::Level::Debug)) {
    const std::string shown = is_secret_view(view) ? std::string("(hidden)") : key_debug_text(key);
    vorn_telemetry::debug(kWalletLogTarget, "handle_wallet_key: view=" + std::string(debug_name(view)) + ", key=" + shown);
  }
  saying([&] { wallet_view_facts(view).handle_key(*this, uses, key); });
}

}  // namespace vorn::tui
