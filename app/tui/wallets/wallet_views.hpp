// The Wallets tab's key handlers: WalletsTab::on_key (wallet_keys.cpp) passes
// each key to the handler of the open view, as the views' table names it. One
// handler per view; each leaves `view` at the dialog to show next.
#pragma once

#include "config/key_combo.hpp"
#include "tui/wallets/wallet_job_results.hpp"
#include "tui/wallets/wallets_tab.hpp"

namespace vorn::tui {

// The log target of the Wallets tab's key handlers.
inline constexpr std::string_view kWalletLogTarget = "vorn::handlers::wallet";

using vorn_config::KeyEvent;

// Creation and import (wallet_create_keys.cpp).
void handle_wallet_list_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key);
void handle_select_chain_network_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key);
void handle_create_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key);
void handle_import_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key);
void handle_select_derivation_key(WalletsTab& tab, const WalletUses&, const KeyEvent& key);
void handle_import_seed_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key);
void handle_import_privkey_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key);
void handle_select_protection_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key);
void handle_enter_key_file_path_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key);
void handle_set_password_key(WalletsTab& tab, const WalletUses&, const KeyEvent& key);
void handle_confirm_password_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key);
void handle_import_checking_balances_key(WalletsTab& tab, const WalletUses&, const KeyEvent& key);
void handle_import_select_candidate_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key);
void handle_import_manual_account_index_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key);

// Details, receive and history (wallet_details_keys.cpp).
void handle_details_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key);
void handle_receive_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key);
void handle_history_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key);

// Unlock, seed display, protection change, rename (wallet_secret_keys.cpp); delete (wallet_delete_keys.cpp).
void handle_enter_password_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key);
void handle_show_seed_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key);
void handle_wallet_delete_confirm_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key);
void handle_change_protection_current_password_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key);
void handle_change_protection_select_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key);
// The chooser's row of a protection level: 0 Cleartext, 1 Password, 2 KeyFile.
std::size_t protection_row(vorn_wallet::ProtectionLevel level);
void handle_change_protection_new_password_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key);
void handle_change_protection_keyfile_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key);
void handle_rename_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key);

// Transfers and airdrop (wallet_transfer_keys.cpp).
void handle_transfer_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key);
void handle_transfer_confirm_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key);
void handle_transfer_password_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key);
void handle_airdrop_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key);

// Token dialogs (wallet_token_keys.cpp).
void handle_token_transfer_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key);
void handle_token_transfer_confirm_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key);
void handle_token_transfer_password_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key);
void handle_close_empty_tokens_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key);
void handle_close_tokens_password_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key);
void handle_token_details_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key);

// Swap (wallet_swap_keys.cpp).
void handle_swap_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key);
void handle_swap_quote_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key);
void handle_swap_password_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key);

// ---- Shared by the flows ----
// "BIP44 (Phantom, Backpack)", "Solana CLI (solana-keygen)", ...
std::string_view derivation_label(vorn_wallet::DerivationType d);
// Wipes and clears the creation, import and seed-display state.
void clear_wallet_temp_state(WalletsTab& tab);
// Adopts one candidate of the seed search and opens Create.
void select_derivation_candidate(WalletsTab& tab, std::size_t index);
// Applies the seed search's balances, when that search is still the open one.
void apply_search_balances(WalletsTab& tab, const WalletUses& uses, SearchBalancesResult result);
// Hands the finished wallet to the daemon.
void finalize_wallet_creation(WalletsTab& tab, const WalletUses& uses);
// Copies the text the open dialog offers (address, setting, seed).
void handle_copy(WalletsTab& tab, const WalletUses& uses);
// The Receive dialog for `wallet`, which it holds by id: it shows that
// wallet's address alone, and closes once that wallet has gone (wallet_details_keys.cpp).
void open_receive_dialog(WalletsTab& tab, const vorn_codec::Uuid& wallet);
// Opening the dialogs of the other flows from the list and from Details
// (wallet_transfer_keys.cpp, wallet_swap_keys.cpp).
// Each holds the wallet it is opened for, which its keys, its drawing and its
// send read by that id alone.
void open_transfer_dialog(WalletsTab& tab, const vorn_codec::Uuid& wallet);
void open_token_transfer_dialog(WalletsTab& tab, const vorn_codec::Uuid& wallet,
                                const vorn_wallet::TokenBalance& token);
// `cluster_lower_case`: the list compares the cluster in lower case, Details as stored.
void open_airdrop_dialog(WalletsTab& tab, const WalletUses& uses, bool cluster_lower_case);
void open_swap_dialog(WalletsTab& tab, const WalletUses& uses);
// Gives up a swap quote that took longer than its deadline; called once per pass.
void expire_swap_quote(WalletsTab& tab, const WalletUses& uses, Instant now);
// The seed display's first step for the selected wallet: its password (wallet_list_keys.cpp).
void open_seed_export(WalletsTab& tab, const WalletUses& uses);
// The delete question for the selected wallet, which it holds by id, and the
// reading of what that wallet holds (wallet_delete_keys.cpp).
void open_delete_question(WalletsTab& tab, const WalletUses& uses);
// "Refreshing balance..." and the balance job for the selected wallet.
void refresh_selected_balance(WalletsTab& tab, const WalletUses& uses);

// True for the views whose keys may be secret (seed, key, passwords, key-file
// text): their keys never reach a diagnostic.
bool is_secret_view(WalletView view);

}  // namespace vorn::tui
