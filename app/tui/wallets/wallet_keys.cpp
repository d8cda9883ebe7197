// The Wallets tab's entries from outside: its single key entry (which passes the key to the
// open view's handler), its sidebar rows and the palette's wallet commands.
#include <string>

#include "tui/wallets/ui_wallet_dialogs.hpp"
#include "tui/wallets/wallets_tab.hpp"
#include "telemetry/subscriber.hpp"
#include "tui/wallets/wallet_lost_sends.hpp"
#include "tui/wallets/wallet_money.hpp"
#include "tui/wallets/wallet_view_facts.hpp"
#include "tui/wallets/wallet_views.hpp"

namespace vorn::tui {
namespace {


// Describes a key for the debug log by code point number or key code integer, e.g. Ctrl with 'a'
// gives "Ctrl+Char(97)", so no typed glyph is written. on_key logs "(hidden)" instead in secret
// views.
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

// The view is a text entry while its takes_text check (when it has one) says a field is taking
// text; otherwise the view's fixed mode applies.
InputMode WalletsTab::input_mode() const {
  const auto& facts = wallet_view_facts(state.view);
  if (facts.takes_text && facts.takes_text(state)) return InputMode::TextEntry;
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

// Four sources of hints, checked in order: the swap form's own focus-following list, the delete
// question while it asks for a name, only Esc while a confirmed transaction runs, and otherwise
// the view's table.
std::string WalletsTab::hints(const vorn_config::Keybindings& keys, std::string_view nav) const {
  if (state.view == WalletView::Swap) {
    // The form's own hints, which follow its focus.
    std::string text;
    for (const auto& [key, label] : ui::swap_form_hints(money.swap)) {
      text += " [" + std::string(key) + "]" + std::string(label);
    }
    return text;
  }
  // A name being typed takes the letters: Enter answers.
  if (state.view == WalletView::DeleteConfirm && state.delete_question.asks_name()) return " [Enter]Confirm [Esc]Cancel";
  const bool confirming = state.view == WalletView::TransferConfirm || state.view == WalletView::TokenTransferConfirm;
  if (confirming && transaction_under_way(state, money)) return " [Esc]Close";
  return wallet_view_facts(state.view).hints(keys, std::string(nav));
}

// The handler is looked up from the view as it was before the key, so a handler that switches
// views does not pass the key on to the next one.
void WalletsTab::on_key(const KeyEvent& key, const Uses& uses) {
  const WalletView view = state.view;
  if (vorn_telemetry::enabled(kWalletLogTarget, vorn_telemetry::Level::Debug)) {
    const std::string shown = is_secret_view(view) ? std::string("(hidden)") : key_debug_text(key);
    vorn_telemetry::debug(kWalletLogTarget, "handle_wallet_key: view=" + std::string(debug_name(view)) + ", key=" + shown);
  }
  // The dialog's field was emptied when its password went out: another Enter
  // before the answer would send a second ask with an empty password.
  if (passwords_out > 0 && key.code == vorn_config::KeyCode::Enter && is_secret_view(view)) return;
  // Every view's key handling runs inside saying(...).
  saying([&] { wallet_view_facts(view).handle_key(*this, uses, key); });
}

// Question timing restarts only for views whose facts say they ask a question.
void WalletsTab::view_opened() {
  if (wallet_view_facts(state.view).question.asked()) question.opened();
}

// True when the question has been shown long enough by the tab's clock; otherwise a warning names
// what was shown too briefly, and false tells the caller not to act.
bool WalletsTab::answer_read() {
  if (question.read(clock())) return true;
  const QuestionWords& words = wallet_view_facts(state.view).question;
  // A review that shows a hold is answered for the hold.
  const std::string_view shown = hold_in_review(state, money) ? std::string_view("the hold was") : words.shown;
  status().warning(shown_too_briefly_text(words.done, shown));
  return false;
}

void WalletsTab::close_for_gone_wallet(const Uses& uses, const std::string& name) {
  auto& w = state;
  // A send already under way is not undone by closing its review: its outcome is said when it comes.
  const auto gone = dialog_target(*this);
  // Worked out before the dialog fields below are cleared, which dialog_target may read.
  const bool under_way = gone && money.busy(*gone);
  w.transfer.held_for.reset();
  w.transfer.held_text.clear();
  w.transfer.recipient.reset();
  w.transfer.amount.reset();
  w.transfer.token.reset();
  w.transfer.empty_token_accounts.clear();
  w.transfer.wallet.reset();
  w.transfer.password.wipe();
  w.secrets.password.wipe();
  w.secrets.current_password.wipe();
  w.secrets.new_password.wipe();
  w.secrets.new_password_confirm.wipe();
  w.secrets.key_file_input.reset();
  w.secrets.target_protection.reset();
  w.secrets.wallet.reset();
  w.details.editing = false;
  w.details.input.reset();
  w.details.token_selection.reset();
  w.details.wallet.reset();
  w.rename.name.reset();
  w.rename.wallet.reset();
  w.deleting.reset();
  w.delete_question.clear();
  w.receiving.reset();
  // The swap's pending ask has its work ended with the shell before SwapForm{} drops the record
  // that holds it.
  if (money.swap.asking) uses.shell.end_work(money.swap.asking->work);
  money.swap = SwapForm{};
  w.view = WalletView::List;
  // An empty name with no send busy gives "Its wallet was deleted elsewhere; nothing done"; "Main"
  // with a send busy gives "Wallet "Main" was deleted elsewhere; the send under way goes on".
  w.status.warning((name.empty() ? std::string("Its wallet") : "Wallet \"" + name + "\"") +
                   " was deleted elsewhere" + (under_way ? "; the send under way goes on" : "; nothing done"));
  drop_closed_dialog_lines();
}

// Returns the dialog's wallet, or closes every dialog for the gone wallet and returns null, so
// callers must stop on null.
const vorn_wallet::Wallet* WalletsTab::acting_wallet(const Uses& uses) {
  if (const auto* wallet = dialog_wallet(uses)) return wallet;
  close_for_gone_wallet(uses, "");
  return nullptr;
}

// Only wallet and token rows open anything. When no wallet has the id, the selection and
// details.wallet keep their earlier values, but the view still switches to Details.
void WalletsTab::open_from_sidebar(const SidebarItem& item, const Uses& uses) {
  const bool token = item.kind == SidebarItem::Kind::Token;
  if (item.kind != SidebarItem::Kind::Wallet && !token) return;
  const auto& wallets = uses.shell.wallets();
  for (std::size_t i = 0; i < wallets.size(); ++i) {
    if (wallets[i].id == item.id) {
      state.selected_wallet = i;
      state.details.wallet = item.id;
      read_kept_sends(*this, uses, item.id);
      break;
    }
  }
  state.view = WalletView::Details;
  if (token) {
    // The token's row in view, with up to four above it.
    state.details.token_selection = item.token_index;
    // E.g. token index 7 scrolls to 3, so rows 3 to 7 are shown; an index of 4 or less scrolls to
    // 0.
    state.details.token_scroll = item.token_index > 4 ? item.token_index - 4 : 0;
  }
}

namespace {

// Most commands reset to List first so the dialog opener starts from the list; if no wallet is
// selected, the opener may do nothing and the list stays shown.
void open_for_command(WalletsTab& tab, WalletCommand command, const WalletUses& uses) {
  auto& state = tab.state;
  switch (command) {
    case WalletCommand::Create:
    case WalletCommand::Import:
      // Create and import share the chain and network picker; create_mode decides which path
      // follows it.
      state.creation.create_mode = command == WalletCommand::Create;
      state.view = WalletView::SelectChainNetwork;
      return;
    case WalletCommand::Send:
      state.view = WalletView::List;
      if (const auto* wallet = tab.selected(uses)) open_transfer_dialog(tab, wallet->id);
      return;
    case WalletCommand::Receive:
      state.view = WalletView::List;
      if (const auto* wallet = tab.selected(uses)) open_receive_dialog(tab, wallet->id);
      return;
    case WalletCommand::RefreshBalance:
      state.view = WalletView::List;
      refresh_selected_balance(tab, uses);
      return;
    case WalletCommand::ExportSeed:
      state.view = WalletView::List;
      open_seed_export(tab, uses);
      return;
    case WalletCommand::Swap:
      state.view = WalletView::List;
      open_swap_dialog(tab, uses);
      return;
    case WalletCommand::Rename:
      // Rename lands on Details; with no selection, details.wallet keeps whatever it held.
      if (const auto* wallet = tab.selected(uses)) state.details.wallet = wallet->id;
      state.view = WalletView::Details;
      return;
    case WalletCommand::Delete:
      state.view = WalletView::List;
      open_delete_question(tab, uses);
      return;
  }
}

}  // namespace

void WalletsTab::run_command(WalletCommand command, const Uses& uses) {
  // view_opened runs after the command so a question reached from the palette starts its timing
  // afresh.
  open_for_command(*this, command, uses);
  // The view it landed on was opened by it: a question asked again from the
  // palette is a new one.
  view_opened();
}

}  // namespace vorn::tui
