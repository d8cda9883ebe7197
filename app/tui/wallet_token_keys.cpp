// Token dialogs: token details, token transfer, closing empty token accounts.
#include "tui/wallet_views.hpp"

namespace vorn::tui {
namespace {

// Until the flow is built the dialog only closes: Esc returns to `back`.
void close_on_escape(App& app, const KeyEvent& key, WalletView back) {
  if (key.code != vorn_config::KeyCode::Escape) return;
  app.wallet_state.view = back;
  app.wallet_state.clear_status();
}

}  // namespace

void handle_token_transfer_key(App& app, const KeyEvent& key) { close_on_escape(app, key, WalletView::Details); }
void handle_token_transfer_confirm_key(App& app, const KeyEvent& key) { close_on_escape(app, key, WalletView::TokenTransfer); }
void handle_token_transfer_password_key(App& app, const KeyEvent& key) { close_on_escape(app, key, WalletView::TokenTransferConfirm); }
void handle_close_empty_tokens_key(App& app, const KeyEvent& key) { close_on_escape(app, key, WalletView::Details); }
void handle_close_tokens_password_key(App& app, const KeyEvent& key) { close_on_escape(app, key, WalletView::Details); }
void handle_token_details_key(App& app, const KeyEvent& key) { close_on_escape(app, key, WalletView::Details); }

}  // namespace vorn::tui
