// The execution side of the Wallets tab's money dialogs: the unlock step, the
// sends of SOL and tokens, airdrops, closings and the swap, each on a daemon
// lane of its own (see Lane), and the application of each reply to the tab.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "codec/uuid.hpp"
#include "tui/wallets/wallets_tab.hpp"
#include "tui/daemon_reply.hpp"
#include "tui/wallet_unlock.hpp"
#include "wallet/secret_buffer.hpp"
#include "wallet/wallet_types.hpp"

namespace vorn::tui {

// What a money job brings back: the signature, no signature (the daemon
// answered without one), or the failure text.
struct MoneyOutcome {
  std::optional<std::string> signature;
  std::optional<std::string> error;
  // The answer was lost with the connection to the daemon, or did not come
  // in time (`timed_out`: the daemon may still be at work on it): the send may have paid.
  bool reply_lost = false;
  bool timed_out = false;
  // The command whose answer was lost, when the failure named it: its send,
  // if the daemon kept one, is listed under this id.
  std::optional<std::string> command_id = std::nullopt;
  bool ok() const { return !error.has_value(); }
};

// Reads the reply's "signature" (none when it has none) or the failure text; a
// reply that is no object, or whose signature is no text, is a failure.
MoneyOutcome money_outcome(const DaemonReply& reply);
// The token's symbol, else its shortened mint.
std::string token_symbol_or_mint(const vorn_wallet::TokenBalance& token);
// "Transfer complete! Sig: 5VERv8NM...yaeR2PqK" or, without a signature, the
// same prefix with "submitted, no signature returned".
std::string signature_text(const std::optional<std::string>& signature);

struct TransferJobResult {
  vorn_codec::Uuid wallet_id;
  std::string recipient;
  std::string amount;
  MoneyOutcome outcome;
};
struct TokenTransferJobResult {
  vorn_codec::Uuid wallet_id;
  std::string mint;
  std::string label;  // symbol, else the short mint
  std::string recipient;
  std::string amount;
  MoneyOutcome outcome;
};
struct AirdropJobResult {
  vorn_codec::Uuid wallet_id;
  std::string amount;  // as typed, trimmed
  MoneyOutcome outcome;
};
struct CloseAccountJobResult {
  vorn_codec::Uuid wallet_id;
  std::string token_account;
  MoneyOutcome outcome;
};

// Where the human is in the Wallets tab when a step is sent: the step's answer
// counts only while they are still there (the same view, the same wallet).
struct WalletFlowMark {
  WalletView view = WalletView::List;
  std::optional<vorn_codec::Uuid> wallet;
  static WalletFlowMark of(const WalletsTab& tab);
  bool still_in(const WalletsTab& tab) const;
};

// Unlock (when a password is given), status, then the job; none of them runs
// while the wallet's previous transaction is still under way.
// Unlocks wallet `id` with a password typed in one of the tab's dialogs,
// counted in `passwords_out` until the daemon answers.
void unlock_from_dialog(WalletsTab& tab, const WalletUses& uses, const vorn_codec::Uuid& id,
                        const vorn_wallet::SecretString& password, UnlockDone<WalletsTab> then);
void execute_tui_send(WalletsTab& tab, const WalletUses& uses, const vorn_wallet::SecretString* password);
void execute_tui_token_send(WalletsTab& tab, const WalletUses& uses, const vorn_wallet::SecretString* password);
void execute_tui_swap(WalletsTab& tab, const WalletUses& uses, const vorn_wallet::SecretString* password);
void request_airdrop(const WalletUses& uses, const vorn_codec::Uuid& wallet_id, double amount_sol,
                     std::string amount_text);
void start_close_token_account(WalletsTab& tab, const WalletUses& uses, const vorn_codec::Uuid& wallet_id,
                               std::string token_account);
void start_closing_empty_tokens(WalletsTab& tab, const WalletUses& uses);

// Whether a transaction of the wallet a confirm dialog was confirmed for is
// under way: the dialog then says so and offers nothing that looks like
// confirming or cancelling it, as neither can be done any more.
bool transaction_under_way(const WalletState& w, const MoneyState& money);
// Whether the open transfer review shows a hold of the daemon's (a repeat it
// held for an earlier send of the same payment).
bool hold_in_review(const WalletState& w, const MoneyState& money);
// Esc in a confirm dialog whose transaction is under way: the form is left
// for `back_to`, where its result is said when it comes; the status bar goes
// on showing the work.
void leave_transfer_under_way(WalletsTab& tab, WalletView back_to);

// Reads the key file for the step the human is at; once it is in (and they are
// still there) runs `with_contents`, or says "Key file error: ..." and logs it.
void with_wallet_key_file(
    WalletsTab& tab, const WalletUses& uses, std::string path,
    std::function<void(WalletsTab&, const WalletUses&, const vorn_wallet::SecretString&)> with_contents);

// ---- Dialog openers (the list and Details call them) and form helpers ----
void update_transfer_suggestions(WalletsTab& tab, const WalletUses& uses);
void clear_transfer_suggestions(WalletsTab& tab);
void fill_max_sendable_amount(WalletsTab& tab, const WalletUses& uses);
// The network an airdrop goes to: the wallet's own cluster, else "devnet".
std::string airdrop_network_name(const vorn_wallet::Wallet& wallet);
// Whatever its letter case.
bool is_mainnet_name(std::string_view network);

// Applied on the UI task when a job's result arrives.
void apply_transfer_result(WalletsTab& tab, const WalletUses& uses, TransferJobResult result);
void apply_token_transfer_result(WalletsTab& tab, const WalletUses& uses, TokenTransferJobResult result);
void apply_airdrop_result(WalletsTab& tab, const WalletUses& uses, AirdropJobResult result);
void apply_close_account_result(WalletsTab& tab, const WalletUses& uses, CloseAccountJobResult result);

}  // namespace vorn::tui
