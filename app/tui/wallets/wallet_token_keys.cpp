// Token dialogs: token details, token transfer, closing empty token accounts.
#include <utf8proc.h>

#include "config/text.hpp"
#include "telemetry/subscriber.hpp"
#include "tui/wallets/ui_wallet_dialogs.hpp"
#include "tui/wallets/wallet_dialog_input.hpp"
#include "tui/wallets/wallet_input_keys.hpp"
#include "tui/wallets/wallet_money.hpp"
#include "tui/wallets/wallet_views.hpp"
#include "wallet/rpc_amounts.hpp"
#include "wallet/solana_tx.hpp"
#include "tui/text.hpp"

namespace vorn::tui {
namespace {

using vorn_config::KeyCode;
using vorn_wallet::ProtectionLevel;


// Letters and digits of any script; "-", "_" and blanks are not address characters.
bool is_alphanumeric(char32_t c) {
  if (c < 0x80) return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
  const auto category = utf8proc_category(static_cast<utf8proc_int32_t>(c));
  return category == UTF8PROC_CATEGORY_LU || category == UTF8PROC_CATEGORY_LL || category == UTF8PROC_CATEGORY_LT ||
         category == UTF8PROC_CATEGORY_LM || category == UTF8PROC_CATEGORY_LO || category == UTF8PROC_CATEGORY_ND ||
         category == UTF8PROC_CATEGORY_NL || category == UTF8PROC_CATEGORY_NO;
}

}  // namespace

void open_token_transfer_dialog(App& app, const vorn_wallet::TokenBalance& token) {
  auto& w = app.wallet_state;
  w.transfer.token = token;
  w.transfer.recipient.reset();
  w.transfer.amount.reset();
  w.transfer.focus = 0;
  w.clear_status();
  w.view = WalletView::TokenTransfer;
}

void handle_token_details_key(App& app, const KeyEvent& key) {
  auto& w = app.wallet_state;
  const auto& keys = app.config.keybindings;
  if (key.code == KeyCode::Escape) {
    w.view = WalletView::Details;
    return;
  }
  const auto* token = ui::dialog_token(app);
  if (keys.wallet_transfer.matches(key)) {
    if (!token) return;
    if (token->amount == 0) {
      w.set_error_status("Cannot transfer: token balance is zero");
      return;
    }
    open_token_transfer_dialog(app, *token);
    return;
  }
  if (keys.clipboard_copy.matches(key)) {
    if (!token || !app.clipboard || !app.clipboard->set_text) return;
    // A failing clipboard stays silent here.
    if (app.clipboard->set_text(token->mint)) w.set_success_status("Mint address copied to clipboard");
  }
}

void handle_token_transfer_key(App& app, const KeyEvent& key) {
  auto& w = app.wallet_state;
  auto& focused = w.transfer.focus == 1 ? w.transfer.amount : w.transfer.recipient;
  if (app.config.keybindings.clipboard_paste.matches(key)) {
    if (auto text = app.paste_from_clipboard()) {
      if (auto points = vorn_config::code_points(*text)) {
        for (char32_t c : *points) focused.insert(c);
      }
    }
    return;
  }
  if (key.code == KeyCode::Tab) {
    w.transfer.focus = w.transfer.focus == 1 ? 0 : 1;
    return;
  }
  if (key.code == KeyCode::Backspace) {
    focused.delete_before();
    return;
  }
  if (key.code == KeyCode::Escape) {
    w.transfer.recipient.reset();
    w.transfer.amount.reset();
    w.transfer.token.reset();
    w.clear_status();
    w.view = WalletView::Details;
    return;
  }
  if (key.code == KeyCode::Char) {
    if (w.transfer.focus == 1) {
      if ((key.ch == U'm' || key.ch == U'M') && w.transfer.token) {
        w.transfer.amount = vorn_term::TextInput(w.transfer.token->amount_ui);
      } else if (is_ascii_digit(key.ch) || key.ch == U'.') {
        w.transfer.amount.insert(key.ch);
      }
    } else if (is_alphanumeric(key.ch)) {
      w.transfer.recipient.insert(key.ch);
    }
    return;
  }
  if (key.code != KeyCode::Enter) return;
  if (w.transfer.recipient.value().empty()) {
    w.set_error_status("Recipient address required");
    w.transfer.focus = 0;
    return;
  }
  if (w.transfer.amount.value().empty()) {
    w.set_error_status("Amount required");
    w.transfer.focus = 1;
    return;
  }
  if (w.transfer.token) {
    const std::string_view amount = w.transfer.amount.value();
    // The mint's own decimals: an amount finer than the mint can hold is refused, not cut.
    const auto raw = vorn_wallet::token_ui_to_raw(amount, w.transfer.token->decimals);
    if (!raw || !fits_decimals(amount, w.transfer.token->decimals)) {
      w.set_error_status("Invalid amount format");
      w.transfer.focus = 1;
      return;
    }
    if (*raw == 0) {
      w.set_error_status("Amount must be greater than 0");
      w.transfer.focus = 1;
      return;
    }
  }
  // Checked here, where it was typed, not after the confirmation and password.
  if (auto key = vorn_wallet::parse_pubkey(w.transfer.recipient.value()); !key) {
    w.set_error_status("Invalid recipient address: " + key.error());
    w.transfer.focus = 0;
    return;
  }
  w.clear_status();
  w.view = WalletView::TokenTransferConfirm;
}

void handle_token_transfer_confirm_key(App& app, const KeyEvent& key) {
  auto& w = app.wallet_state;
  const auto& keys = app.config.keybindings;
  if (keys.approve.matches(key) || key.code == KeyCode::Enter) {
    vorn_telemetry::info(kWalletLogTarget, "Token transfer confirm: Y/Enter pressed");
    const auto* wallet = w.selected();
    if (!wallet) {
      w.set_error_status("No wallet selected");
      w.view = WalletView::List;
      return;
    }
    if (app.money.busy(wallet->id)) return;
    w.dialog_wallet_id = wallet->id;
    switch (wallet->protection_level) {
      case ProtectionLevel::Cleartext: execute_tui_token_send(app, nullptr); return;
      case ProtectionLevel::Password:
        w.password_input.wipe();
        w.clear_status();
        w.view = WalletView::TokenTransferPassword;
        return;
      case ProtectionLevel::KeyFile: {
        if (!wallet->key_file_path) {
          w.set_error_status("Key file path not set");
          return;
        }
        with_wallet_key_file(app, *wallet->key_file_path, [](App& a, const vorn_wallet::SecretString& contents) {
          execute_tui_token_send(a, &contents);
        });
        return;
      }
    }
    return;
  }
  if (keys.deny.matches(key) || key.code == KeyCode::Escape) {
    w.view = WalletView::TokenTransfer;
    w.clear_status();
  }
}

void handle_token_transfer_password_key(App& app, const KeyEvent& key) {
  auto& w = app.wallet_state;
  if (key.code == KeyCode::Escape) {
    w.password_input.wipe();
    w.view = WalletView::TokenTransferConfirm;
    return;
  }
  if (key.code == KeyCode::Enter) {
    if (w.dialog_wallet_id && app.money.busy(*w.dialog_wallet_id)) return;
    vorn_wallet::SecretString password = std::move(w.password_input);
    w.password_input.wipe();
    execute_tui_token_send(app, &password);
    return;
  }
  edit_password(w.password_input, key);
}

void handle_close_empty_tokens_key(App& app, const KeyEvent& key) {
  auto& w = app.wallet_state;
  const auto& keys = app.config.keybindings;
  if (keys.deny.matches(key) || key.code == KeyCode::Escape) {
    w.transfer.empty_token_accounts.clear();
    w.clear_status();
    w.view = WalletView::Details;
    return;
  }
  if (!(keys.approve.matches(key) || key.code == KeyCode::Enter)) return;
  const auto* wallet = w.selected();
  if (!wallet) return;
  if (app.money.busy(wallet->id)) return;
  switch (wallet->protection_level) {
    case ProtectionLevel::Cleartext: start_closing_empty_tokens(app); return;
    case ProtectionLevel::Password:
      w.view = WalletView::CloseTokensPassword;
      w.password_input.wipe();
      w.clear_status();
      return;
    case ProtectionLevel::KeyFile: {
      if (!wallet->key_file_path) {
        w.set_error_status("Key file path not configured");
        w.view = WalletView::Details;
        return;
      }
      read_wallet_key_file(
          app, *wallet->key_file_path, [mark = WalletFlowMark::of(app), id = wallet->id](App& a, auto contents) {
            if (!mark.still_in(a)) return;
            if (!contents) {
              a.wallet_state.set_error_status("Key file error: " + contents.error());
              a.wallet_state.view = WalletView::Details;
              return;
            }
            unlock_wallet(a, id, *contents, [mark](App& b, std::expected<void, std::string> unlocked) {
              if (!mark.still_in(b)) return;
              if (!unlocked) {
                b.wallet_state.set_error_status("KeyFile unlock failed: " + unlocked.error());
                b.wallet_state.view = WalletView::Details;
                return;
              }
              start_closing_empty_tokens(b);
            });
          });
      return;
    }
  }
}

void handle_close_tokens_password_key(App& app, const KeyEvent& key) {
  auto& w = app.wallet_state;
  if (key.code == KeyCode::Escape) {
    w.transfer.empty_token_accounts.clear();
    w.password_input.wipe();
    w.view = WalletView::Details;
    w.clear_status();
    return;
  }
  if (key.code != KeyCode::Enter) {
    edit_password(w.password_input, key);
    return;
  }
  vorn_wallet::SecretString typed = std::move(w.password_input);
  w.password_input.wipe();
  const auto* wallet = w.selected();
  if (!wallet || app.money.busy(wallet->id)) return;
  const auto unlock_then_close = [mark = WalletFlowMark::of(app), id = wallet->id](App& a,
                                                                                   const vorn_wallet::SecretString& secret) {
    unlock_wallet(a, id, secret, [mark](App& b, std::expected<void, std::string> unlocked) {
      if (!mark.still_in(b)) return;
      if (!unlocked) {
        if (contains(unlocked.error(), "password") || contains(unlocked.error(), "decrypt")) {
          b.wallet_state.set_error_status("Incorrect password");
        } else {
          b.wallet_state.set_error_status("Unlock failed: " + unlocked.error());
        }
        return;
      }
      start_closing_empty_tokens(b);
    });
  };
  if (wallet->protection_level != ProtectionLevel::KeyFile) return unlock_then_close(app, typed);
  if (!wallet->key_file_path) {
    w.set_error_status("Key file path not configured");
    return;
  }
  read_wallet_key_file(app, *wallet->key_file_path,
                       [mark = WalletFlowMark::of(app), unlock_then_close](App& a, auto contents) {
                         if (!mark.still_in(a)) return;
                         if (!contents) return a.wallet_state.set_error_status("Key file error: " + contents.error());
                         unlock_then_close(a, *contents);
                       });
}

}  // namespace vorn::tui
