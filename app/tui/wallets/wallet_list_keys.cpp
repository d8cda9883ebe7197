// The wallet list: selection, and one key for each action on the selected wallet.
#include "tui/wallets/wallet_input_keys.hpp"
#include "tui/wallets/wallet_lost_sends.hpp"
#include "tui/wallets/wallet_refresh.hpp"
#include "tui/wallets/wallet_views.hpp"

namespace vorn::tui {

using vorn_config::KeyCode;
using zere_zover::DaemonAction;

namespace {

// Clears every leftover of an earlier creation or import and resets the picker to Solana devnet at
// row 0, so nothing carries into the new run.
void start_creation(WalletsTab& tab, const WalletUses& uses, bool creating) {
  auto& w = tab.state;
  // The seed phrase is wiped before the optional is reset, so its bytes are overwritten and not
  // just released.
  if (w.creation.temp_seed_phrase) w.creation.temp_seed_phrase->wipe();
  w.creation.temp_seed_phrase.reset();
  w.creation.temp_private_key.reset();
  w.creation.temp_address.reset();
  w.creation.pending_wallet_name.reset();
  w.creation.chain_network_row = 0;
  w.creation.chain = vorn_wallet::Network::Solana;
  w.creation.network = vorn_config::SolanaNetwork::Devnet;
  w.creation.create_mode = creating;
  tab.status().clear();  // the list's line, as the dialog opens
  w.view = WalletView::SelectChainNetwork;
  uses.shell.log_debug(creating ? "Starting new wallet creation (temp state cleared)"
                                : "Starting wallet import (temp state cleared)");
}

void toggle_pin(WalletsTab& tab, const WalletUses& uses) {
  auto& w = tab.state;
  const auto* wallet = w.selected(uses.shell.wallets());
  if (wallet == nullptr) return;
  // The request asks for the opposite of the current flag; the local wallet and the sidebar change
  // only after the daemon answers without error.
  const bool pinned = !wallet->pinned;
  const auto id = wallet->id;
  // id and pinned are copied into the callback. It gets the tab and uses as they are when the
  // reply arrives (now), not the ones from when the request was sent.
  uses.request(DaemonAction{DaemonAction::WalletPin{vorn_codec::to_string(id), pinned}},
               [id, pinned](WalletsTab& a, const WalletUses& now, DaemonReply reply) {
                 if (!reply) return a.status().error("Failed to update pin: " + reply.error().to_string());
                 now.shell.change_wallet(id, [pinned](vorn_wallet::Wallet& x) { x.pinned = pinned; });
                 now.shell.rebuild_sidebar();
                 a.status().success(std::string("Wallet ") + (pinned ? "pinned" : "unpinned"));
               });
}

}  // namespace

// Each opening resets token scroll, selection and editing. Tokens are loaded only when the shell
// has no list for the wallet yet, but kept sends are read every time.
void open_wallet_details(WalletsTab& tab, const WalletUses& uses) {
  auto& w = tab.state;
  w.view = WalletView::Details;
  w.details.token_scroll = 0;
  w.details.token_selection.reset();
  w.details.editing = false;
  if (const auto* wallet = w.selected(uses.shell.wallets())) {
    w.details.wallet = wallet->id;
    if (!uses.shell.token_lists().contains(wallet->id)) tab.load_tokens(uses, wallet->id);
    read_kept_sends(tab, uses, wallet->id);
  }
}

void open_seed_export(WalletsTab& tab, const WalletUses& uses) {
  auto& w = tab.state;
  const auto* selected = w.selected(uses.shell.wallets());
  if (selected == nullptr) return;
  w.secrets.wallet = selected->id;
  tab.status().clear();  // the list's line, as the dialog opens
  w.view = WalletView::EnterPassword;
  // Wiped so a password from an earlier prompt is not carried into this one.
  w.secrets.password.wipe();
}

void refresh_selected_balance(WalletsTab& tab, const WalletUses& uses) {
  auto& w = tab.state;
  const auto* selected = w.selected(uses.shell.wallets());
  if (selected == nullptr) return;
  tab.status().success("Refreshing balance...");
  start_balance_refresh(tab, uses, selected->id);
}

// Movement is applied first, and the same key is then still tested against every action binding,
// so a key that both moves and matches a binding does both.
void handle_wallet_list_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key) {
  auto& w = tab.state;
  const auto& k = uses.shell.config().keybindings;
  // These codes are ignored entirely, before movement or any binding is tested.
  if (key.code == KeyCode::BackTab || key.code == KeyCode::Other || key.code == KeyCode::Null) return;
  const std::size_t n = uses.shell.wallets().size();
  bool moved = true;
  if (is_code(key, KeyCode::Up) || is_char(key, U'k')) {
    if (w.selected_wallet > 0) --w.selected_wallet;
  } else if (is_code(key, KeyCode::Down) || is_char(key, U'j')) {
    // No wrap-around: with 3 wallets and row 2 selected, 3 < 3 fails and the selection stays; with
    // none, nothing moves.
    if (w.selected_wallet + 1 < n) ++w.selected_wallet;
  } else if (is_code(key, KeyCode::Home) || is_char(key, U'g')) {
    w.selected_wallet = 0;
  } else if (is_code(key, KeyCode::End) || is_char(key, U'G')) {
    // With no wallets the selection is left as it is.
    if (n > 0) w.selected_wallet = n - 1;
  } else {
    moved = false;
  }
  // Any movement key clears the status line, even at an edge where the selection did not change.
  if (moved) tab.status().clear();
  // Actions on a wallet need at least one; create, import, copy and pin are tried without it, and
  // pin returns early when nothing is selected.
  const bool any = n > 0;
  const auto* selected = w.selected(uses.shell.wallets());
  if (k.wallet_create.matches(key)) {
    start_creation(tab, uses, true);
  } else if (k.wallet_import.matches(key)) {
    start_creation(tab, uses, false);
  } else if (any && k.wallet_delete.matches(key)) {
    open_delete_question(tab, uses);
  } else if (any && k.wallet_show_seed.matches(key)) {
    open_seed_export(tab, uses);
  } else if (any && k.wallet_receive.matches(key)) {
    if (selected) open_receive_dialog(tab, selected->id);
  } else if (any && k.wallet_transfer.matches(key)) {
    if (selected) open_transfer_dialog(tab, selected->id);
  } else if (any && k.wallet_swap.matches(key)) {
    open_swap_dialog(tab, uses);
  } else if (any && k.wallet_refresh_balance.matches(key)) {
    refresh_selected_balance(tab, uses);
  } else if (any && k.wallet_airdrop.matches(key)) {
    open_airdrop_dialog(tab, uses, true);
  } else if (k.clipboard_copy.matches(key)) {
    handle_copy(tab, uses);
  } else if (any && k.wallet_rename.matches(key)) {
    // selected can still be null here, so rename and history guard it themselves.
    if (selected == nullptr) return;
    w.rename.name = vorn_term::TextInput(selected->name);
    w.rename.wallet = selected->id;
    tab.status().clear();  // the list's line, as the dialog opens
    w.view = WalletView::Rename;
  } else if (k.wallet_pin.matches(key)) {
    toggle_pin(tab, uses);
  } else if (any && k.wallet_history.matches(key)) {
    if (selected == nullptr) return;
    w.history.wallet_id = selected->id;
    w.history.address = selected->public_address;
    w.history.selected = 0;
    w.history.rows.clear();
    w.view = WalletView::History;
    // Rows from the previous wallet are cleared above, so they are not shown while this fetch
    // runs.
    start_history_fetch(tab, uses, selected->id, selected->public_address);
  } else if (any && is_code(key, KeyCode::Enter)) {
    open_wallet_details(tab, uses);
  }
}

}  // namespace vorn::tui
