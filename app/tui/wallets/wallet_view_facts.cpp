// The one table of the Wallets tab's views: name, input mode, secrecy, key
// handler, drawing, frame and hints of each. The switch has no default, so a
// view without a row does not compile.
#include "tui/wallets/wallet_view_facts.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "config/keybindings.hpp"
#include "tui/input_mode.hpp"
#include "tui/wallets/ui_wallet_dialogs.hpp"
#include "tui/wallets/wallet_views.hpp"

namespace vorn::tui {
namespace {

using K = ui::PopupKind;
using vorn_config::Keybindings;

// Wraps a key combo's text in brackets for the hint bars.
std::string b(const vorn_config::KeyCombo& c) { return "[" + c.to_string() + "]"; }

// Every hints function takes the keybindings and the navigation text, used or not, so that any row
// can name any of them. Actions with bindings show their bound keys, and fixed keys such as Enter
// and Esc are written literally.
std::string list_hints(const Keybindings& k, const std::string&) {
  return " " + b(k.wallet_create) + "New " + b(k.wallet_import) + "Import " + b(k.wallet_receive) + "Recv " +
         b(k.wallet_transfer) + "Xfer " + b(k.wallet_swap) + "Swap " + b(k.wallet_refresh_balance) + "Bal " +
         b(k.wallet_show_seed) + "Export " + b(k.wallet_rename) + "Rename " + b(k.wallet_pin) + "Pin " +
         b(k.wallet_delete) + "Del";
}
// nav is inserted as given, directly before "Select".
std::string select_hints(const Keybindings&, const std::string& nav) {
  return " " + nav + "Select [Enter]Confirm [Esc]Cancel";
}
std::string submit_hints(const Keybindings&, const std::string&) { return " [Enter]Submit [Esc]Cancel"; }
std::string confirm_hints(const Keybindings& k, const std::string&) { return " " + b(k.approve) + "Confirm [Esc]Cancel"; }
std::string copy_hints(const Keybindings& k, const std::string&) { return " " + b(k.clipboard_copy) + "Copy [Esc]Back"; }
std::string send_hints(const Keybindings&, const std::string&) { return " [Tab]Next field [Enter]Send [Esc]Cancel"; }
std::string create_hints(const Keybindings&, const std::string&) { return " [Enter]Create [Esc]Cancel"; }
std::string import_hints(const Keybindings&, const std::string& nav) {
  return " " + nav + "Select [Enter]Import [Esc]Cancel";
}
std::string details_hints(const Keybindings& k, const std::string& nav) {
  return " " + nav + "Navigate [Enter]Edit " + b(k.wallet_receive) + "Recv " + b(k.wallet_refresh_balance) + "Bal " +
         b(k.wallet_transfer) + "Xfer [Esc]Back";
}
std::string airdrop_hints(const Keybindings&, const std::string&) { return " [Enter]Airdrop [Esc]Cancel"; }
std::string checking_hints(const Keybindings&, const std::string&) { return " Checking balances... [Esc]Cancel"; }
std::string rename_hints(const Keybindings&, const std::string&) { return " [Enter]Save [Esc]Cancel"; }
std::string token_details_hints(const Keybindings& k, const std::string&) {
  return " " + b(k.wallet_transfer) + "Xfer " + b(k.wallet_delete) + "Close [Esc]Back";
}
std::string history_hints(const Keybindings& k, const std::string& nav) {
  return " " + nav + "Scroll " + b(k.clipboard_copy) + "Explorer [Esc]Back";
}
std::string swap_hints(const Keybindings&, const std::string&) {
  return " [Tab/↑↓]Fields [←→]Select [Enter]Quote [Esc]Cancel";
}

// Predicates for takes_text: Details and DeleteConfirm run in Normal input mode, yet they take
// text while a setting is being edited or while the delete question asks for the name.
bool editing_a_setting(const WalletState& w) { return w.details.editing; }
bool typing_a_name(const WalletState& w) { return w.delete_question.asks_name(); }

// Short aliases keep each row of the table on a few lines.
constexpr InputMode kNormal = InputMode::Normal;
constexpr InputMode kText = InputMode::TextEntry;
constexpr InputMode kChoice = InputMode::Choice;

// Builds the facts for one view. Fields a row does not name keep their defaults. A row with
// frame_for sizes its own popup, while the other drawn rows give percent, height, title and kind.
// target tells which dialog's stored wallet id the view works on, and status tells which status
// line it writes to.
constexpr WalletViewFacts row(WalletView view) {
  using V = WalletView;
  using namespace ui;  // the dialogs' drawing functions, named in every row
  switch (view) {
    case V::List:
      // List is the only row with no draw function; complete() requires that the row with no draw
      // sits at index 0.
      return {.name = "List", .input = kNormal, .handle_key = handle_wallet_list_key, .hints = list_hints};
    case V::SelectChainNetwork:
      return {.name = "SelectChainNetwork", .input = kNormal, .handle_key = handle_select_chain_network_key,
              .draw = draw_select_chain_network_dialog, .frame_for = select_chain_network_frame,
              .hints = select_hints, .status = StatusRecord::Creation};
    case V::Create:
      return {.name = "Create", .input = kText, .handle_key = handle_create_key, .draw = draw_create_dialog,
              .percent = 50, .height = 14, .title = "Create New Wallet", .kind = K::Success, .hints = create_hints,
              .status = StatusRecord::Creation};
    case V::Import:
      return {.name = "Import", .input = kNormal, .handle_key = handle_import_key, .draw = draw_import_dialog,
              .percent = 50, .height = 12, .title = "Import Wallet", .kind = K::Success, .hints = import_hints,
              .status = StatusRecord::Creation};
    case V::SelectDerivation:
      return {.name = "SelectDerivation", .input = kChoice, .handle_key = handle_select_derivation_key,
              .draw = draw_select_derivation_dialog, .percent = 65, .height = 18, .title = "Select Wallet Type",
              .kind = K::Info, .hints = select_hints, .status = StatusRecord::Creation};
    case V::ImportSeed:
      // secret marks the views where a seed, key, key-file path or password is typed.
      return {.name = "ImportSeed", .input = kText, .secret = true, .handle_key = handle_import_seed_key,
              .draw = draw_import_seed_dialog, .frame_for = import_seed_frame, .hints = submit_hints,
              .status = StatusRecord::Creation};
    case V::ImportPrivateKey:
      return {.name = "ImportPrivateKey", .input = kText, .secret = true, .handle_key = handle_import_privkey_key,
              .draw = draw_import_private_key_dialog, .percent = 70, .height = 18,
              .title = "Import from Private Key", .kind = K::Success, .hints = submit_hints,
              .status = StatusRecord::Creation};
    case V::SelectProtection:
      return {.name = "SelectProtection", .input = kChoice, .handle_key = handle_select_protection_key,
              .draw = draw_select_protection_dialog, .percent = 55, .height = 18, .title = "Select Protection Level",
              .kind = K::Info, .hints = select_hints, .status = StatusRecord::Creation};
    case V::EnterKeyFilePath:
      return {.name = "EnterKeyFilePath", .input = kText, .secret = true,
              .handle_key = handle_enter_key_file_path_key, .draw = draw_enter_key_file_path_dialog, .percent = 60,
              .height = 14, .title = "Enter Key File Path", .kind = K::Success, .hints = submit_hints,
              .status = StatusRecord::Creation};
    case V::SetPassword:
      return {.name = "SetPassword", .input = kText, .secret = true, .handle_key = handle_set_password_key,
              .draw = draw_set_password_dialog, .percent = 50, .height = 12, .title = "Set Encryption Password",
              .kind = K::Success, .hints = submit_hints, .status = StatusRecord::Creation};
    case V::ConfirmPassword:
      return {.name = "ConfirmPassword", .input = kText, .secret = true, .handle_key = handle_confirm_password_key,
              .draw = draw_confirm_password_dialog, .percent = 50, .height = 12, .title = "Confirm Password",
              .kind = K::Success, .hints = submit_hints, .status = StatusRecord::Creation};
    case V::EnterPassword:
      // The password prompt for private data shares the Secrets target and status line with
      // ShowSeed and the change-protection views.
      return {.name = "EnterPassword", .input = kText, .secret = true, .handle_key = handle_enter_password_key,
              .draw = draw_enter_password_dialog, .percent = 50, .height = 14, .title = "Enter Password",
              .kind = K::Success, .hints = submit_hints, .target = ViewTarget::Secrets,
              .status = StatusRecord::Secrets,
              .question = {"shown", "the prompt was"}};
    case V::ShowSeed:
      return {.name = "ShowSeed", .input = kNormal, .handle_key = handle_show_seed_key, .draw = draw_show_seed_dialog,
              .percent = 80, .height = 24, .title = "Private Data - KEEP SECRET!", .kind = K::Danger,
              .hints = copy_hints, .target = ViewTarget::Secrets, .status = StatusRecord::Secrets};
    case V::Details:
      return {.name = "Details", .input = kNormal, .takes_text = editing_a_setting, .handle_key = handle_details_key,
              .draw = draw_details_dialog, .percent = 75, .height = 34, .title = "Wallet Details", .kind = K::Info,
              .hints = details_hints, .target = ViewTarget::Details, .status = StatusRecord::Details};
    case V::Receive:
      // Receive names a target but no status record, so it uses the member's default.
      return {.name = "Receive", .input = kNormal, .handle_key = handle_receive_key, .draw = draw_receive_dialog,
              .frame_for = receive_frame, .hints = copy_hints, .target = ViewTarget::Receive};
    case V::Transfer:
      return {.name = "Transfer", .input = kText, .handle_key = handle_transfer_key, .draw = draw_transfer_dialog,
              .percent = 60, .height = 18, .title = "Transfer Funds", .kind = K::Success, .hints = send_hints,
              .target = ViewTarget::Transfer, .status = StatusRecord::Transfer};
    case V::TransferConfirm:
      // The review and the password prompt share the Transfer target and status line with the
      // form. A message set in one stays in view across these switches, and hand_over_status finds
      // nothing to move.
      return {.name = "TransferConfirm", .input = kNormal, .handle_key = handle_transfer_confirm_key,
              .draw = draw_transfer_confirm_dialog, .frame_for = transfer_confirm_frame, .hints = confirm_hints,
              .target = ViewTarget::Transfer, .status = StatusRecord::Transfer,
              .question = {"sent", "the review was"}};
    case V::TransferPassword:
      return {.name = "TransferPassword", .input = kText, .secret = true,
              .handle_key = handle_transfer_password_key, .draw = draw_transfer_password_dialog, .percent = 50,
              .height = 10, .title = "Enter Wallet Password", .kind = K::Warning, .hints = submit_hints,
              .target = ViewTarget::Transfer, .status = StatusRecord::Transfer};
    case V::Airdrop:
      return {.name = "Airdrop", .input = kText, .handle_key = handle_airdrop_key, .draw = draw_airdrop_dialog,
              .percent = 50, .height = 14, .title = "Airdrop SOL (Devnet/Testnet)", .kind = K::Success,
              .hints = airdrop_hints, .status = StatusRecord::Airdrop};
    case V::DeleteConfirm:
      return {.name = "DeleteConfirm", .input = kNormal, .takes_text = typing_a_name,
              .handle_key = handle_wallet_delete_confirm_key, .draw = draw_delete_confirm_dialog,
              .frame_for = delete_confirm_frame, .hints = confirm_hints, .target = ViewTarget::Delete,
              .question = {"deleted", "the question was"}};
    case V::ChangeProtectionCurrentPassword:
      return {.name = "ChangeProtectionCurrentPassword", .input = kText, .secret = true,
              .handle_key = handle_change_protection_current_password_key,
              .draw = draw_change_protection_current_password_dialog, .percent = 50, .height = 12,
              .title = "Change Protection - Enter Current Password", .kind = K::Success, .hints = submit_hints,
              .target = ViewTarget::Secrets, .status = StatusRecord::Secrets};
    case V::ChangeProtectionSelect:
      return {.name = "ChangeProtectionSelect", .input = kChoice, .handle_key = handle_change_protection_select_key,
              .draw = draw_change_protection_select_dialog, .percent = 50, .height = 14,
              .title = "Change Protection - Select New Level", .kind = K::Info, .hints = select_hints,
              .target = ViewTarget::Secrets, .status = StatusRecord::Secrets};
    case V::ChangeProtectionNewPassword:
      return {.name = "ChangeProtectionNewPassword", .input = kText, .secret = true,
              .handle_key = handle_change_protection_new_password_key,
              .draw = draw_change_protection_new_password_dialog, .percent = 50, .height = 14,
              .title = "Change Protection - Set New Password", .kind = K::Success, .hints = submit_hints,
              .target = ViewTarget::Secrets, .status = StatusRecord::Secrets};
    case V::ChangeProtectionKeyFile:
      return {.name = "ChangeProtectionKeyFile", .input = kText, .secret = true,
              .handle_key = handle_change_protection_keyfile_key, .draw = draw_change_protection_key_file_dialog,
              .percent = 60, .height = 12, .title = "Change Protection - Enter KeyFile Path", .kind = K::Success,
              .hints = submit_hints, .target = ViewTarget::Secrets, .status = StatusRecord::Secrets};
    case V::ImportCheckingBalances:
      return {.name = "ImportCheckingBalances", .input = kNormal, .handle_key = handle_import_checking_balances_key,
              .draw = draw_import_checking_balances_dialog, .percent = 50, .height = 8,
              .title = "Smart Import - Checking Balances", .kind = K::Info, .hints = checking_hints,
              .status = StatusRecord::Creation};
    case V::ImportSelectCandidate:
      return {.name = "ImportSelectCandidate", .input = kNormal, .handle_key = handle_import_select_candidate_key,
              .draw = draw_import_select_candidate_dialog, .frame_for = import_select_candidate_frame,
              .hints = select_hints, .status = StatusRecord::Creation};
    case V::ImportManualAccountIndex:
      return {.name = "ImportManualAccountIndex", .input = kText,
              .handle_key = handle_import_manual_account_index_key, .draw = draw_import_manual_account_index_dialog,
              .percent = 60, .height = 12, .title = "Manual Account Index", .kind = K::Success, .hints = submit_hints,
              .status = StatusRecord::Creation};
    case V::Rename:
      return {.name = "Rename", .input = kText, .handle_key = handle_rename_key, .draw = draw_rename_dialog,
              .percent = 50, .height = 10, .title = "Rename Wallet", .kind = K::Success, .hints = rename_hints,
              .target = ViewTarget::Rename, .status = StatusRecord::Rename};
    case V::TokenTransfer:
      // The token transfer uses the same send hints, target and status line as the SOL transfer.
      return {.name = "TokenTransfer", .input = kText, .handle_key = handle_token_transfer_key,
              .draw = draw_token_transfer_dialog, .frame_for = token_transfer_frame, .hints = send_hints,
              .target = ViewTarget::Transfer, .status = StatusRecord::Transfer};
    case V::TokenTransferConfirm:
      return {.name = "TokenTransferConfirm", .input = kNormal, .handle_key = handle_token_transfer_confirm_key,
              .draw = draw_token_transfer_confirm_dialog, .frame_for = token_transfer_confirm_frame,
              .hints = confirm_hints,
              .target = ViewTarget::Transfer, .status = StatusRecord::Transfer,
              .question = {"sent", "the review was"}};
    case V::TokenTransferPassword:
      return {.name = "TokenTransferPassword", .input = kText, .secret = true,
              .handle_key = handle_token_transfer_password_key, .draw = draw_token_transfer_password_dialog,
              .percent = 50, .height = 10, .title = "Enter Wallet Password", .kind = K::Warning,
              .hints = submit_hints, .target = ViewTarget::Transfer, .status = StatusRecord::Transfer};
    case V::CloseEmptyTokens:
      // Closing empty token accounts targets Details, so it works on the wallet that Details has
      // open.
      return {.name = "CloseEmptyTokens", .input = kNormal, .handle_key = handle_close_empty_tokens_key,
              .draw = draw_close_empty_tokens_dialog, .percent = 60, .height = 14,
              .title = "Close Empty Token Accounts", .kind = K::Warning, .hints = confirm_hints,
              .target = ViewTarget::Details, .status = StatusRecord::Details,
              .question = {"closed", "the question was"}};
    case V::CloseTokensPassword:
      return {.name = "CloseTokensPassword", .input = kText, .secret = true,
              .handle_key = handle_close_tokens_password_key, .draw = draw_close_tokens_password_dialog,
              .percent = 50, .height = 10, .title = "Enter Password", .kind = K::Warning, .hints = submit_hints,
              .target = ViewTarget::Details, .status = StatusRecord::Details};
    case V::TokenDetails:
      return {.name = "TokenDetails", .input = kNormal, .handle_key = handle_token_details_key,
              .draw = draw_token_details_dialog, .frame_for = token_details_frame, .hints = token_details_hints,
              .target = ViewTarget::Details, .status = StatusRecord::Details};
    case V::History:
      // History has neither target nor status record, so wallet_in_view falls back to the list
      // selection here.
      return {.name = "History", .input = kNormal, .handle_key = handle_history_key, .draw = draw_history_dialog,
              .frame_for = history_frame, .hints = history_hints};
    case V::Swap:
      // The swap's wallet id lives in MoneyState, not in WalletState, as dialog_target shows.
      return {.name = "Swap", .input = kText, .handle_key = handle_swap_key, .draw = draw_swap_dialog,
              .percent = 60, .height = 22, .title = "Swap Tokens", .kind = K::Success, .hints = swap_hints,
              .target = ViewTarget::Swap, .status = StatusRecord::Swap};
    case V::SwapQuote:
      return {.name = "SwapQuote", .input = kNormal, .handle_key = handle_swap_quote_key,
              .draw = draw_swap_quote_dialog, .percent = 60, .height = 18, .title = "Swap Quote", .kind = K::Warning,
              .hints = confirm_hints, .target = ViewTarget::Swap, .status = StatusRecord::Swap,
              .question = {"swapped", "the quote was"}};
    case V::SwapPassword:
      return {.name = "SwapPassword", .input = kText, .secret = true, .handle_key = handle_swap_password_key,
              .draw = draw_swap_password_dialog, .percent = 50, .height = 12, .title = "Swap - Enter Password",
              .kind = K::Warning, .hints = submit_hints, .target = ViewTarget::Swap, .status = StatusRecord::Swap};
  }
  // Reached only for a value outside the enumerators, where behaviour is undefined. During
  // constant evaluation it fails to compile instead.
  std::unreachable();
}

// Filled at compile time: index i holds the row of the view whose value is i, which assumes the
// enumerators run from 0 to kWalletViewCount - 1. The array is value-initialized first and then
// every slot is overwritten.
constexpr std::array<WalletViewFacts, kWalletViewCount> kFacts = [] {
  std::array<WalletViewFacts, kWalletViewCount> rows{};
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = row(static_cast<WalletView>(i));
  return rows;
}();

// Every view has its handler and hints; only the list goes without a dialog.
constexpr bool complete() {
  for (std::size_t i = 0; i < kFacts.size(); ++i) {
    const auto& f = kFacts[i];
    if (f.name.empty() || !f.handle_key || !f.hints) return false;
    // Since List is the only row without draw, passing this check also pins List as enumerator 0.
    if ((i == 0) != (f.draw == nullptr)) return false;
    // A drawn dialog without its own frame function needs a nonzero percent and height and a title
    // for the default popup.
    if (f.draw && !f.frame_for && (f.percent == 0 || f.height == 0 || f.title.empty())) return false;
  }
  return true;
}
static_assert(complete());

}  // namespace

// Indexes kFacts directly by the enum's value, relying on the ordering described there.
const WalletViewFacts& wallet_view_facts(WalletView view) { return kFacts[static_cast<std::size_t>(view)]; }

// Maps the view's target kind to the id its dialog stored. In TransferPassword, for example, the
// target is Transfer, so the answer is w.transfer.wallet, which may itself be empty. Views with
// target None, such as List and History, give nullopt.
std::optional<vorn_codec::Uuid> dialog_target(const WalletState& w, const MoneyState& money) {
  switch (wallet_view_facts(w.view).target) {
    case ViewTarget::None: return std::nullopt;
    case ViewTarget::Details: return w.details.wallet;
    case ViewTarget::Transfer: return w.transfer.wallet;
    case ViewTarget::Swap: return money.swap.wallet;
    case ViewTarget::Secrets: return w.secrets.wallet;
    case ViewTarget::Rename: return w.rename.wallet;
    case ViewTarget::Delete: return w.deleting;
    case ViewTarget::Receive: return w.receiving;
  }
  // Reached only for a value outside the enumerators.
  return std::nullopt;
}

std::optional<vorn_codec::Uuid> dialog_target(const WalletsTab& tab) { return dialog_target(tab.state, tab.money); }

// Searches the given wallets by id, in order. Null comes back when the view has no target, when
// its id is unset, or when no wallet holds that id any more, for example after a deletion.
const vorn_wallet::Wallet* dialog_wallet(const WalletState& state, const MoneyState& money,
                                         const std::vector<vorn_wallet::Wallet>& wallets) {
  const auto id = dialog_target(state, money);
  if (!id) return nullptr;
  const auto found = std::find_if(wallets.begin(), wallets.end(), [&](const auto& w) { return w.id == *id; });
  return found == wallets.end() ? nullptr : &*found;
}

// Only ShowSeed is reported as able to stay open after its wallet is gone.
bool outlives_its_wallet(WalletView view) { return view == WalletView::ShowSeed; }

const vorn_wallet::Wallet* WalletsTab::dialog_wallet(const Uses& uses) const {
  return tui::dialog_wallet(state, money, uses.shell.wallets());
}
// When the view has a target, its wallet, or null, is returned even if a list row is selected.
// Only views without a target fall back to the selection.
const vorn_wallet::Wallet* WalletsTab::wallet_in_view(const Uses& uses) const {
  return dialog_target(*this) ? dialog_wallet(uses) : selected(uses);
}
// Same lookup as the tab's, but over the screen's shared wallet list instead of the shell's.
const vorn_wallet::Wallet* WalletScreen::dialog_wallet() const {
  return tui::dialog_wallet(wallet_state, money, shared.wallets);
}

namespace {

// One switch for both constnesses of the records.
template <class State, class Money>
auto& status_of(State& state, Money& money, WalletView view) {
  // State and Money are deduced as const or mutable, so the returned auto& keeps the caller's
  // constness.
  switch (wallet_view_facts(view).status) {
    case StatusRecord::List: return state.status;
    case StatusRecord::Creation: return state.creation.status;
    case StatusRecord::Details: return state.details.status;
    case StatusRecord::Transfer: return state.transfer.status;
    case StatusRecord::Swap: return money.swap.status;
    case StatusRecord::Secrets: return state.secrets.status;
    case StatusRecord::Rename: return state.rename.status;
    case StatusRecord::Airdrop: return state.airdrop.status;
  }
  // Reached only for a value outside the enumerators; it falls back to the list line.
  return state.status;
}

// Lines count as the same only when text, kind and time all match, so the same message said again
// later counts as a change.
bool same(const StatusLine& a, const StatusLine& b) {
  return a.text == b.text && a.kind == b.kind && a.set_at == b.set_at;
}

}  // namespace

StatusLine& view_status(WalletState& state, MoneyState& money, WalletView view) {
  return status_of(state, money, view);
}
const StatusLine& view_status(const WalletState& state, const MoneyState& money, WalletView view) {
  return status_of(state, money, view);
}

// status() follows state.view, so setting or clearing before a view switch hits the old view's
// line, and doing it after hits the new one's.
StatusLine& WalletsTab::status() { return view_status(state, money, state.view); }
const StatusLine& WalletsTab::status() const { return view_status(state, money, state.view); }
const StatusLine& WalletScreen::status() const { return view_status(wallet_state, money, wallet_state.view); }

// Clears every dialog line except the one the current view writes to. The list line, state.status,
// is not in the set and is never cleared here. In the list view no dialog line is the open one, so
// all seven are emptied.
void WalletsTab::drop_closed_dialog_lines() {
  const StatusLine& open = status();
  for (StatusLine* line : {&state.creation.status, &state.details.status, &state.transfer.status, &money.swap.status,
                           &state.secrets.status, &state.rename.status, &state.airdrop.status}) {
    if (line != &open) line->clear();
  }
}

// Closed dialogs lose their lines first, then the list line expires on its own clock. The open
// dialog's line expires too unless it is the list line itself, so no line is expired twice.
void WalletsTab::expire_status(Instant now) {
  drop_closed_dialog_lines();
  state.status.expire(now);
  if (&status() != &state.status) status().expire(now);
}

// Takes the view that was left and copies of that view's line and of the list line from before. If
// the old line changed and the new one got nothing of its own, the old message moves to the new
// line; then closed dialog lines are cleared, the old one included. For example, with from set to
// Airdrop after a mainnet refusal, the list line still equals list_before, so the error moves to
// the list and the Airdrop line is emptied.
void WalletsTab::hand_over_status(WalletView from, const StatusLine& before, const StatusLine& list_before) {
  StatusLine& left = view_status(state, money, from);
  StatusLine& shown = status();
  // Views that share one record, such as Transfer and TransferConfirm, have nothing to hand over.
  if (&left == &shown) return;
  // A closed dialog's line starts empty, so a dialog's line with anything on
  // it was said to after the view changed: that is the newer message.
  const bool shown_said = &shown == &state.status ? !same(shown, list_before) : shown.text || shown.set_at;
  // The whole line is copied, with its text, kind and time.
  if (!same(left, before) && !shown_said) shown = left;
  drop_closed_dialog_lines();
}

}  // namespace vorn::tui
