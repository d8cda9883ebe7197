// The frame shared by the Wallets tab's dialogs: where each popup sits, its
// size, title and border, and the dispatch to the open view's drawing.
#include <algorithm>
#include <array>

#include "term/clear.hpp"
#include "tui/qr_code.hpp"
#include "tui/ui_wallet_dialogs.hpp"

namespace vorn::tui::ui {

using namespace vorn_term;

// The width is percent of the area, computed in 32 bits, and never more than the area. For
// example, an area 120 wide at 50% gives width 60 and left 30; at 150% it gives width 120 and left
// 0. The height is capped at the area's height. A popup taller than the area starts at the top.
Rect centered_popup(Rect area, std::uint16_t percent, std::uint16_t height) {
  const std::uint32_t wanted_width = static_cast<std::uint32_t>(area.width) * percent / 100;
  const auto width = static_cast<std::uint16_t>(std::min<std::uint32_t>(wanted_width, area.width));
  const auto rows = std::min(height, area.height);
  const auto top = static_cast<std::uint16_t>(height > area.height ? 0 : (area.height - height) / 2);
  const auto left = static_cast<std::uint16_t>(wanted_width > area.width ? 0 : (area.width - width) / 2);
  return Rect{static_cast<std::uint16_t>(area.x + left), static_cast<std::uint16_t>(area.y + top), width, rows};
}

// The index is wrapped twice so negative spinner values still land in 0..9. For example, -1 gives
// 9.
std::string_view spinner_glyph(std::int8_t spinner) {
  static constexpr std::array<std::string_view, 10> kFrames = {"⠋", "⠙", "⠹", "⠸", "⠼", "⠴", "⠦", "⠧", "⠇", "⠏"};
  const int index = ((static_cast<int>(spinner) % 10) + 10) % 10;
  return kFrames[static_cast<std::size_t>(index)];
}

// Returns the token a wallet dialog refers to. The wallet is dialog_wallet_id if set, else the
// selected wallet, and token_selection indexes its token list. It returns nullptr when there is no
// selection, no wallet, no list for that wallet, or an index past the list's end.
const vorn_wallet::TokenBalance* dialog_token(const App& app) {
  const auto& w = app.wallet_state;
  if (!w.token_selection) return nullptr;
  std::optional<vorn_codec::Uuid> id = w.dialog_wallet_id;
  if (!id && w.selected()) id = w.selected()->id;
  if (!id) return nullptr;
  auto list = w.token_lists.find(*id);
  if (list == w.token_lists.end() || *w.token_selection >= list->second.size()) return nullptr;
  return &list->second[*w.token_selection];
}

// The receive dialog is 12 rows by default. With a code of n lines it is n + 11 rows, but only
// when n + 15 fits the terminal. For example, 14 lines on a 40-row terminal give 25 rows; on a
// 28-row terminal, 29 does not fit and the height stays 12.
DialogFrame receive_dialog_frame(std::optional<std::size_t> qr_lines, std::uint16_t terminal_height) {
  std::uint16_t height = 12;
  if (qr_lines && *qr_lines + 15 <= terminal_height) height = static_cast<std::uint16_t>(*qr_lines + 11);
  return {60, height, "Receive", PopupKind::Info};
}

namespace {

// The title uses the token's symbol when there is one, then its short mint form, then a generic
// title when no token is set.
std::string token_transfer_title(const App& app) {
  const auto& token = app.wallet_state.transfer_token;
  if (!token) return "Transfer Token";
  if (token->symbol) return "Transfer " + *token->symbol;
  return "Transfer " + vorn_wallet::short_mint(*token);
}

// The title tries, in order: name with symbol, name alone, symbol alone, then the generic title.
// The generic title is also used when dialog_token finds no token.
std::string token_details_title(const App& app) {
  const auto* token = dialog_token(app);
  if (!token) return "Token Details";
  if (token->name && token->symbol) return *token->name + " (" + *token->symbol + ")";
  if (token->name) return *token->name;
  if (token->symbol) return *token->symbol;
  return "Token Details";
}

// The count is (module rows + 3) / 2, rounded down. For example, 25 module rows give 14 lines. It
// returns nullopt when no wallet is selected, its address is empty, or qr_module_rows gives
// nothing.
std::optional<std::size_t> receive_qr_line_count(const App& app) {
  const auto* wallet = app.wallet_state.selected();
  if (!wallet || wallet->public_address.empty()) return std::nullopt;
  auto rows = qr_module_rows(wallet->public_address);
  if (!rows) return std::nullopt;
  return (rows->size() + 3) / 2;
}

}  // namespace

// Maps the open wallet view to its popup's percent width, height, title and border kind. The List
// view has no popup. Most entries are fixed. Receive, ImportSelectCandidate and History take their
// height from the data or the terminal, ImportSeed grows two rows for manual derivation, and some
// titles depend on state.
std::optional<DialogFrame> dialog_frame(const App& app, Rect area) {
  const auto& w = app.wallet_state;
  using K = PopupKind;
  switch (w.view) {
    case WalletView::List: return std::nullopt;
    case WalletView::SelectChainNetwork:
      return DialogFrame{55, 14,
                         w.create_mode ? "Select Chain & Network (New Wallet)" : "Select Chain & Network (Import)",
                         K::Info};
    case WalletView::Create: return DialogFrame{50, 14, "Create New Wallet", K::Success};
    case WalletView::Import: return DialogFrame{50, 12, "Import Wallet", K::Success};
    case WalletView::SelectDerivation: return DialogFrame{65, 18, "Select Wallet Type", K::Info};
    case WalletView::ImportSeed:
      return DialogFrame{70, static_cast<std::uint16_t>(w.manual_derivation ? 19 : 17), "Import from Seed Phrase",
                         K::Success};
    case WalletView::ImportPrivateKey: return DialogFrame{70, 18, "Import from Private Key", K::Success};
    case WalletView::SelectProtection: return DialogFrame{55, 18, "Select Protection Level", K::Info};
    case WalletView::EnterKeyFilePath: return DialogFrame{60, 14, "Enter Key File Path", K::Success};
    case WalletView::SetPassword: return DialogFrame{50, 12, "Set Encryption Password", K::Success};
    case WalletView::ConfirmPassword: return DialogFrame{50, 12, "Confirm Password", K::Success};
    case WalletView::EnterPassword: return DialogFrame{50, 14, "Enter Password", K::Success};
    case WalletView::ShowSeed: return DialogFrame{80, 24, "Private Data - KEEP SECRET!", K::Danger};
    case WalletView::Details: return DialogFrame{75, 34, "Wallet Details", K::Info};
    case WalletView::Receive: return receive_dialog_frame(receive_qr_line_count(app), area.height);
    case WalletView::Transfer: return DialogFrame{60, 18, "Transfer Funds", K::Success};
    case WalletView::TransferConfirm: return DialogFrame{60, 16, "Confirm Transfer", K::Warning};
    case WalletView::TransferPassword: return DialogFrame{50, 10, "Enter Wallet Password", K::Warning};
    case WalletView::Airdrop: return DialogFrame{50, 14, "Airdrop SOL (Devnet/Testnet)", K::Success};
    case WalletView::DeleteConfirm: return DialogFrame{50, 12, "Confirm Delete", K::Danger};
    case WalletView::ChangeProtectionCurrentPassword:
      return DialogFrame{50, 12, "Change Protection - Enter Current Password", K::Success};
    case WalletView::ChangeProtectionSelect: return DialogFrame{50, 14, "Change Protection - Select New Level", K::Info};
    case WalletView::ChangeProtectionNewPassword:
      return DialogFrame{50, 14, "Change Protection - Set New Password", K::Success};
    case WalletView::ChangeProtectionKeyFile:
      return DialogFrame{60, 12, "Change Protection - Enter KeyFile Path", K::Success};
    case WalletView::ImportCheckingBalances: return DialogFrame{50, 8, "Smart Import - Checking Balances", K::Info};
    case WalletView::ImportSelectCandidate: {
      const std::size_t n = w.derivation_candidates.size();
      // The height is 3 rows per candidate plus 8, at most 24. For example, 3 candidates give 17
      // rows, and 6 candidates would need 26 but get 24.
      return DialogFrame{70, static_cast<std::uint16_t>(std::min<std::size_t>(3 * n + 8, 24)), "Select Account", K::Info};
    }
    case WalletView::ImportManualAccountIndex: return DialogFrame{60, 12, "Manual Account Index", K::Success};
    case WalletView::Rename: return DialogFrame{50, 10, "Rename Wallet", K::Success};
    case WalletView::TokenTransfer: return DialogFrame{60, 20, token_transfer_title(app), K::Success};
    case WalletView::TokenTransferConfirm: return DialogFrame{60, 18, "Confirm Token Transfer", K::Warning};
    case WalletView::TokenTransferPassword: return DialogFrame{50, 10, "Enter Wallet Password", K::Warning};
    case WalletView::CloseEmptyTokens: return DialogFrame{60, 14, "Close Empty Token Accounts", K::Warning};
    case WalletView::CloseTokensPassword: return DialogFrame{50, 10, "Enter Password", K::Warning};
    case WalletView::TokenDetails: return DialogFrame{65, 18, token_details_title(app), K::Info};
    case WalletView::History: {
      // The height is the terminal height less four, at least 10. For example, 40 rows give 36 and
      // 12 rows give 10. centered_popup later caps it at the terminal height.
      const auto height = static_cast<std::uint16_t>(std::max(area.height - 4, 10));
      std::string title = "Transaction History";
      if (w.history_loading) title += " (" + std::string(spinner_glyph(app.spinner)) + " loading...)";
      return DialogFrame{90, height, std::move(title), K::Info};
    }
    case WalletView::Swap: return DialogFrame{60, 22, "Swap Tokens", K::Success};
    case WalletView::SwapQuote: return DialogFrame{60, 18, "Swap Quote", K::Warning};
    case WalletView::SwapPassword: return DialogFrame{50, 12, "Swap - Enter Password", K::Warning};
  }
  // This is reached only for a view value that none of the cases above names.
  return std::nullopt;
}

// Clears the centred popup rect, draws the border block styled by the dialog's kind, and returns
// the rect inside the border where the view's content goes.
Rect open_dialog(Frame& frame, const Theme& theme, const DialogFrame& dialog) {
  const Rect area = centered_popup(frame.area(), dialog.percent, dialog.height);
  frame.render_widget(Clear{}, area);
  const Block block = popup_block(dialog.title, dialog.kind, theme);
  frame.render_widget(block, area);
  return block.inner(area);
}

// Returns an empty rect when no popup is open, so nothing is cleared or drawn.
Rect open_dialog(Frame& frame, const App& app) {
  auto dialog = dialog_frame(app, frame.area());
  if (!dialog) return Rect{};
  return open_dialog(frame, app.theme, *dialog);
}

// Dispatches to the drawing function of the open wallet view. The List view draws nothing here.
// Each of the other views has exactly one case.
void draw_wallet_overlay(Frame& frame, const App& app) {
  switch (app.wallet_state.view) {
    case WalletView::List: return;
    case WalletView::SelectChainNetwork: draw_select_chain_network_dialog(frame, app); return;
    case WalletView::Create: draw_create_dialog(frame, app); return;
    case WalletView::Import: draw_import_dialog(frame, app); return;
    case WalletView::SelectDerivation: draw_select_derivation_dialog(frame, app); return;
    case WalletView::ImportSeed: draw_import_seed_dialog(frame, app); return;
    case WalletView::ImportPrivateKey: draw_import_private_key_dialog(frame, app); return;
    case WalletView::SelectProtection: draw_select_protection_dialog(frame, app); return;
    case WalletView::EnterKeyFilePath: draw_enter_key_file_path_dialog(frame, app); return;
    case WalletView::SetPassword: draw_set_password_dialog(frame, app); return;
    case WalletView::ConfirmPassword: draw_confirm_password_dialog(frame, app); return;
    case WalletView::EnterPassword: draw_enter_password_dialog(frame, app); return;
    case WalletView::ShowSeed: draw_show_seed_dialog(frame, app); return;
    case WalletView::Details: draw_details_dialog(frame, app); return;
    case WalletView::Receive: draw_receive_dialog(frame, app); return;
    case WalletView::Transfer: draw_transfer_dialog(frame, app); return;
    case WalletView::TransferConfirm: draw_transfer_confirm_dialog(frame, app); return;
    case WalletView::TransferPassword: draw_transfer_password_dialog(frame, app); return;
    case WalletView::Airdrop: draw_airdrop_dialog(frame, app); return;
    case WalletView::DeleteConfirm: draw_delete_confirm_dialog(frame, app); return;
    case WalletView::ChangeProtectionCurrentPassword: draw_change_protection_current_password_dialog(frame, app); return;
    case WalletView::ChangeProtectionSelect: draw_change_protection_select_dialog(frame, app); return;
    case WalletView::ChangeProtectionNewPassword: draw_change_protection_new_password_dialog(frame, app); return;
    case WalletView::ChangeProtectionKeyFile: draw_change_protection_key_file_dialog(frame, app); return;
    case WalletView::ImportCheckingBalances: draw_import_checking_balances_dialog(frame, app); return;
    case WalletView::ImportSelectCandidate: draw_import_select_candidate_dialog(frame, app); return;
    case WalletView::ImportManualAccountIndex: draw_import_manual_account_index_dialog(frame, app); return;
    case WalletView::Rename: draw_rename_dialog(frame, app); return;
    case WalletView::TokenTransfer: draw_token_transfer_dialog(frame, app); return;
    case WalletView::TokenTransferConfirm: draw_token_transfer_confirm_dialog(frame, app); return;
    case WalletView::TokenTransferPassword: draw_token_transfer_password_dialog(frame, app); return;
    case WalletView::CloseEmptyTokens: draw_close_empty_tokens_dialog(frame, app); return;
    case WalletView::CloseTokensPassword: draw_close_tokens_password_dialog(frame, app); return;
    case WalletView::TokenDetails: draw_token_details_dialog(frame, app); return;
    case WalletView::History: draw_history_dialog(frame, app); return;
    case WalletView::Swap: draw_swap_dialog(frame, app); return;
    case WalletView::SwapQuote: draw_swap_quote_dialog(frame, app); return;
    case WalletView::SwapPassword: draw_swap_password_dialog(frame, app); return;
  }
}

}  // namespace vorn::tui::ui
