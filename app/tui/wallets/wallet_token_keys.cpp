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
  // ASCII takes only 0-9, a-z and A-Z. Other characters pass by Unicode category: letters (Lu, Ll,
  // Lt, Lm, Lo) and numbers (Nd, Nl, No). So 'é' passes while '-' and a space do not.
  if (c < 0x80) return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
  const auto category = utf8proc_category(static_cast<utf8proc_int32_t>(c));
  return category == UTF8PROC_CATEGORY_LU || category == UTF8PROC_CATEGORY_LL || category == UTF8PROC_CATEGORY_LT ||
         category == UTF8PROC_CATEGORY_LM || category == UTF8PROC_CATEGORY_LO || category == UTF8PROC_CATEGORY_ND ||
         category == UTF8PROC_CATEGORY_NL || category == UTF8PROC_CATEGORY_NO;
}

}  // namespace

// Starts a transfer of one token from the given wallet. Clearing held_for, both fields and focus
// makes each opening a new transfer with the recipient field first.
void open_token_transfer_dialog(WalletsTab& tab, const vorn_codec::Uuid& wallet,
                                const vorn_wallet::TokenBalance& token) {
  auto& w = tab.state;
  w.transfer.wallet = wallet;
  w.transfer.token = token;
  w.transfer.held_for.reset();  // as for a SOL transfer: a new one is held again
  w.transfer.recipient.reset();
  w.transfer.amount.reset();
  w.transfer.focus = 0;
  tab.status().clear();
  w.view = WalletView::TokenTransfer;
}

// Escape returns to the wallet details. The transfer key opens a transfer unless the balance is
// zero, and the copy key copies the mint address.
void handle_token_details_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key) {
  auto& w = tab.state;
  const auto& keys = uses.shell.config().keybindings;
  if (key.code == KeyCode::Escape) {
    w.view = WalletView::Details;
    return;
  }
  // Looked up on each key, so a token that has gone since the view opened gives null, and transfer
  // and copy then do nothing.
  const auto* token = ui::dialog_token(tab.state, uses.shell.shared());
  if (keys.wallet_transfer.matches(key)) {
    if (!token) return;
    if (token->amount == 0) {
      tab.status().error("Cannot transfer: token balance is zero");
      return;
    }
    // The transfer opens only when the details view names a wallet.
    if (w.details.wallet) open_token_transfer_dialog(tab, *w.details.wallet, *token);
    return;
  }
  if (keys.clipboard_copy.matches(key)) {
    if (!token) return;
    // A failing clipboard stays silent here.
    if (uses.shell.copy_silently(token->mint)) tab.status().success("Mint address copied to clipboard");
  }
}

// Focus 0 is the recipient and 1 the amount; Tab toggles between them. `focused` is chosen before
// the key is read, so paste and Backspace act on the current field.
void handle_token_transfer_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key) {
  auto& w = tab.state;
  auto& focused = w.transfer.focus == 1 ? w.transfer.amount : w.transfer.recipient;
  if (uses.shell.config().keybindings.clipboard_paste.matches(key)) {
    if (auto text = uses.shell.paste()) {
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
    tab.status().clear();
    w.view = WalletView::Details;
    return;
  }
  if (key.code == KeyCode::Char) {
    if (w.transfer.focus == 1) {
      // M fills the whole held amount_ui. Otherwise only digits and '.' go into the amount.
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
  // Enter checks in order: a recipient is present, an amount is present, then the amount against
  // the token's decimals and zero, then the recipient as a public key. Each failure moves focus to
  // its field.
  if (key.code != KeyCode::Enter) return;
  if (w.transfer.recipient.value().empty()) {
    tab.status().error("Recipient address required");
    w.transfer.focus = 0;
    return;
  }
  if (w.transfer.amount.value().empty()) {
    tab.status().error("Amount required");
    w.transfer.focus = 1;
    return;
  }
  // Without a token on the form, the amount checks are skipped.
  if (w.transfer.token) {
    const std::string_view amount = w.transfer.amount.value();
    // The mint's own decimals: an amount finer than the mint can hold is refused, not cut.
    const auto raw = vorn_wallet::token_ui_to_raw(amount, w.transfer.token->decimals);
    // With 6 decimals, "0.0000001" is refused here rather than cut.
    if (!raw || !fits_decimals(amount, w.transfer.token->decimals)) {
      tab.status().error("Invalid amount format");
      w.transfer.focus = 1;
      return;
    }
    if (*raw == 0) {
      tab.status().error("Amount must be greater than 0");
      w.transfer.focus = 1;
      return;
    }
  }
  // Checked here, where it was typed, not after the confirmation and password.
  if (auto key = vorn_wallet::parse_pubkey(w.transfer.recipient.value()); !key) {
    tab.status().error("Invalid recipient address: " + key.error());
    w.transfer.focus = 0;
    return;
  }
  tab.status().clear();
  w.view = WalletView::TokenTransferConfirm;
}

void handle_token_transfer_confirm_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key) {
  auto& w = tab.state;
  const auto& keys = uses.shell.config().keybindings;
  // While a transaction is under way, only Escape is handled, through leave_transfer_under_way.
  if (transaction_under_way(w, tab.money)) {
    if (key.code == KeyCode::Escape) leave_transfer_under_way(tab, WalletView::Details);
    return;
  }
  if (keys.approve.matches(key) || key.code == KeyCode::Enter) {
    vorn_telemetry::info(kWalletLogTarget, "Token transfer confirm: Y/Enter pressed");
    if (!tab.answer_read()) return;
    // The wallet the transfer was opened for, never the row the list shows now.
    const auto* wallet = tab.acting_wallet(uses);
    if (!wallet) return;
    if (tab.money.busy(wallet->id)) return;  // the dialog says a transaction is under way
    // Same dispatch as the swap review. Cleartext sends at once, and Password opens the password
    // view. KeyFile reads the file through with_wallet_key_file and sends inside a.saying.
    switch (wallet->protection_level) {
      case ProtectionLevel::Cleartext: execute_tui_token_send(tab, uses, nullptr); return;
      case ProtectionLevel::Password:
        w.transfer.password.wipe();
        tab.status().clear();
        w.view = WalletView::TokenTransferPassword;
        return;
      case ProtectionLevel::KeyFile: {
        if (!wallet->key_file_path) {
          tab.status().error("Key file path not set");
          return;
        }
        with_wallet_key_file(tab, uses, *wallet->key_file_path,
                             [](WalletsTab& a, const WalletUses& now, const vorn_wallet::SecretString& contents) {
                               a.saying([&] { execute_tui_token_send(a, now, &contents); });
                             });
        return;
      }
    }
    return;
  }
  if (keys.deny.matches(key) || key.code == KeyCode::Escape) {
    // Denying clears held_for, so confirming again holds afresh; the typed recipient and amount
    // are kept.
    w.transfer.held_for.reset();
    w.view = WalletView::TokenTransfer;
    tab.status().clear();
  }
}

void handle_token_transfer_password_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key) {
  auto& w = tab.state;
  if (key.code == KeyCode::Escape) {
    w.transfer.password.wipe();
    w.view = WalletView::TokenTransferConfirm;
    return;
  }
  if (key.code == KeyCode::Enter) {
    // The busy check runs before the password is moved, so an Enter pressed while busy keeps what
    // was typed.
    if (w.transfer.wallet && tab.money.busy(*w.transfer.wallet)) return;
    vorn_wallet::SecretString password = std::move(w.transfer.password);
    w.transfer.password.wipe();
    execute_tui_token_send(tab, uses, &password);
    return;
  }
  edit_password(w.transfer.password, key);
}

// Deny or Escape drops the list of empty accounts. On approve, a cleartext wallet starts closing
// at once and a password wallet goes to the password view. A key-file wallet reads its file,
// unlocks with the contents and then starts closing, and each callback checks the flow mark first.
void handle_close_empty_tokens_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key) {
  auto& w = tab.state;
  const auto& keys = uses.shell.config().keybindings;
  if (keys.deny.matches(key) || key.code == KeyCode::Escape) {
    w.transfer.empty_token_accounts.clear();
    tab.status().clear();
    w.view = WalletView::Details;
    return;
  }
  if (!(keys.approve.matches(key) || key.code == KeyCode::Enter)) return;
  if (!tab.answer_read()) return;
  // The wallet whose details offered the closing, never the row the list shows now.
  const auto* wallet = tab.acting_wallet(uses);
  if (!wallet) return;
  if (tab.money.busy(wallet->id)) return;
  switch (wallet->protection_level) {
    case ProtectionLevel::Cleartext: start_closing_empty_tokens(tab, uses); return;
    case ProtectionLevel::Password:
      w.view = WalletView::CloseTokensPassword;
      w.transfer.password.wipe();
      tab.status().clear();
      return;
    case ProtectionLevel::KeyFile: {
      if (!wallet->key_file_path) {
        tab.status().error("Key file path not configured");
        w.view = WalletView::Details;
        return;
      }
      read_wallet_key_file<WalletsTab>(
          uses, *wallet->key_file_path,
          [mark = WalletFlowMark::of(tab), id = wallet->id](WalletsTab& a, const WalletUses& now, auto contents) {
            if (!mark.still_in(a)) return;
            if (!contents) {
              a.status().error("Key file error: " + contents.error());
              a.state.view = WalletView::Details;
              return;
            }
            unlock_from_dialog(
                a, now, id, *contents,
                [mark](WalletsTab& b, const WalletUses& later, UnlockOutcome unlocked) {
                  if (!mark.still_in(b)) return;
                  if (!unlocked) {
                    b.status().error("KeyFile unlock failed: " + unlocked.error().text);
                    b.state.view = WalletView::Details;
                    return;
                  }
                  start_closing_empty_tokens(b, later);
                });
          });
      return;
    }
  }
}

// Escape drops both the account list and the password. Enter empties the field, unlocks and starts
// closing. For a key-file wallet the file's contents are used as the secret instead of the typed
// text.
void handle_close_tokens_password_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key) {
  auto& w = tab.state;
  if (key.code == KeyCode::Escape) {
    w.transfer.empty_token_accounts.clear();
    w.transfer.password.wipe();
    w.view = WalletView::Details;
    tab.status().clear();
    return;
  }
  if (key.code != KeyCode::Enter) {
    edit_password(w.transfer.password, key);
    return;
  }
  vorn_wallet::SecretString typed = std::move(w.transfer.password);
  w.transfer.password.wipe();
  const auto* wallet = tab.acting_wallet(uses);
  if (!wallet || tab.money.busy(wallet->id)) return;
  // Shared by both paths. A wrong password and any other unlock failure get different status
  // texts, and closing starts only after a successful unlock while the flow mark holds.
  const auto unlock_then_close = [mark = WalletFlowMark::of(tab), id = wallet->id](
                                     WalletsTab& t, const WalletUses& now, const vorn_wallet::SecretString& secret) {
    unlock_from_dialog(
        t, now, id, secret, [mark](WalletsTab& b, const WalletUses& later, UnlockOutcome unlocked) {
          if (!mark.still_in(b)) return;
          if (!unlocked) {
            switch (unlocked.error().kind) {
              case UnlockFailure::Kind::WrongPassword: b.status().error("Incorrect password"); break;
              case UnlockFailure::Kind::Other: b.status().error("Unlock failed: " + unlocked.error().text); break;
            }
            return;
          }
          start_closing_empty_tokens(b, later);
        });
  };
  if (wallet->protection_level != ProtectionLevel::KeyFile) return unlock_then_close(tab, uses, typed);
  if (!wallet->key_file_path) {
    tab.status().error("Key file path not configured");
    return;
  }
  read_wallet_key_file<WalletsTab>(
      uses, *wallet->key_file_path,
      [mark = WalletFlowMark::of(tab), unlock_then_close](WalletsTab& a, const WalletUses& now, auto contents) {
        if (!mark.still_in(a)) return;
        // A key file read failure is reported on the status line, and the view is left unchanged.
        if (!contents) return a.status().error("Key file error: " + contents.error());
        unlock_then_close(a, now, *contents);
      });
}

}  // namespace vorn::tui
