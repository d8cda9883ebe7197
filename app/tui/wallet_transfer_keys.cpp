// Transfer and airdrop dialogs.
#include "tui/wallet_views.hpp"

namespace vorn::tui {
namespace {

// Until the flow is built the dialog only closes: Esc returns to `back`.
void close_on_escape(App& app, const KeyEvent& key, WalletView back) {
  // Every key other than Escape is ignored, and view and status stay as they are.
  if (key.code != vorn_config::KeyCode::Escape) return;
  app.wallet_state.view = back;
  // The status is cleared so a message from the closed dialog does not show on the view it returns
  // to.
  app.wallet_state.clear_status();
}

}  // namespace

void handle_transfer_key(App& app, const KeyEvent& key) { close_on_escape(app, key, WalletView::List); }
// Each later step goes back one step on Esc: confirm returns to Transfer, password returns to
// TransferConfirm.
void handle_transfer_confirm_key(App& app, const KeyEvent& key) { close_on_escape(app, key, WalletView::Transfer); }
void handle_transfer_password_key(App& app, const KeyEvent& key) { close_on_escape(app, key, WalletView::TransferConfirm); }
void handle_airdrop_key(App& app, const KeyEvent& key) { close_on_escape(app, key, WalletView::List); }


void open_transfer_dialog(App& app) {
  auto& w = app.wallet_state;
  w.view = WalletView::Transfer;
  // Both inputs are emptied and focus returns to the first field (0), so a reopened dialog starts
  // blank.
  w.transfer_recipient.reset();
  w.transfer_amount.reset();
  w.transfer_focus = 0;
  w.clear_status();
}

void open_token_transfer_dialog(App& app, const vorn_wallet::TokenBalance& token) {
  // Reuses the plain transfer reset; the view is set after it because open_transfer_dialog sets it
  // to Transfer.
  open_transfer_dialog(app);
  app.wallet_state.transfer_token = token;
  app.wallet_state.view = WalletView::TokenTransfer;
}

void open_airdrop_dialog(App& app, bool) {
  app.wallet_state.view = WalletView::Airdrop;
  // The amount entry starts filled with "1.0".
  app.wallet_state.text_input = vorn_term::TextInput("1.0");
  app.wallet_state.clear_status();
}

}  // namespace vorn::tui
