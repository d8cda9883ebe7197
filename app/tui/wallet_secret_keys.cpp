// Unlock for seed display, seed display, protection change, rename and delete.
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

void handle_enter_password_key(App& app, const KeyEvent& key) { close_on_escape(app, key, WalletView::List); }
void handle_show_seed_key(App& app, const KeyEvent& key) { close_on_escape(app, key, WalletView::List); }
void handle_wallet_delete_confirm_key(App& app, const KeyEvent& key) { close_on_escape(app, key, WalletView::List); }
void handle_change_protection_current_password_key(App& app, const KeyEvent& key) { close_on_escape(app, key, WalletView::Details); }
void handle_change_protection_select_key(App& app, const KeyEvent& key) { close_on_escape(app, key, WalletView::Details); }
void handle_change_protection_new_password_key(App& app, const KeyEvent& key) { close_on_escape(app, key, WalletView::ChangeProtectionSelect); }
void handle_change_protection_keyfile_key(App& app, const KeyEvent& key) { close_on_escape(app, key, WalletView::ChangeProtectionSelect); }
void handle_rename_key(App& app, const KeyEvent& key) { close_on_escape(app, key, WalletView::List); }

}  // namespace vorn::tui
