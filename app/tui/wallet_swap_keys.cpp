// Swap dialogs.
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

void handle_swap_key(App& app, const KeyEvent& key) { close_on_escape(app, key, WalletView::List); }
void handle_swap_quote_key(App& app, const KeyEvent& key) { close_on_escape(app, key, WalletView::Swap); }
void handle_swap_password_key(App& app, const KeyEvent& key) { close_on_escape(app, key, WalletView::SwapQuote); }


void open_swap_dialog(App& app) {
  app.wallet_state.view = WalletView::Swap;
  app.wallet_state.clear_status();
}

}  // namespace vorn::tui
