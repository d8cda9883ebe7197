// The Wallets tab's dialogs: the frame every popup shares (size, title, border
// kind) and one drawing function per view. Drawing only reads the tab (WalletScreen).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "term/frame.hpp"
#include "db/transaction_row.hpp"
#include "tui/theme.hpp"
#include "wallet/wallet_types.hpp"
#include "tui/common.hpp"
#include "tui/wallets/wallets_tab.hpp"

namespace vorn::tui::ui {

struct DialogFrame {
  std::uint16_t percent = 50;  // width, percent of the terminal width
  std::uint16_t height = 10;   // rows, borders included
  std::string title;
  PopupKind kind = PopupKind::Info;
  friend bool operator==(const DialogFrame&, const DialogFrame&) = default;
};

// Centred on the whole area, the spare cells split with the extra one at the
// right and bottom; never larger than the area.
vorn_term::Rect centered_popup(vorn_term::Rect area, std::uint16_t percent, std::uint16_t height);

// The open dialog's frame on a terminal of `area`; none for the list.
std::optional<DialogFrame> dialog_frame(const WalletScreen& screen, vorn_term::Rect area);
// Receive's frame given the QR code's line count (none: no code made).
DialogFrame receive_dialog_frame(std::optional<std::size_t> qr_lines, std::uint16_t terminal_height);
// The frames that depend on the state (ui_wallet_frame.cpp); the fixed ones are
// rows of the views' table (wallet_view_facts.cpp).
DialogFrame select_chain_network_frame(const WalletScreen& screen, vorn_term::Rect area);
DialogFrame import_seed_frame(const WalletScreen& screen, vorn_term::Rect area);
DialogFrame receive_frame(const WalletScreen& screen, vorn_term::Rect area);
DialogFrame import_select_candidate_frame(const WalletScreen& screen, vorn_term::Rect area);
DialogFrame token_transfer_frame(const WalletScreen& screen, vorn_term::Rect area);
// A confirm dialog whose transaction is under way is titled so, not "Confirm".
DialogFrame transfer_confirm_frame(const WalletScreen& screen, vorn_term::Rect area);
DialogFrame token_transfer_confirm_frame(const WalletScreen& screen, vorn_term::Rect area);
DialogFrame token_details_frame(const WalletScreen& screen, vorn_term::Rect area);
DialogFrame history_frame(const WalletScreen& screen, vorn_term::Rect area);
// The delete question as tall and wide as what it shows needs (ui_wallet_delete.cpp).
DialogFrame delete_confirm_frame(const WalletScreen& screen, vorn_term::Rect area);
// The token the token dialogs refer to: the transfer's token, or the selected
// row of the dialog wallet's token list.
const vorn_wallet::TokenBalance* dialog_token(const WalletState& w, const SharedData& shared);

// The five cells of a history row: date, direction, amount, counterparty, status.
std::vector<std::string> history_cells(const vorn_db::TransactionRow& row);

// One of the ten braille frames; negative indexes wrap.
std::string_view spinner_glyph(std::int8_t spinner);

// Clears the dialog's rectangle, draws its block and returns the inner area.
vorn_term::Rect open_dialog(vorn_term::Frame& frame, const Theme& theme, const DialogFrame& dialog);
// The same for the open view's frame (the view must not be List).
vorn_term::Rect open_dialog(vorn_term::Frame& frame, const WalletScreen& screen);

// What became of the wallet's sends (its kept sends, then its lost ones), as
// lines wrapped to `width`, each coloured by how it reads: landed green, did
// not land red, not known yet yellow.
std::vector<vorn_term::Line> send_note_lines(const WalletScreen& screen, const vorn_codec::Uuid& wallet,
                                             std::size_t width);

// The list and its status line.
void draw_wallets(vorn_term::Frame& frame, const WalletScreen& screen, vorn_term::Rect area);
// Draws the open view's dialog over everything; nothing for the list.
void draw_wallet_overlay(vorn_term::Frame& frame, const WalletScreen& screen);

// Creation and import (ui_wallet_create.cpp).
void draw_select_chain_network_dialog(vorn_term::Frame& frame, const WalletScreen& screen);
void draw_create_dialog(vorn_term::Frame& frame, const WalletScreen& screen);
void draw_import_dialog(vorn_term::Frame& frame, const WalletScreen& screen);
void draw_select_derivation_dialog(vorn_term::Frame& frame, const WalletScreen& screen);
void draw_import_seed_dialog(vorn_term::Frame& frame, const WalletScreen& screen);
void draw_import_private_key_dialog(vorn_term::Frame& frame, const WalletScreen& screen);
void draw_select_protection_dialog(vorn_term::Frame& frame, const WalletScreen& screen);
void draw_enter_key_file_path_dialog(vorn_term::Frame& frame, const WalletScreen& screen);
void draw_set_password_dialog(vorn_term::Frame& frame, const WalletScreen& screen);
void draw_confirm_password_dialog(vorn_term::Frame& frame, const WalletScreen& screen);
void draw_import_checking_balances_dialog(vorn_term::Frame& frame, const WalletScreen& screen);
void draw_import_select_candidate_dialog(vorn_term::Frame& frame, const WalletScreen& screen);
void draw_import_manual_account_index_dialog(vorn_term::Frame& frame, const WalletScreen& screen);

// Details, receive, token details (ui_wallet_details.cpp) and history (ui_wallet_history.cpp).
void draw_details_dialog(vorn_term::Frame& frame, const WalletScreen& screen);
void draw_receive_dialog(vorn_term::Frame& frame, const WalletScreen& screen);
void draw_token_details_dialog(vorn_term::Frame& frame, const WalletScreen& screen);
void draw_history_dialog(vorn_term::Frame& frame, const WalletScreen& screen);

// Unlock, secrets, protection, rename (ui_wallet_secret.cpp); delete (ui_wallet_delete.cpp).
void draw_enter_password_dialog(vorn_term::Frame& frame, const WalletScreen& screen);
void draw_show_seed_dialog(vorn_term::Frame& frame, const WalletScreen& screen);
void draw_delete_confirm_dialog(vorn_term::Frame& frame, const WalletScreen& screen);
void draw_change_protection_current_password_dialog(vorn_term::Frame& frame, const WalletScreen& screen);
void draw_change_protection_select_dialog(vorn_term::Frame& frame, const WalletScreen& screen);
void draw_change_protection_new_password_dialog(vorn_term::Frame& frame, const WalletScreen& screen);
void draw_change_protection_key_file_dialog(vorn_term::Frame& frame, const WalletScreen& screen);
void draw_rename_dialog(vorn_term::Frame& frame, const WalletScreen& screen);

// Transfers, airdrop and token accounts (ui_wallet_transfer.cpp).
void draw_transfer_dialog(vorn_term::Frame& frame, const WalletScreen& screen);
void draw_transfer_confirm_dialog(vorn_term::Frame& frame, const WalletScreen& screen);
void draw_transfer_password_dialog(vorn_term::Frame& frame, const WalletScreen& screen);
void draw_airdrop_dialog(vorn_term::Frame& frame, const WalletScreen& screen);
void draw_token_transfer_dialog(vorn_term::Frame& frame, const WalletScreen& screen);
void draw_token_transfer_confirm_dialog(vorn_term::Frame& frame, const WalletScreen& screen);
void draw_token_transfer_password_dialog(vorn_term::Frame& frame, const WalletScreen& screen);
void draw_close_empty_tokens_dialog(vorn_term::Frame& frame, const WalletScreen& screen);
void draw_close_tokens_password_dialog(vorn_term::Frame& frame, const WalletScreen& screen);

// Swap (ui_wallet_swap.cpp).
// The keys that work in the swap form right now, each a key and its label: the
// form's own hint line and the status bar show these and no others.
std::vector<std::pair<std::string_view, std::string_view>> swap_form_hints(const SwapForm& form);
void draw_swap_dialog(vorn_term::Frame& frame, const WalletScreen& screen);
void draw_swap_quote_dialog(vorn_term::Frame& frame, const WalletScreen& screen);
void draw_swap_password_dialog(vorn_term::Frame& frame, const WalletScreen& screen);

}  // namespace vorn::tui::ui
