// The Details view (settings rows, token list, actions), Receive, History and
// the copy key they share.
#include <algorithm>

#include "config/text.hpp"
#include "tui/wallets/wallet_input_keys.hpp"
#include "tui/wallets/wallet_money.hpp"
#include "tui/wallets/wallet_refresh.hpp"
#include "tui/wallets/wallet_view_facts.hpp"
#include "tui/wallets/wallet_views.hpp"
#include "tui/text.hpp"

namespace vorn::tui {

using vorn_config::KeyCode;
using zere_zover::DaemonAction;

namespace {

// Number of token rows visible at once; token_scroll is moved so the selection stays within the
// window [scroll, scroll+5).
constexpr std::size_t kTokenRowsShown = 5;


// Returns nullptr when no token list is loaded for this wallet; the key handler then counts zero
// tokens.
const std::vector<vorn_wallet::TokenBalance>* cached_tokens(const TabShell& shell, const vorn_wallet::Wallet& wallet) {
  auto it = shell.token_lists().find(wallet.id);
  return it == shell.token_lists().end() ? nullptr : &it->second;
}

void cycle_wallet_cluster(const WalletUses& uses, const vorn_wallet::Wallet& wallet) {
  // With no cluster set, the wallet counts as devnet. The comparison ignores case.
  const std::string current = wallet.custom_cluster ? vorn_config::to_lower(*wallet.custom_cluster) : "devnet";
  // The cycle runs devnet, testnet, mainnet, custom. Any other current value, custom included,
  // wraps back to devnet.
  std::string next = "devnet";
  if (current == "devnet") next = "testnet";
  else if (current == "testnet") next = "mainnet";
  else if (current == "mainnet") next = "custom";
  // The RPC URL is sent only when the next cluster is custom; the refresh interval is sent
  // unchanged.
  DaemonAction::WalletUpdateSettings update{vorn_codec::to_string(wallet.id), next,
                                            next == "custom" ? wallet.custom_rpc_url : std::nullopt,
                                            wallet.auto_refresh_secs};
  // The reply is handled with the tab and uses as they are when it arrives. On failure nothing is
  // reloaded and the cluster stays as it was.
  uses.request(DaemonAction{std::move(update)}, [next](WalletsTab& a, const WalletUses& now, DaemonReply reply) {
    if (!reply) {
      a.status().error("Failed to save: " + reply.error().to_string());
      now.shell.log_error("Failed to update wallet cluster: " + reply.error().to_string());
      return;
    }
    a.reload(now);
    a.status().success("Network: " + upper_ascii(next));
    now.shell.log_info("Wallet network changed to: " + upper_ascii(next));
  });
}

// Row 1 edits the RPC URL; every other row that reaches here is read as refresh seconds. The
// cluster is sent unchanged.
void save_details_setting(WalletsTab& tab, const WalletUses& uses, const vorn_wallet::Wallet& wallet) {
  auto& w = tab.state;
  const std::string text(trimmed(w.details.input.value()));
  std::optional<std::string> rpc_url = wallet.custom_rpc_url;
  std::uint64_t refresh = wallet.auto_refresh_secs;
  if (w.details.row == 1) {
    // An empty field clears the URL rather than storing an empty one.
    rpc_url = text.empty() ? std::nullopt : std::optional<std::string>(text);
  } else {
    auto parsed = parse_u64(text);
    // On a parse failure, no request is sent and the editor stays open with its text.
    if (!parsed) {
      tab.status().warning("Invalid number. Enter seconds (0 to disable)");
      return;
    }
    refresh = *parsed;
  }
  uses.request(DaemonAction{DaemonAction::WalletUpdateSettings{vorn_codec::to_string(wallet.id), wallet.custom_cluster,
                                                               rpc_url, refresh}},
               [mark = WalletFlowMark::of(tab)](WalletsTab& a, const WalletUses& now, DaemonReply reply) {
                 auto& ws = a.state;
                 if (!reply) {
                   a.status().error("Failed to save: " + reply.error().to_string());
                   now.shell.log_error("Failed to update wallet settings: " + reply.error().to_string());
                   return;
                 }
                 a.reload(now);
                 // The editor is closed only if the human is still in the same flow when the reply
                 // comes back. A failed save leaves it open so the text can be retried.
                 if (mark.still_in(a)) {
                   ws.details.editing = false;
                   ws.details.input.reset();
                 }
                 a.status().success("Setting saved");
                 now.shell.log_info("Wallet settings updated");
               });
}

void start_protection_change(WalletsTab& tab, const WalletUses& uses, const vorn_wallet::Wallet& wallet) {
  auto& w = tab.state;
  // Clears every secret and choice left from an earlier protection flow before binding the flow to
  // this wallet.
  w.secrets.target_protection.reset();
  w.secrets.protection_selected = 0;
  w.secrets.current_password.wipe();
  w.secrets.new_password.wipe();
  w.secrets.new_password_confirm.wipe();
  w.secrets.key_file_input.reset();
  w.secrets.password.wipe();
  w.secrets.wallet = wallet.id;
  // The chooser opens on the protection the wallet has, so Enter, Enter
  // changes nothing: weaker protection is only reached by choosing it.
  w.secrets.protection_selected = protection_row(wallet.protection_level);
  // The first step depends on the current protection. A cleartext wallet goes straight to the
  // chooser, and a password wallet first asks for its password. A key-file wallet reads its file
  // and uses the contents as the current password.
  switch (wallet.protection_level) {
    case vorn_wallet::ProtectionLevel::Cleartext:
      w.view = WalletView::ChangeProtectionSelect;
      tab.status().success("Select new protection level");
      return;
    case vorn_wallet::ProtectionLevel::Password:
      w.view = WalletView::ChangeProtectionCurrentPassword;
      tab.status().success("Enter current password to change protection");
      return;
    case vorn_wallet::ProtectionLevel::KeyFile: {
      // With no path, the view stays on Details with a warning.
      if (!wallet.key_file_path) {
        tab.status().warning("KeyFile path not configured");
        return;
      }
      read_wallet_key_file<WalletsTab>(
          uses, *wallet.key_file_path,
          [mark = WalletFlowMark::of(tab)](WalletsTab& a, const WalletUses&, auto contents) {
            // A file read that completes after the human has left the flow is dropped.
            if (!mark.still_in(a)) return;
            auto& ws = a.state;
            if (!contents) return a.status().error("Failed to read keyfile: " + contents.error());
            ws.secrets.current_password = std::move(*contents);
            ws.view = WalletView::ChangeProtectionSelect;
            a.status().success("Select new protection level");
          });
      return;
    }
  }
}

void details_row_action(WalletsTab& tab, const WalletUses& uses, const vorn_wallet::Wallet& wallet) {
  auto& w = tab.state;
  // Rows are 0 cluster, 1 RPC URL, 2 refresh seconds; row 3, and any higher value, starts the
  // protection change.
  switch (w.details.row) {
    case 0: cycle_wallet_cluster(uses, wallet); return;
    case 1:
      // The RPC URL is editable only when the cluster is custom, compared without case.
      if (wallet.custom_cluster && vorn_config::to_lower(*wallet.custom_cluster) == "custom") {
        w.details.editing = true;
        w.details.input = vorn_term::TextInput(wallet.custom_rpc_url.value_or(""));
        tab.status().clear();
      } else {
        tab.status().warning("RPC is auto-set for this cluster. Select CUSTOM to edit.");
      }
      return;
    case 2:
      w.details.editing = true;
      w.details.input = vorn_term::TextInput(std::to_string(wallet.auto_refresh_secs));
      tab.status().clear();
      return;
    default: start_protection_change(tab, uses, wallet); return;
  }
}

}  // namespace

// What is copied depends on the view: the revealed seed in ShowSeed, the selected row's value in
// Details, and otherwise the wallet's address.
void handle_copy(WalletsTab& tab, const WalletUses& uses) {
  auto& w = tab.state;
  std::optional<std::string> text;
  // A dialog's own wallet; the list's selected one from the list and the views without one.
  const auto* wallet = tab.wallet_in_view(uses);
  if (w.view == WalletView::ShowSeed) {
    if (w.secrets.revealed_seed_phrase) text = std::string(w.secrets.revealed_seed_phrase->view());
  } else if (w.view == WalletView::Details) {
    if (wallet) {
      switch (w.details.row) {
        case 0: text = wallet->custom_cluster; break;
        case 1: text = wallet->custom_rpc_url; break;
        case 2: text = std::to_string(wallet->auto_refresh_secs); break;
        default: text = wallet->public_address; break;
      }
    }
  } else if (wallet) {
    text = wallet->public_address;
  }
  // An unset value, such as no custom cluster on row 0, and an empty string both warn instead of
  // copying.
  if (!text || text->empty()) {
    tab.status().warning("Nothing to copy");
    return;
  }
  uses.shell.copy(*text);
  // Wipes this function's own copy once it has been passed to the shell, so seed text does not
  // linger in this string.
  vorn_codec::wipe_bytes(text->data(), text->size());
}

// Works in two modes. While a setting is being edited, keys go to the text input. Otherwise they
// move across the four settings rows, or across the token list once token_selection is set, and
// trigger wallet actions.
void handle_details_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key) {
  auto& w = tab.state;
  const auto& k = uses.shell.config().keybindings;
  const auto* wallet = tab.dialog_wallet(uses);  // the wallet the details were opened for
  if (w.details.editing) {
    if (paste_into(uses, key, w.details.input)) return;
    // These codes are swallowed so they never reach the text input.
    if (key.code == KeyCode::BackTab || key.code == KeyCode::Other) return;
    if (is_code(key, KeyCode::Enter)) {
      // With no wallet, Enter does nothing and editing continues.
      if (wallet) save_details_setting(tab, uses, *wallet);
      return;
    }
    if (is_code(key, KeyCode::Escape)) {
      w.details.editing = false;
      w.details.input.reset();
      tab.status().clear();
      return;
    }
    w.details.input.handle_key(key);
    return;
  }
  if (key.code == KeyCode::BackTab || key.code == KeyCode::Other || key.code == KeyCode::Null) return;
  if (k.clipboard_copy.matches(key)) {
    handle_copy(tab, uses);
    return;
  }
  // With no cached list, n is 0, so Tab cannot move focus to tokens and End on tokens does
  // nothing.
  const auto* tokens = wallet ? cached_tokens(uses.shell, *wallet) : nullptr;
  const std::size_t n = tokens ? tokens->size() : 0;
  const bool on_tokens = w.details.token_selection.has_value();
  // Tab toggles focus between the settings rows and the token list, entering the list at its first
  // token.
  if (is_code(key, KeyCode::Tab)) {
    if (n > 0) {
      if (on_tokens) w.details.token_selection.reset();
      else w.details.token_selection = 0;
    }
    return;
  }
  if (is_code(key, KeyCode::Down) || is_char(key, U'j')) {
    if (on_tokens) {
      const std::size_t old = *w.details.token_selection;
      if (old + 1 < n) {
        w.details.token_selection = old + 1;
        // Scroll follows only when leaving the last visible row. For example, with scroll 0, Down
        // from 4 selects 5 and scroll becomes 1.
        if (old >= w.details.token_scroll + kTokenRowsShown - 1) ++w.details.token_scroll;
      }
    } else {
      // The row is clamped at 3, the protection row.
      w.details.row = std::min<std::size_t>(w.details.row + 1, 3);
    }
    return;
  }
  if (is_code(key, KeyCode::Up) || is_char(key, U'k')) {
    if (on_tokens) {
      const std::size_t old = *w.details.token_selection;
      if (old > 0) {
        w.details.token_selection = old - 1;
        // Scroll follows when leaving the first visible row. For example, with scroll 3, Up from 3
        // selects 2 and scroll becomes 2.
        if (old <= w.details.token_scroll && w.details.token_scroll > 0) --w.details.token_scroll;
      }
    } else if (w.details.row > 0) {
      --w.details.row;
    }
    return;
  }
  if (is_code(key, KeyCode::Home) || is_char(key, U'g')) {
    if (on_tokens) {
      w.details.token_selection = 0;
      w.details.token_scroll = 0;
    } else {
      w.details.row = 0;
    }
    return;
  }
  if (is_code(key, KeyCode::End) || is_char(key, U'G')) {
    if (on_tokens) {
      if (n > 0) {
        w.details.token_selection = n - 1;
        // The window is placed so its last row is the final token. For example, 8 tokens select 7
        // with scroll 3, while 3 tokens keep scroll 0.
        w.details.token_scroll = n < kTokenRowsShown ? 0 : n - kTokenRowsShown;
      }
    } else {
      w.details.row = 3;
    }
    return;
  }
  if (is_code(key, KeyCode::Enter)) {
    if (on_tokens) {
      w.view = WalletView::TokenDetails;
    } else if (wallet) {
      details_row_action(tab, uses, *wallet);
    }
    return;
  }
  // From tokens, Escape returns focus to the rows. From the rows, it leaves to the list and resets
  // the row, the editor and the details wallet.
  if (is_code(key, KeyCode::Escape)) {
    if (on_tokens) {
      w.details.token_selection.reset();
      return;
    }
    w.details.row = 0;
    w.details.editing = false;
    w.details.input.reset();
    w.details.wallet.reset();
    w.view = WalletView::List;
    return;
  }
  // Every action below needs the wallet the details were opened for.
  if (wallet == nullptr) return;
  if (k.wallet_receive.matches(key)) {
    open_receive_dialog(tab, wallet->id);
  } else if (k.wallet_refresh_balance.matches(key)) {
    tab.status().success("Refreshing balance...");
    start_balance_refresh(tab, uses, wallet->id);
  } else if (k.wallet_transfer.matches(key)) {
    // A selection past the end of the current list falls back to an ordinary transfer.
    if (on_tokens && *w.details.token_selection < n) {
      const auto& token = (*tokens)[*w.details.token_selection];
      if (token.amount == 0) {
        tab.status().warning("Cannot transfer: token balance is zero");
        return;
      }
      open_token_transfer_dialog(tab, wallet->id, token);
    } else {
      open_transfer_dialog(tab, wallet->id);
    }
  } else if (k.wallet_airdrop.matches(key)) {
    open_airdrop_dialog(tab, uses, false);
  } else if (k.wallet_swap.matches(key)) {
    open_swap_dialog(tab, uses);
  } else if (k.wallet_toggle_tokens.matches(key)) {
    tab.status().success("Loading token accounts...");
    tab.load_tokens(uses, wallet->id);
  } else if (k.wallet_close_empty.matches(key)) {
    // Collects the token accounts with a zero amount from the cached list for the close-empty
    // confirmation.
    std::vector<std::string> empty;
    if (tokens) {
      for (const auto& t : *tokens) {
        if (t.amount == 0) empty.push_back(t.token_account);
      }
    }
    if (empty.empty()) {
      tab.status().warning("No empty token accounts to close");
      return;
    }
    w.transfer.empty_token_accounts = std::move(empty);
    w.view = WalletView::CloseEmptyTokens;
  }
}

void open_receive_dialog(WalletsTab& tab, const vorn_codec::Uuid& wallet) {
  tab.state.receiving = wallet;
  tab.state.view = WalletView::Receive;
}

// Only copy and close are handled; closing clears the receiving wallet and returns to the list.
void handle_receive_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key) {
  auto& w = tab.state;
  if (uses.shell.config().keybindings.clipboard_copy.matches(key)) {
    handle_copy(tab, uses);
  } else if (is_code(key, KeyCode::Enter) || is_code(key, KeyCode::Escape)) {
    w.receiving.reset();
    w.view = WalletView::List;
  }
}

void handle_history_key(WalletsTab& tab, const WalletUses& uses, const KeyEvent& key) {
  auto& w = tab.state;
  const auto& k = uses.shell.config().keybindings;
  if (key.code == KeyCode::BackTab || key.code == KeyCode::Other || key.code == KeyCode::Null) return;
  if (is_code(key, KeyCode::Escape)) {
    // Leaving clears the rows and which wallet and address they belong to, so a later open starts
    // fresh.
    w.history.rows.clear();
    w.history.wallet_id.reset();
    w.history.address.reset();
    w.history.loading = false;
    tab.status().clear();
    w.view = WalletView::List;
    return;
  }
  const std::size_t m = w.history.rows.size();
  // Navigation does not return early, so a key bound to both a move and an action does both.
  if (is_code(key, KeyCode::Up) || is_char(key, U'k')) {
    if (w.history.selected > 0) --w.history.selected;
  } else if (is_code(key, KeyCode::Down) || is_char(key, U'j')) {
    // Stops on the last row; with no rows, the selection does not move.
    if (w.history.selected + 1 < m) ++w.history.selected;
  }
  if (k.wallet_refresh_balance.matches(key)) {
    // A refetch needs both the wallet id and the address that the history was loaded for.
    if (w.history.wallet_id && w.history.address)
      start_history_fetch(tab, uses, *w.history.wallet_id, *w.history.address);
  } else if (k.clipboard_copy.matches(key)) {
    if (w.history.selected < m) uses.shell.copy(w.history.rows[w.history.selected].signature);
  } else if (k.explorer_url.matches(key)) {
    if (w.history.selected < m) {
      // Copies the explorer link for the selected signature rather than opening it.
      uses.shell.copy(uses.shell.config().wallet.solana.explorer_tx_url(w.history.rows[w.history.selected].signature));
    }
  }
}

}  // namespace vorn::tui
