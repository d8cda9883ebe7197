// The Wallets tab's single key entry: passes the key to the open view's handler.
#include <string>

#include "telemetry/subscriber.hpp"
#include "tui/wallet_views.hpp"

namespace vorn::tui {
namespace {

// The telemetry target; it is used both to ask whether debug output is on and to tag the message.
constexpr std::string_view kTarget = "vorn::handlers::wallet";

// Describes a key for the debug log by its modifiers and a number, never the typed character
// itself. For example, Ctrl with 'a' gives "Ctrl+Char(97)". A non-character key such as Escape
// gives "Code(n)", where n is the KeyCode's integer value.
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

// True for the views whose typed keys are secrets: seed words, private keys, key file paths and
// every password prompt. Every enumerator is listed with no default. Compiler switch warnings can
// then flag a new view that was left out here.
bool is_secret_view(WalletView view) {
  switch (view) {
    case WalletView::ImportSeed:
    case WalletView::ImportPrivateKey:
    case WalletView::EnterKeyFilePath:
    case WalletView::SetPassword:
    case WalletView::ConfirmPassword:
    case WalletView::EnterPassword:
    case WalletView::TransferPassword:
    case WalletView::ChangeProtectionCurrentPassword:
    case WalletView::ChangeProtectionNewPassword:
    case WalletView::ChangeProtectionKeyFile:
    case WalletView::TokenTransferPassword:
    case WalletView::CloseTokensPassword:
    case WalletView::SwapPassword:
      return true;
    case WalletView::List:
    case WalletView::SelectChainNetwork:
    case WalletView::Create:
    case WalletView::Import:
    case WalletView::SelectDerivation:
    case WalletView::SelectProtection:
    case WalletView::ShowSeed:
    case WalletView::Details:
    case WalletView::Receive:
    case WalletView::Transfer:
    case WalletView::TransferConfirm:
    case WalletView::Airdrop:
    case WalletView::DeleteConfirm:
    case WalletView::ChangeProtectionSelect:
    case WalletView::ImportCheckingBalances:
    case WalletView::ImportSelectCandidate:
    case WalletView::ImportManualAccountIndex:
    case WalletView::Rename:
    case WalletView::TokenTransfer:
    case WalletView::TokenTransferConfirm:
    case WalletView::CloseEmptyTokens:
    case WalletView::TokenDetails:
    case WalletView::History:
    case WalletView::Swap:
    case WalletView::SwapQuote:
      return false;
  }
  // A value outside the listed enumerators, for example one made by a cast, counts as secret, so
  // its keys stay hidden.
  return true;
}

// Logs the key when debug output is on, then hands it to the one handler for the current view.
void App::handle_wallet_key(const KeyEvent& key) {
  const WalletView view = wallet_state.view;
  // Checking enabled() first means no text is built when debug logging is off.
  if (vorn_telemetry::enabled(kTarget, vorn_telemetry::Level::Debug)) {
    // In secret views the key is replaced by "(hidden)", so nothing typed into a password or seed
    // prompt reaches the log.
    const std::string shown = is_secret_view(view) ? std::string("(hidden)") : key_debug_text(key);
    vorn_telemetry::debug(kTarget, "handle_wallet_key: view=" + std::string(debug_name(view)) + ", key=" + shown);
  }
  // The view was read once before this point. A handler that switches wallet_state.view only
  // changes which handler gets the next key. A view value outside the cases reaches no handler and
  // the key is ignored.
  switch (view) {
    case WalletView::List: handle_wallet_list_key(*this, key); return;
    case WalletView::SelectChainNetwork: handle_select_chain_network_key(*this, key); return;
    case WalletView::Create: handle_create_key(*this, key); return;
    case WalletView::Import: handle_import_key(*this, key); return;
    case WalletView::SelectDerivation: handle_select_derivation_key(*this, key); return;
    // Seed and private-key entry have their own handlers; the Import view before them only chooses
    // between the two.
    case WalletView::ImportSeed: handle_import_seed_key(*this, key); return;
    case WalletView::ImportPrivateKey: handle_import_privkey_key(*this, key); return;
    case WalletView::SelectProtection: handle_select_protection_key(*this, key); return;
    case WalletView::EnterKeyFilePath: handle_enter_key_file_path_key(*this, key); return;
    case WalletView::SetPassword: handle_set_password_key(*this, key); return;
    case WalletView::ConfirmPassword: handle_confirm_password_key(*this, key); return;
    // EnterPassword and ShowSeed both close back to the List view on Escape.
    case WalletView::EnterPassword: handle_enter_password_key(*this, key); return;
    case WalletView::ShowSeed: handle_show_seed_key(*this, key); return;
    case WalletView::Details: handle_details_key(*this, key); return;
    case WalletView::Receive: handle_receive_key(*this, key); return;
    case WalletView::Transfer: handle_transfer_key(*this, key); return;
    case WalletView::TransferConfirm: handle_transfer_confirm_key(*this, key); return;
    case WalletView::TransferPassword: handle_transfer_password_key(*this, key); return;
    case WalletView::Airdrop: handle_airdrop_key(*this, key); return;
    case WalletView::DeleteConfirm: handle_wallet_delete_confirm_key(*this, key); return;
    // The four change-protection steps each have a handler. Escape on the first two returns to
    // Details; on the last two it returns to the select step.
    case WalletView::ChangeProtectionCurrentPassword: handle_change_protection_current_password_key(*this, key); return;
    case WalletView::ChangeProtectionSelect: handle_change_protection_select_key(*this, key); return;
    case WalletView::ChangeProtectionNewPassword: handle_change_protection_new_password_key(*this, key); return;
    case WalletView::ChangeProtectionKeyFile: handle_change_protection_keyfile_key(*this, key); return;
    // The seed-search steps: waiting for candidate balances, picking a candidate, or typing an
    // account index by hand.
    case WalletView::ImportCheckingBalances: handle_import_checking_balances_key(*this, key); return;
    case WalletView::ImportSelectCandidate: handle_import_select_candidate_key(*this, key); return;
    case WalletView::ImportManualAccountIndex: handle_import_manual_account_index_key(*this, key); return;
    case WalletView::Rename: handle_rename_key(*this, key); return;
    case WalletView::TokenTransfer: handle_token_transfer_key(*this, key); return;
    case WalletView::TokenTransferConfirm: handle_token_transfer_confirm_key(*this, key); return;
    // Password steps for token transfers, closing token accounts and swaps are secret views, so
    // their keys are hidden from the log above.
    case WalletView::TokenTransferPassword: handle_token_transfer_password_key(*this, key); return;
    case WalletView::CloseEmptyTokens: handle_close_empty_tokens_key(*this, key); return;
    case WalletView::CloseTokensPassword: handle_close_tokens_password_key(*this, key); return;
    case WalletView::TokenDetails: handle_token_details_key(*this, key); return;
    case WalletView::History: handle_history_key(*this, key); return;
    case WalletView::Swap: handle_swap_key(*this, key); return;
    case WalletView::SwapQuote: handle_swap_quote_key(*this, key); return;
    case WalletView::SwapPassword: handle_swap_password_key(*this, key); return;
  }
}

}  // namespace vorn::tui
