/*
 * Carries out the Wallets tab's money work through the daemon (SOL and token sends, airdrops and
 * token-account closes) and applies each reply back to the tab. The send entry points check the
 * form, optionally unlock the wallet first, then mark the wallet busy in `tab.money`, open a
 * queued work item and send a `DaemonAction` on `Lane::Own`. Each reply is turned into a
 * `MoneyOutcome` by `money_outcome` and handed to its `apply_*_result`. That function decides
 * whether the dialog still belongs to this job, then branches: a daemon hold keeps the review
 * open, a lost answer goes to `tell_lost_answer`, a "may have landed" error is warned about,
 * anything else is logged as failure or success. `WalletFlowMark`, taken when a step is sent,
 * makes late answers do nothing once the human has moved to another view or wallet.
 */
#include "tui/wallets/wallet_money.hpp"

#include <fstream>

#include "config/text.hpp"
#include "core/landing.hpp"
#include "proto/daemon_records_read.hpp"
#include "tui/wallets/wallet_dialog_input.hpp"
#include "tui/wallets/wallet_lost_sends.hpp"
#include "tui/wallet_unlock.hpp"
#include "tui/wallets/wallet_refresh.hpp"
#include "tui/wallets/wallet_view_facts.hpp"
#include "wallet/rpc_amounts.hpp"

namespace vorn::tui {
namespace {

using zere_zover::DaemonAction;

// Declared here because both submit functions are defined further down, in a second anonymous
// namespace, after the public `execute_tui_*` functions that call them.
void submit_send(WalletsTab& tab, const WalletUses& uses, const vorn_codec::Uuid& id, const std::string& recipient,
                 const std::string& amount);
void submit_token_send(WalletsTab& tab, const WalletUses& uses, const vorn_codec::Uuid& id,
                       const vorn_wallet::TokenBalance& token, const std::string& recipient, const std::string& amount);

// The daemon held a send for an earlier one of the same payment that may
// still land: the review stays, and confirming again sends it anyway.
bool hold_for_earlier(WalletsTab& tab, const WalletUses& uses, const std::string& error, WalletView confirm_view) {
  // Finds the earlier send's signature in the daemon's error; with none the error is an ordinary
  // one and the caller goes on to its usual failure handling.
  auto earlier = vorn_core::held_for_earlier_signature(error);
  if (!earlier) return false;
  // Kept in `transfer.held_for`, this signature goes out with the next `WalletSend` or
  // `WalletTokenSend`, which is how confirming again sends the repeat anyway.
  tab.state.transfer.held_for = *earlier;
  tab.state.view = confirm_view;
  // Each hold is a question of its own, read anew before a key confirms the
  // repeat, however long the review stood before it came.
  tab.question.opened();
  // The daemon's own words: the earlier send may still land, or landed. The
  // review says them whole; its line stays free for what a key is answered.
  const std::size_t said = error.find("Not sent: ");
  // From "Not sent: " to the end when the error holds it, so "daemon error: Not sent: x" becomes
  // "Not sent: x"; otherwise a text built from the earlier signature alone.
  const std::string text = said == std::string::npos ? vorn_core::held_for_earlier_text(*earlier) : error.substr(said);
  uses.shell.log_warn(text);
  tab.state.transfer.held_text = text + " Confirm again to send it anyway.";
  // The review's own line is cleared because the hold is shown through `held_text` instead.
  tab.status().clear();
  return true;
}

}  // namespace

// `lost` is true only when the reply itself is an error that `reply_lost` accepts. A reply that
// arrived but failed to parse is a plain failure. `timed_out` is only set for a lost reply whose
// answer did not come in time. `command_id` is only carried for lost replies, so
// `tell_lost_answer` can look the send up by it.
MoneyOutcome money_outcome(const DaemonReply& reply) {
  auto signed_reply = read_reply(reply, zere_zover::read_signed_response, daemon_failure_text);
  if (!signed_reply) {
    const bool lost = !reply && reply_lost(reply.error());
    return {std::nullopt, std::move(signed_reply.error()), lost, lost && reply.error().how_lost() == vorn_core::AnswerLost::NoAnswerInTime,
            lost ? reply.error().command_id : std::nullopt};
  }
  // Success leaves `error` empty, so `ok()` holds even when the daemon returned no signature.
  return {std::move(signed_reply->signature), std::nullopt};
}

std::string token_symbol_or_mint(const vorn_wallet::TokenBalance& token) {
  return token.symbol ? *token.symbol : vorn_wallet::short_mint(token);
}

// For example, a missing signature yields "submitted, no signature returned", and a present one
// yields "Sig: " plus its shortened form.
std::string signature_text(const std::optional<std::string>& signature) {
  if (!signature) return "submitted, no signature returned";
  return "Sig: " + short_signature(*signature);
}

WalletFlowMark WalletFlowMark::of(const WalletsTab& tab) { return {tab.state.view, dialog_target(tab)}; }

// A change of either the view or the dialog's wallet ends the step, so its answer is dropped
// without a word.
bool WalletFlowMark::still_in(const WalletsTab& tab) const {
  return tab.state.view == view && dialog_target(tab) == wallet;
}

void with_wallet_key_file(
    WalletsTab& tab, const WalletUses& uses, std::string path,
    std::function<void(WalletsTab&, const WalletUses&, const vorn_wallet::SecretString&)> with_contents) {
  // The mark is taken now, before the file is read. If the human has moved on by the time the
  // contents arrive, neither the error nor `with_contents` runs.
  read_wallet_key_file<WalletsTab>(uses, std::move(path),
                                   [mark = WalletFlowMark::of(tab), with_contents = std::move(with_contents)](
                                       WalletsTab& a, const WalletUses& now, auto contents) {
                                     if (!mark.still_in(a)) return;
                                     if (!contents) {
                                       a.status().error("Key file error: " + contents.error());
                                       now.shell.log_error("Key file fetch failed: " + contents.error());
                                       return;
                                     }
                                     with_contents(a, now, *contents);
                                   });
}

void unlock_from_dialog(WalletsTab& tab, const WalletUses& uses, const vorn_codec::Uuid& id,
                        const vorn_wallet::SecretString& password, UnlockDone<WalletsTab> then) {
  // Counted up before the request and down in the callback before `then` runs. The count is
  // lowered even when `then` then drops the answer for a stale mark.
  ++tab.passwords_out;
  unlock_wallet<WalletsTab>(uses, id, password,
                            [then = std::move(then)](WalletsTab& a, const WalletUses& now, UnlockOutcome unlocked) {
                              --a.passwords_out;
                              then(a, now, std::move(unlocked));
                            });
}

bool transaction_under_way(const WalletState& w, const MoneyState& money) {
  // False once `leave_transfer_under_way` has forgotten the form's wallet, even while its send is
  // still in flight.
  return w.transfer.wallet && money.busy(*w.transfer.wallet);
}

bool hold_in_review(const WalletState& w, const MoneyState& money) {
  const bool review = w.view == WalletView::TransferConfirm || w.view == WalletView::TokenTransferConfirm;
  // Only the two confirm views show a hold, and only while no repeat is in flight for the form's
  // wallet.
  return review && w.transfer.held_for && !transaction_under_way(w, money);
}

void leave_transfer_under_way(WalletsTab& tab, WalletView back_to) {
  auto& w = tab.state;
  // Forgetting the wallet keeps its result from closing a form opened later.
  w.transfer.held_for.reset();
  w.transfer.recipient.reset();
  w.transfer.amount.reset();
  w.transfer.token.reset();
  w.transfer.wallet.reset();
  // The typed password is wiped together with the rest of the form, so a form opened later starts
  // empty.
  w.transfer.password.wipe();
  tab.status().clear();
  w.view = back_to;
}

// ---- SOL transfer ----

void execute_tui_send(WalletsTab& tab, const WalletUses& uses, const vorn_wallet::SecretString* password) {
  auto& w = tab.state;
  // Without a wallet there is nothing to send from, so the human is put back on the list with an
  // error.
  if (!w.transfer.wallet) {
    tab.status().error("No wallet selected");
    w.view = WalletView::List;
    return;
  }
  const vorn_codec::Uuid id = *w.transfer.wallet;
  // One transaction per wallet at a time: a second confirm while one is busy does nothing.
  if (tab.money.busy(id)) return;
  // Copied out of the form because the callbacks below may run after the form has been reset.
  std::string recipient(w.transfer.recipient.value());
  std::string amount(w.transfer.amount.value());
  // With a password the wallet is unlocked first. A failed unlock returns to the password view
  // with its error, and a success submits, but only if the human is still at this step.
  if (password != nullptr) {
    unlock_from_dialog(tab, uses, id, *password,
                              [mark = WalletFlowMark::of(tab), id, recipient, amount](
                                  WalletsTab& a, const WalletUses& now, UnlockOutcome unlocked) {
                                if (!mark.still_in(a)) return;
                                if (!unlocked) {
                                  a.status().error(unlock_failure_text(unlocked.error()));
                                  a.state.view = WalletView::TransferPassword;
                                  return;
                                }
                                submit_send(a, now, id, recipient, amount);
                              });
    return;
  }
  submit_send(tab, uses, id, recipient, amount);
}

namespace {

void submit_send(WalletsTab& tab, const WalletUses& uses, const vorn_codec::Uuid& id, const std::string& recipient,
                 const std::string& amount) {
  // Checked again because another send for the same wallet may have begun while the unlock was
  // waiting for its answer.
  if (tab.money.busy(id)) return;
  // The password asked for is spent: the review shows the send under way.
  if (tab.state.view == WalletView::TransferPassword) tab.state.view = WalletView::TransferConfirm;
  tab.status().success("Submitting transaction...");
  // The wallet stays busy until `apply_transfer_result` calls `finish`.
  tab.money.begin(id);
  // The work item is ended when the reply arrives, and marked as sent by the last callback once
  // the request has actually gone out.
  const std::uint64_t work = uses.shell.begin_queued_work("Sending " + amount + " SOL");
  // `held_for` is read at submit time: it is empty on a first try and holds the earlier signature
  // when the human confirms past a hold.
  uses.request(
      DaemonAction{DaemonAction::WalletSend{id_text(id), recipient, amount, tab.state.transfer.held_for}},
      [id, recipient, amount, work](WalletsTab& a, const WalletUses& now, DaemonReply reply) {
        now.shell.end_work(work);
        apply_transfer_result(a, now, TransferJobResult{id, recipient, amount, money_outcome(reply)});
      },
      Lane::Own, [work](WalletsTab&, const WalletUses& now) { now.shell.work_sent(work); });
}

}  // namespace

void apply_transfer_result(WalletsTab& tab, const WalletUses& uses, TransferJobResult r) {
  auto& w = tab.state;
  // Finished first, so `transaction_under_way` is already false in every branch below, including
  // the hold that reopens the review.
  tab.money.finish(r.wallet_id);
  // The dialog closes only while the human is still in this transfer; the
  // outcome is then said under the list, the view shown next.
  const bool in_flow = w.view == WalletView::Transfer || w.view == WalletView::TransferConfirm ||
                       w.view == WalletView::TransferPassword;
  // A hold is only shown while this wallet's transfer dialog is still open. Otherwise the hold's
  // error falls through to the failure handling below.
  if (in_flow && w.transfer.wallet == r.wallet_id && r.outcome.error &&
      hold_for_earlier(tab, uses, *r.outcome.error, WalletView::TransferConfirm))
    return;
  // Any other outcome ends the hold, so the next send goes out without naming an earlier one.
  w.transfer.held_for.reset();
  // After `leave_transfer_under_way` the form names no wallet, so the view the human chose is left
  // alone.
  if (in_flow && w.transfer.wallet == r.wallet_id) {
    w.transfer.recipient.reset();
    w.transfer.amount.reset();
    w.transfer.wallet.reset();
    w.view = WalletView::List;
  }
  const auto* wallet = uses.shell.wallet(r.wallet_id);
  std::optional<std::string> name = wallet ? std::optional(wallet->name) : std::nullopt;
  // Checked before `ok()` because a lost reply also carries an error text.
  if (r.outcome.reply_lost) {
    return tell_lost_answer(tab, uses, r.wallet_id, "transfer", "transfer of " + r.amount + " SOL to " + r.recipient,
                            r.outcome);
  }
  if (!r.outcome.ok()) {
    // Neither done nor failed: said and logged as such, with its signature;
    // the balance and the wallet's kept sends are read again.
    if (auto landed = vorn_core::may_have_landed_signature(*r.outcome.error)) {
      uses.shell.log_transaction_unsure(r.wallet_id, name, r.amount, r.recipient, *landed,
                                        uses.shell.config().wallet.solana.explorer_tx_url(*landed));
      tab.status().warning(vorn_core::may_have_landed_text(*landed));
      refresh_balance_after_job(tab, uses, r.wallet_id);
      read_kept_sends(tab, uses, r.wallet_id);
    } else {
      // A plain failure reads nothing again, as no money moved.
      uses.shell.log_transaction(false, r.wallet_id, name, r.amount, r.recipient, std::nullopt, std::nullopt,
                                 r.outcome.error);
      tab.status().error("Transfer failed: " + *r.outcome.error);
    }
  } else {
    std::optional<std::string> link;
    // An explorer link is only built when there is a signature to link to.
    if (r.outcome.signature) link = uses.shell.config().wallet.solana.explorer_tx_url(*r.outcome.signature);
    uses.shell.log_transaction(true, r.wallet_id, name, r.amount, r.recipient, r.outcome.signature, link,
                    std::nullopt);
    tab.status().success("Transfer complete! " + signature_text(r.outcome.signature));
    refresh_balance_after_job(tab, uses, r.wallet_id);
  }
}

// ---- Token transfer ----

void execute_tui_token_send(WalletsTab& tab, const WalletUses& uses, const vorn_wallet::SecretString* password) {
  auto& w = tab.state;
  if (!w.transfer.wallet) {
    tab.status().error("No wallet selected");
    w.view = WalletView::List;
    return;
  }
  // A token send needs the token picked in Details, so it goes back there when none is set.
  if (!w.transfer.token) {
    tab.status().error("No token selected");
    w.view = WalletView::Details;
    return;
  }
  const vorn_codec::Uuid id = *w.transfer.wallet;
  if (tab.money.busy(id)) return;
  const vorn_wallet::TokenBalance token = *w.transfer.token;
  std::string recipient(w.transfer.recipient.value());
  std::string amount(w.transfer.amount.value());
  // Exact, in the mint's own decimals: more decimals than the mint has are refused.
  if (auto raw = vorn_wallet::token_ui_to_raw(amount, token.decimals); !raw || !fits_decimals(amount, token.decimals)) {
    tab.status().error("Invalid amount format");
    w.view = WalletView::TokenTransfer;
    return;
  }
  // Same unlock-then-submit order as the SOL send, with failures going back to the token password
  // view.
  if (password != nullptr) {
    unlock_from_dialog(tab, uses, id, *password,
                              [mark = WalletFlowMark::of(tab), id, token, recipient, amount](
                                  WalletsTab& a, const WalletUses& now, UnlockOutcome unlocked) {
                                if (!mark.still_in(a)) return;
                                if (!unlocked) {
                                  a.status().error(unlock_failure_text(unlocked.error()));
                                  a.state.view = WalletView::TokenTransferPassword;
                                  return;
                                }
                                submit_token_send(a, now, id, token, recipient, amount);
                              });
    return;
  }
  submit_token_send(tab, uses, id, token, recipient, amount);
}

namespace {

void submit_token_send(WalletsTab& tab, const WalletUses& uses, const vorn_codec::Uuid& id,
                       const vorn_wallet::TokenBalance& token, const std::string& recipient,
                       const std::string& amount) {
  // Checked again for the same reason as in `submit_send`: the unlock answer can arrive after
  // another send has begun.
  if (tab.money.busy(id)) return;
  const std::string label = token_symbol_or_mint(token);
  uses.shell.log_info("Sending " + amount + " " + label + " to " + recipient);
  if (tab.state.view == WalletView::TokenTransferPassword) tab.state.view = WalletView::TokenTransferConfirm;
  tab.status().success("Submitting token transfer...");
  tab.money.begin(id);
  const std::uint64_t work = uses.shell.begin_queued_work("Sending " + amount + " " + label);
  // The mint and the label are captured so the result can name the token even after the form or
  // the token list has changed.
  uses.request(
      DaemonAction{DaemonAction::WalletTokenSend{id_text(id), token.mint, recipient, amount,
                                                 tab.state.transfer.held_for}},
      [id, mint = token.mint, label, recipient, amount, work](WalletsTab& a, const WalletUses& now,
                                                              DaemonReply reply) {
        now.shell.end_work(work);
        apply_token_transfer_result(a, now,
                                    TokenTransferJobResult{id, mint, label, recipient, amount, money_outcome(reply)});
      },
      Lane::Own, [work](WalletsTab&, const WalletUses& now) { now.shell.work_sent(work); });
}

}  // namespace

void apply_token_transfer_result(WalletsTab& tab, const WalletUses& uses, TokenTransferJobResult r) {
  auto& w = tab.state;
  tab.money.finish(r.wallet_id);
  // Back to Details while the human is still in this transfer; the outcome is said there.
  const bool in_flow = w.view == WalletView::TokenTransfer || w.view == WalletView::TokenTransferConfirm ||
                       w.view == WalletView::TokenTransferPassword;
  // The hold is handled as for SOL, except that the review kept open is the token confirm view.
  if (in_flow && w.transfer.wallet == r.wallet_id && r.outcome.error &&
      hold_for_earlier(tab, uses, *r.outcome.error, WalletView::TokenTransferConfirm))
    return;
  w.transfer.held_for.reset();
  if (in_flow && w.transfer.wallet == r.wallet_id) {
    w.transfer.recipient.reset();
    w.transfer.amount.reset();
    w.transfer.token.reset();
    // The token fields are cleared but `transfer.wallet` is not, and Details is shown instead of
    // the list.
    w.view = WalletView::Details;
  }
  const auto* wallet = uses.shell.wallet(r.wallet_id);
  const std::string name = wallet ? wallet->name : std::string();
  if (r.outcome.reply_lost) {
    return tell_lost_answer(tab, uses, r.wallet_id, "token transfer",
                            "token transfer of " + r.amount + " " + r.label + " to " + r.recipient, r.outcome);
  }
  if (!r.outcome.ok()) {
    // Unlike the SOL case, the token list is read again too, as well as the balance and the kept
    // sends.
    if (auto landed = vorn_core::may_have_landed_signature(*r.outcome.error)) {
      uses.shell.log_transaction_unsure(r.wallet_id, name, r.amount + " " + r.label, r.recipient, *landed,
                                        uses.shell.config().wallet.solana.explorer_tx_url(*landed));
      tab.status().warning(vorn_core::may_have_landed_text(*landed));
      refresh_balance_after_job(tab, uses, r.wallet_id);
      refresh_tokens_after_job(tab, uses, r.wallet_id);
      read_kept_sends(tab, uses, r.wallet_id);
    } else {
      const std::string text = "Token transfer failed: " + *r.outcome.error;
      uses.shell.log_entry(LogEntry::create(LogLevel::Error, LogCategory::Wallet, LogAction::Transfer, text)
                               .with_wallet(r.wallet_id, name));
      tab.status().error(text);
    }
  } else {
    auto entry = LogEntry::create(LogLevel::Info, LogCategory::Wallet, LogAction::Transfer,
                                  "Token transfer: " + r.amount + " " + r.label + " to " + r.recipient)
                     .with_wallet(r.wallet_id, name);
    if (r.outcome.signature) entry = std::move(entry).with_transaction(*r.outcome.signature);
    uses.shell.log_entry(std::move(entry));
    tab.status().success("Token transfer complete! " + signature_text(r.outcome.signature));
    refresh_balance_after_job(tab, uses, r.wallet_id);
    refresh_tokens_after_job(tab, uses, r.wallet_id);
  }
}

// ---- Airdrop ----

void request_airdrop(const WalletUses& uses, const vorn_codec::Uuid& wallet_id, double amount_sol,
                     std::string amount_text) {
  // No busy mark and no work item: airdrops may overlap, and the result is applied whatever view
  // is open.
  uses.request(
      DaemonAction{DaemonAction::WalletAirdrop{id_text(wallet_id), amount_sol}},
      [wallet_id, amount_text](WalletsTab& a, const WalletUses& now, DaemonReply reply) {
        apply_airdrop_result(a, now, AirdropJobResult{wallet_id, amount_text, money_outcome(reply)});
      },
      Lane::Own);
}

void apply_airdrop_result(WalletsTab& tab, const WalletUses& uses, AirdropJobResult r) {
  const auto* wallet = uses.shell.wallet(r.wallet_id);
  const std::string name = wallet ? wallet->name : std::string();
  // Airdrops have no lost-answer or may-have-landed branch, so a lost reply is reported as a plain
  // failure with its error text.
  if (!r.outcome.ok()) {
    const std::string text = "Airdrop failed: " + *r.outcome.error;
    uses.shell.log_entry(
        LogEntry::create(LogLevel::Error, LogCategory::Wallet, LogAction::Error, text).with_wallet(r.wallet_id, name));
    tab.status().error(text);
    return;
  }
  auto entry = LogEntry::create(LogLevel::Info, LogCategory::Wallet, LogAction::BalanceRefresh,
                                "Airdrop successful: " + r.amount + " SOL")
                   .with_wallet(r.wallet_id, name);
  if (r.outcome.signature) entry = std::move(entry).with_transaction(*r.outcome.signature);
  uses.shell.log_entry(std::move(entry));
  tab.status().success("Airdrop complete! " + r.amount + " SOL received. " + signature_text(r.outcome.signature));
  refresh_balance_after_job(tab, uses, r.wallet_id);
}

// ---- Closing token accounts ----

void start_close_token_account(WalletsTab& tab, const WalletUses& uses, const vorn_codec::Uuid& wallet_id,
                               std::string token_account) {
  tab.status().success("Closing token account...");
  // Begun without a busy check, so `start_closing_empty_tokens` can start several closes for one
  // wallet in a row.
  tab.money.begin(wallet_id);
  uses.request(
      DaemonAction{DaemonAction::WalletCloseTokenAccount{id_text(wallet_id), token_account}},
      [wallet_id, token_account](WalletsTab& a, const WalletUses& now, DaemonReply reply) {
        apply_close_account_result(a, now, CloseAccountJobResult{wallet_id, token_account, money_outcome(reply)});
      },
      Lane::Own);
}

void start_closing_empty_tokens(WalletsTab& tab, const WalletUses& uses) {
  auto& w = tab.state;
  const auto* wallet = tab.acting_wallet(uses);
  if (!wallet) return;
  const vorn_codec::Uuid id = wallet->id;
  // Taken out of the state, so a second press finds the list empty and only returns to Details.
  auto accounts = std::exchange(w.transfer.empty_token_accounts, {});
  if (accounts.empty()) {
    w.view = WalletView::Details;
    return;
  }
  // Each account is sent as its own close request, and each one's result is applied on its own.
  for (auto& account : accounts) start_close_token_account(tab, uses, id, std::move(account));
  w.view = WalletView::Details;
  // The elements were moved from but the vector keeps its size, so `n` counts the requests: 3
  // gives "Closing 3 empty token accounts...", 1 gives "account".
  const std::size_t n = accounts.size();
  tab.status().success("Closing " + std::to_string(n) + " empty token account" + (n == 1 ? "" : "s") + "...");
}

void apply_close_account_result(WalletsTab& tab, const WalletUses& uses, CloseAccountJobResult r) {
  auto& w = tab.state;
  // Finished before any branch, matching the `begin` in `start_close_token_account`.
  tab.money.finish(r.wallet_id);
  const auto* wallet = uses.shell.wallet(r.wallet_id);
  const std::string name = wallet ? wallet->name : std::string();
  // A close is a transaction like a transfer: one whose answer was lost, or
  // that the network took without confirming it, may have landed.
  if (r.outcome.reply_lost) {
    // Passed "close" as its name, so the lost-answer text reads "close of token account ...".
    return tell_lost_answer(tab, uses, r.wallet_id, "close", "close of token account " + r.token_account, r.outcome);
  }
  if (!r.outcome.ok()) {
    if (auto landed = vorn_core::may_have_landed_signature(*r.outcome.error)) {
      const std::string text = vorn_core::may_have_landed_text(*landed, "close");
      uses.shell.log_entry(LogEntry::create(LogLevel::Warn, LogCategory::Transaction, LogAction::SendPending, text)
                               .with_wallet(r.wallet_id, name)
                               .with_transaction(*landed)
                               .with_explorer_url(uses.shell.config().wallet.solana.explorer_tx_url(*landed)));
      tab.status().warning(text);
      refresh_balance_after_job(tab, uses, r.wallet_id);
      refresh_tokens_after_job(tab, uses, r.wallet_id);
      read_kept_sends(tab, uses, r.wallet_id);
      // Returns here so the plain-failure text below is not also shown.
      return;
    }
    const std::string text = "Failed to close token account: " + *r.outcome.error;
    uses.shell.log_entry(
        LogEntry::create(LogLevel::Error, LogCategory::Wallet, LogAction::Error, text).with_wallet(r.wallet_id, name));
    tab.status().error(text);
    return;
  }
  auto entry = LogEntry::create(LogLevel::Info, LogCategory::Wallet, LogAction::Transfer,
                                "Closed token account, recovered rent (~0.002 SOL)")
                   .with_wallet(r.wallet_id, name);
  if (r.outcome.signature) entry = std::move(entry).with_transaction(*r.outcome.signature);
  uses.shell.log_entry(std::move(entry));
  tab.status().success("Token account closed! Rent recovered. " + signature_text(r.outcome.signature));
  // The closed account leaves the list at once, and the list is read again
  // from the chain, so it is never offered for closing twice.
  if (auto it = uses.shell.token_lists().find(r.wallet_id); it != uses.shell.token_lists().end()) {
    auto left = it->second;
    std::erase_if(left, [&r](const vorn_wallet::TokenBalance& t) { return t.token_account == r.token_account; });
    // Clamped to the shorter list: for example, 3 tokens with selection 2 and one removed gives
    // selection 1, and an emptied list drops the selection.
    if (w.details.token_selection && *w.details.token_selection >= left.size()) {
      w.details.token_selection = left.empty() ? std::nullopt : std::optional<std::size_t>(left.size() - 1);
    }
    uses.shell.set_token_list(r.wallet_id, std::move(left));
  }
  refresh_balance_after_job(tab, uses, r.wallet_id);
  refresh_tokens_after_job(tab, uses, r.wallet_id);
}

}  // namespace vorn::tui
