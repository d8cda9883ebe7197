// Transfer and airdrop dialogs: recipient and amount entry with contact
// suggestions and the maximum, the confirmation by protection level, the
// password prompt, the receive address and the airdrop request.
#include <cstdio>

#include "config/text.hpp"
#include "telemetry/subscriber.hpp"
#include "tui/wallets/wallet_dialog_input.hpp"
#include "tui/wallets/wallet_input_keys.hpp"
#include "tui/wallets/wallet_money.hpp"
#include "tui/wallets/wallet_refresh.hpp"
#include "tui/wallets/wallet_views.hpp"
#include "wallet/rpc.hpp"
#include "wallet/rpc_amounts.hpp"
#include "wallet/solana_tx.hpp"

namespace vorn::tui {
namespace {

using vorn_config::KeyCode;

// Paste and Backspace act on whichever field has focus: focus 1 is the amount field, and any other
// value means the recipient field.
vorn_term::TextInput& focused_input(WalletState& w) {
  return w.transfer.focus == 1 ? w.transfer.amount : w.transfer.recipient;
}

// Lamports as SOL with up to 9 decimals, trailing zeros and point dropped:
// 5000000000 -> "5", 1234500000 -> "1.2345". Exact integer arithmetic.
std::string lamports_as_plain_sol(std::uint64_t lamports) {
  std::string text = vorn_wallet::token_raw_to_ui(lamports, 9);
  while (!text.empty() && text.back() == '0') text.pop_back();
  while (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

}  // namespace

// Matches the typed recipient against the shell's contacts, ignoring case and looking anywhere in
// the name or the address. A contact that matches on both is still added once, and matches keep
// the contacts' order. Below two typed characters the list is emptied instead, so one letter never
// lists every contact. The selection goes back to the first match on each call, and the list is
// shown only when something matched. For example, "al" keeps every contact with "Al" in its name
// or address.
void update_transfer_suggestions(WalletsTab& tab, const WalletUses& uses) {
  auto& w = tab.state;
  const std::string_view typed = w.transfer.recipient.value();
  if (typed.size() < 2) {
    clear_transfer_suggestions(tab);
    return;
  }
  const std::string needle = vorn_config::to_lower(typed);
  w.transfer.suggestions.clear();
  for (const auto& contact : uses.shell.contacts()) {
    if (vorn_config::to_lower(contact.name).find(needle) != std::string::npos ||
        vorn_config::to_lower(contact.address).find(needle) != std::string::npos) {
      w.transfer.suggestions.push_back(contact);
    }
  }
  w.transfer.selected_suggestion = 0;
  w.transfer.show_suggestions = !w.transfer.suggestions.empty();
}

// Resets the list, the index and the flag together, so the list is never shown while empty.
void clear_transfer_suggestions(WalletsTab& tab) {
  auto& w = tab.state;
  w.transfer.suggestions.clear();
  w.transfer.selected_suggestion = 0;
  w.transfer.show_suggestions = false;
}

// Starts a fresh form for the given wallet, with both fields empty and focus on the recipient. The
// status is cleared before the view changes, and status() follows the current view, so the line
// cleared belongs to the view being left, such as the list or Details.
void open_transfer_dialog(WalletsTab& tab, const vorn_codec::Uuid& wallet) {
  auto& w = tab.state;
  w.transfer.wallet = wallet;
  // A hold is answered for the transfer it was given to: a new one is held again.
  w.transfer.held_for.reset();
  w.transfer.recipient.reset();
  w.transfer.amount.reset();
  w.transfer.focus = 0;
  clear_transfer_suggestions(tab);
  tab.status().clear();
  w.view = WalletView::Transfer;
}

// Asks the RPC for the most the acting wallet can send after keeping back rent and fee, then
// writes that into the amount field in place of whatever was typed. A failed query or a zero
// result only sets an error status and leaves the field as it was. With no acting wallet nothing
// is queried and nothing is said.
void fill_max_sendable_amount(WalletsTab& tab, const WalletUses& uses) {
  auto& w = tab.state;
  const auto* wallet = tab.acting_wallet(uses);
  if (!wallet) return;
  const auto [url, network] = resolve_wallet_rpc(uses.shell.config(), *wallet);
  // Bounded: the UI waits for this query, so it gets no retries and a short limit.
  vorn_wallet::RpcTuning tuning;
  tuning.http.connect_timeout = std::chrono::seconds(5);
  tuning.http.total_timeout = std::chrono::seconds(5);
  const vorn_wallet::SolanaRpc rpc(url, network, vorn_wallet::Commitment::Confirmed, tuning);
  auto max = rpc.calculate_max_sendable(wallet->public_address);
  if (!max) {
    tab.status().error("Failed to calculate max: " + max.error().to_string());
    return;
  }
  // Zero means the balance does not cover rent_minimum plus fee, so their sum is shown as the
  // least the wallet must hold.
  if (max->max_sendable == 0) {
    tab.status().error("Balance too low. Need at least " +
                   vorn_wallet::format_lamports_as_sol(max->rent_minimum + max->fee) + " for rent + fee");
    return;
  }
  // The field is rebuilt from the text rather than typed into, so any earlier amount is gone. The
  // same plain text is echoed in the status, next to the reserved rent and fee.
  w.transfer.amount = vorn_term::TextInput(lamports_as_plain_sol(max->max_sendable));
  tab.status().success("Max: " + lamports_as_plain_sol(max->max_sendable) + " (reserves " +
                   vorn_wallet::format_lamports_as_sol(max->rent_minimum) + " rent + " +
                   vorn_wallet::format_lamports_as_sol(max->fee) + " fee)");
}

namespace {

// Only checks the form: on success it switches to the review and sends nothing. Both fields are
// trimmed first, so text made only of spaces counts as empty. A bad address or amount moves focus
// to the field at fault (0 for recipient, 1 for amount), while the empty-field errors leave focus
// where it was.
void validate_transfer(WalletsTab& tab) {
  auto& w = tab.state;
  const auto recipient = vorn_config::trim_white_space(w.transfer.recipient.value());
  const auto amount = vorn_config::trim_white_space(w.transfer.amount.value());
  if (recipient.empty()) {
    tab.status().error("Recipient address required");
    return;
  }
  if (amount.empty()) {
    tab.status().error("Amount required");
    return;
  }
  // Every check the send would make later is made here, where the text was
  // typed, before any confirmation or password; the form keeps its text.
  if (auto key = vorn_wallet::parse_pubkey(recipient); !key) {
    w.transfer.focus = 0;
    tab.status().error("Invalid recipient address: " + key.error());
    return;
  }
  // A text that cannot be parsed and one that parses to zero get different messages: "abc" is a
  // format error, and "0.0" is refused as not greater than 0.
  const auto lamports = vorn_wallet::sol_to_lamports(amount);
  if (!lamports) {
    w.transfer.focus = 1;
    tab.status().error("Invalid amount format");
    return;
  }
  if (*lamports == 0) {
    w.transfer.focus = 1;
    tab.status().error("Amount must be greater than 0");
    return;
  }
  // Suggestions are closed so they do not come back over the review. The status is cleared after
  // the switch, and TransferConfirm writes to the same Transfer status line as this form.
  clear_transfer_suggestions(tab);
  w.view = WalletView::TransferConfirm;
  tab.status().clear();
}

}  // namespace

// Keys for the send form. Paste comes first and skips the per-key filters below, inserting every
// decoded code point into the focused field; text that cannot be decoded inserts nothing. While
// suggestions are open, Tab, Escape and the arrows drive the list; otherwise Tab and the arrows
// switch fields and Escape abandons the form. Backspace, Enter and typed characters behave the
// same either way.
void handle_transfer_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key) {
  auto& w = tab.state;
  const auto& keys = uses.shell.config().keybindings;
  if (keys.clipboard_paste.matches(key)) {
    auto text = uses.shell.paste();
    if (!text) return;
    auto points = vorn_config::code_points(*text);
    if (points) {
      for (char32_t c : *points) focused_input(w).insert(c);
    }
    if (w.transfer.focus == 0) update_transfer_suggestions(tab, uses);
    return;
  }
  // Events that do not form a key combo are dropped before any key code is read.
  if (!vorn_config::KeyCombo::from_event(key)) return;
  if (w.transfer.show_suggestions) {
    const std::size_t n = w.transfer.suggestions.size();
    if (key.code == KeyCode::Tab) {
      // The bound check keeps a stale index from reading past the list. Tab closes the list
      // whether or not an address was taken.
      if (w.transfer.selected_suggestion < n) {
        w.transfer.recipient = vorn_term::TextInput(w.transfer.suggestions[w.transfer.selected_suggestion].address);
      }
      clear_transfer_suggestions(tab);
      return;
    }
    if (key.code == KeyCode::Escape) {
      clear_transfer_suggestions(tab);
      return;
    }
    if (key.code == KeyCode::Up) {
      auto& chosen = w.transfer.selected_suggestion;
      // Wraps upward: with three suggestions, 0 goes to 2 and 2 goes to 1. With an empty list the
      // index stays.
      if (n > 0) chosen = (chosen == 0 ? n : chosen) - 1;
      return;
    }
    if (key.code == KeyCode::Down) {
      // Wraps downward: with three suggestions, 2 goes back to 0.
      if (n > 0) w.transfer.selected_suggestion = (w.transfer.selected_suggestion + 1) % n;
      return;
    }
  } else {
    // With only two fields, Tab, Up and Down all toggle between them.
    if (key.code == KeyCode::Tab || key.code == KeyCode::Up || key.code == KeyCode::Down) {
      w.transfer.focus = w.transfer.focus == 1 ? 0 : 1;
      return;
    }
    // Leaving for the list forgets both fields and the hold. When suggestions are open, the first
    // Escape only closes them and never reaches this branch.
    if (key.code == KeyCode::Escape) {
      w.transfer.recipient.reset();
      w.transfer.amount.reset();
      w.transfer.held_for.reset();
      w.transfer.focus = 0;
      clear_transfer_suggestions(tab);
      w.view = WalletView::List;
      return;
    }
  }
  if (key.code == KeyCode::Backspace) {
    focused_input(w).delete_before();
    if (w.transfer.focus == 0) update_transfer_suggestions(tab, uses);
    return;
  }
  if (key.code == KeyCode::Enter) {
    validate_transfer(tab);
    return;
  }
  if (key.code != KeyCode::Char) return;
  // The amount field takes only digits and a single point. 'm' or 'M' fetches the maximum instead
  // of typing a letter; for example, a point typed after "1.5" is ignored.
  if (w.transfer.focus == 1) {
    if (key.ch == U'm' || key.ch == U'M') {
      fill_max_sendable_amount(tab, uses);
    } else if (is_ascii_digit(key.ch) ||
               (key.ch == U'.' && w.transfer.amount.value().find('.') == std::string_view::npos)) {
      w.transfer.amount.insert(key.ch);
    }
    return;
  }
  // Every other character goes into the recipient, and the suggestions are recomputed after each
  // one.
  w.transfer.recipient.insert(key.ch);
  update_transfer_suggestions(tab, uses);
}

// The review screen. While a transaction is under way only Escape is acted on, and it leaves for
// the list. Approve or Enter picks a route by the wallet's protection level: cleartext sends with
// no secret, password opens the prompt, and key file reads the file and sends with its contents.
// Deny or Escape goes back to the form with the typed text kept.
void handle_transfer_confirm_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key) {
  auto& w = tab.state;
  const auto& keys = uses.shell.config().keybindings;
  if (transaction_under_way(w, tab.money)) {
    if (key.code == KeyCode::Escape) leave_transfer_under_way(tab, WalletView::List);
    return;
  }
  if (keys.approve.matches(key) || key.code == KeyCode::Enter) {
    vorn_telemetry::info(kWalletLogTarget, "Transfer confirm: Y/Enter pressed");
    // When answer_read() is false the key is dropped without a message.
    if (!tab.answer_read()) return;
    // The wallet the transfer was opened for, never the row the list shows now.
    const auto* wallet = tab.acting_wallet(uses);
    if (!wallet) {
      vorn_telemetry::warn(kWalletLogTarget, "Transfer confirm: its wallet is gone");
      return;
    }
    // One confirmation, one transaction: nothing more while this wallet's send
    // is under way, and the dialog says so.
    if (tab.money.busy(wallet->id)) return;
    vorn_telemetry::info(kWalletLogTarget, "Transfer confirm: protection_level = " +
                                      std::string(vorn_wallet::protection_level_debug_text(wallet->protection_level)));
    switch (wallet->protection_level) {
      case vorn_wallet::ProtectionLevel::Cleartext:
        vorn_telemetry::info(kWalletLogTarget, "Transfer confirm: cleartext wallet, executing directly");
        execute_tui_send(tab, uses, nullptr);
        return;
      case vorn_wallet::ProtectionLevel::Password:
        vorn_telemetry::info(kWalletLogTarget, "Transfer confirm: password-protected wallet, showing password entry");
        // The prompt always opens empty, even if a password was left over from an earlier attempt.
        w.transfer.password.wipe();
        tab.status().clear();
        w.view = WalletView::TransferPassword;
        return;
      case vorn_wallet::ProtectionLevel::KeyFile: {
        vorn_telemetry::info(kWalletLogTarget, "Transfer confirm: keyfile-protected wallet, fetching key file");
        // A key-file wallet with no stored path stops here with an error and sends nothing.
        if (!wallet->key_file_path) {
          tab.status().error("Key file path not set");
          return;
        }
        // The path is copied into a local before the call. The callback gets only the file
        // contents, and it sends through the tab and uses it is handed, not the ones captured
        // here.
        const std::string path = *wallet->key_file_path;
        with_wallet_key_file(tab, uses, path,
                             [](WalletsTab& a, const WalletUses& now, const vorn_wallet::SecretString& contents) {
                               a.saying([&] { execute_tui_send(a, now, &contents); });
                             });
        return;
      }
    }
    return;
  }
  if (keys.deny.matches(key) || key.code == KeyCode::Escape) {
    // Backing out of the review forgets the hold: what is confirmed next is
    // held again by the daemon if it still repeats the earlier send.
    w.transfer.held_for.reset();
    w.view = WalletView::Transfer;
    tab.status().clear();
  }
}

// Escape wipes the typed password and goes back to the review, not to the form. Enter while this
// wallet's send is busy is ignored, and the typed text is kept. Otherwise the password is moved
// into a local for the send and the field is wiped, so the field ends empty whatever the move left
// in it. Every other key edits the password.
void handle_transfer_password_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key) {
  auto& w = tab.state;
  if (key.code == KeyCode::Escape) {
    vorn_telemetry::info(kWalletLogTarget, "TransferPassword: user cancelled");
    w.transfer.password.wipe();
    w.view = WalletView::TransferConfirm;
    return;
  }
  if (key.code == KeyCode::Enter) {
    if (w.transfer.wallet && tab.money.busy(*w.transfer.wallet)) return;
    vorn_telemetry::info(kWalletLogTarget, "TransferPassword: user entered password, executing transfer");
    vorn_wallet::SecretString password = std::move(w.transfer.password);
    w.transfer.password.wipe();
    execute_tui_send(tab, uses, &password);
    return;
  }
  edit_password(w.transfer.password, key);
}

// Works on the list's selected wallet. The network name is lowercased before both checks, so
// "Mainnet-Beta" is refused and "Custom" gets the warning. The amount starts at "1.0". The status
// is cleared before the view switch, so a refusal and this clearing both land on the calling
// view's line.
void open_airdrop_dialog(WalletsTab& tab, const WalletUses& uses, bool) {
  auto& w = tab.state;
  const auto* wallet = w.selected(uses.shell.wallets());
  if (!wallet) return;
  const std::string cluster = vorn_config::to_lower(airdrop_network_name(*wallet));
  // Refused on mainnet whatever the letter case, from the list and from Details alike.
  if (is_mainnet_name(cluster)) {
    tab.status().error("Airdrop not available on mainnet");
    uses.shell.log_warn("Airdrop attempted on mainnet wallet");
    return;
  }
  if (cluster == "custom") uses.shell.log_warn("Airdrop on custom RPC - may not work");
  uses.shell.log_debug("Opening airdrop view for wallet '" + wallet->name + "' on " + cluster);
  w.airdrop.amount = vorn_term::TextInput("1.0");
  tab.status().clear();
  w.view = WalletView::Airdrop;
}

// A substring test, so any name that contains "mainnet" in any letter case counts as mainnet.
bool is_mainnet_name(std::string_view network) {
  return vorn_config::to_lower(network).find("mainnet") != std::string::npos;
}

// An unset custom_cluster and an empty one both give "devnet".
std::string airdrop_network_name(const vorn_wallet::Wallet& wallet) {
  if (wallet.custom_cluster && !wallet.custom_cluster->empty()) return *wallet.custom_cluster;
  return "devnet";
}

// Keys for the airdrop form. Typed characters are limited to digits and points, while a paste
// inserts its text unfiltered. On Enter the selected wallet and its network are checked again. The
// trimmed amount is then converted exactly and must lie between one lamport and 5 SOL inclusive.
// After that the request is passed to request_airdrop, and the view returns to the list right
// after the call.
void handle_airdrop_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key) {
  auto& w = tab.state;
  if (uses.shell.config().keybindings.clipboard_paste.matches(key)) {
    auto text = uses.shell.paste();
    if (!text) return;
    if (auto points = vorn_config::code_points(*text)) {
      for (char32_t c : *points) w.airdrop.amount.insert(c);
    }
    return;
  }
  if (key.code == KeyCode::Char) {
    if (is_ascii_digit(key.ch) || key.ch == U'.') w.airdrop.amount.insert(key.ch);
    return;
  }
  if (key.code == KeyCode::Backspace) {
    w.airdrop.amount.delete_before();
    return;
  }
  if (key.code == KeyCode::Escape) {
    w.airdrop.amount.reset();
    tab.status().clear();
    w.view = WalletView::List;
    return;
  }
  if (key.code != KeyCode::Enter) return;
  const auto* wallet = w.selected(uses.shell.wallets());
  if (!wallet) {
    tab.status().error("No wallet selected");
    return;
  }
  const std::string network = airdrop_network_name(*wallet);
  if (is_mainnet_name(network)) {
    tab.status().error("Airdrop not available on mainnet");
    w.view = WalletView::List;
    return;
  }
  const std::string amount(vorn_config::trim_white_space(w.airdrop.amount.value()));
  auto lamports = vorn_wallet::sol_to_lamports(amount);
  if (!lamports) {
    tab.status().error("Invalid amount");
    return;
  }
  // Zero and anything above 5 * kLamportsPerSol are refused, while exactly 5 SOL passes.
  if (*lamports == 0 || *lamports > 5 * vorn_wallet::kLamportsPerSol) {
    tab.status().error("Amount must be between 0 and 5 SOL");
    return;
  }
  tab.status().success("Requesting " + amount + " SOL airdrop...");
  uses.shell.log_entry(LogEntry::create(LogLevel::Info, LogCategory::Wallet, LogAction::BalanceRefresh,
                                        "Requesting " + amount + " SOL airdrop on " + network)
                           .with_wallet(wallet->id, wallet->name));
  // The daemon takes a number; the amount was checked exactly above and is at most 5 SOL.
  const double amount_sol = static_cast<double>(*lamports) / static_cast<double>(vorn_wallet::kLamportsPerSol);
  request_airdrop(uses, wallet->id, amount_sol, amount);
  w.airdrop.amount.reset();
  w.view = WalletView::List;
}

}  // namespace vorn::tui
