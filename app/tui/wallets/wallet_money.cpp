#include "tui/wallets/wallet_money.hpp"

#include <fstream>

#include "config/text.hpp"
#include "tui/wallets/wallet_dialog_input.hpp"
#include "tui/wallet_unlock.hpp"
#include "tui/wallets/wallet_refresh.hpp"
#include "wallet/rpc_amounts.hpp"
#include "tui/daemon_port.hpp"

namespace vorn::tui {
namespace {

using zere_zover::DaemonAction;

const vorn_wallet::Wallet* wallet_by_id(const App& app, const vorn_codec::Uuid& id) {
  for (const auto& w : app.wallet_state.wallets) {
    if (w.id == id) return &w;
  }
  return nullptr;
}

void submit_send(App& app, const vorn_codec::Uuid& id, const std::string& recipient, const std::string& amount);
void submit_token_send(App& app, const vorn_codec::Uuid& id, const vorn_wallet::TokenBalance& token,
                       const std::string& recipient, const std::string& amount);

}  // namespace

MoneyOutcome money_outcome(const DaemonReply& reply) {
  if (!reply) return {std::nullopt, daemon_failure_text(reply.error())};
  if (reply->is_object()) {
    if (const auto* sig = reply->find("signature"); sig != nullptr && sig->is_string()) {
      return {sig->as_string(), std::nullopt};
    }
  }
  return {};
}

std::string token_symbol_or_mint(const vorn_wallet::TokenBalance& token) {
  return token.symbol ? *token.symbol : vorn_wallet::short_mint(token);
}

std::string signature_text(const std::optional<std::string>& signature) {
  if (!signature) return "submitted, no signature returned";
  return "Sig: " + short_signature(*signature);
}

const vorn_wallet::Wallet* transfer_wallet(const App& app) {
  const auto& w = app.wallet_state;
  if (w.dialog_wallet_id) return wallet_by_id(app, *w.dialog_wallet_id);
  return w.selected();
}

WalletFlowMark WalletFlowMark::of(const App& app) {
  return {app.wallet_state.view, app.wallet_state.target()};
}

bool WalletFlowMark::still_in(const App& app) const {
  return app.wallet_state.view == view && app.wallet_state.target() == wallet;
}

void unlock_wallet(App& app, const vorn_codec::Uuid& id, const vorn_wallet::SecretString& password, UnlockThen then) {
  const std::uint64_t work = app.begin_work("Unlocking wallet");
  app.request(unlock_action(id, password), [work, then = std::move(then)](App& a, DaemonReply reply) {
    a.end_work(work);
    then(a, unlock_result(reply));
  });
}

void read_wallet_key_file(App& app, std::string path, KeyFileThen then) {
  const std::uint64_t work = app.begin_work("Reading key file");
  app.port->work<std::expected<vorn_wallet::SecretString, std::string>>(
      [path = std::move(path)] { return fetch_key_file_contents(path); },
      [work, then = std::move(then)](App& a, std::expected<vorn_wallet::SecretString, std::string> contents) {
        a.end_work(work);
        then(a, std::move(contents));
      });
}

void with_wallet_key_file(App& app, std::string path,
                          std::function<void(App&, const vorn_wallet::SecretString&)> with_contents) {
  read_wallet_key_file(app, std::move(path),
                       [mark = WalletFlowMark::of(app), with_contents = std::move(with_contents)](App& a, auto contents) {
                         if (!mark.still_in(a)) return;
                         if (!contents) {
                           a.wallet_state.set_error_status("Key file error: " + contents.error());
                           a.log_error("Key file fetch failed: " + contents.error());
                           return;
                         }
                         with_contents(a, *contents);
                       });
}

// ---- SOL transfer ----

void execute_tui_send(App& app, const vorn_wallet::SecretString* password) {
  auto& w = app.wallet_state;
  if (!w.dialog_wallet_id) {
    w.set_error_status("No wallet selected");
    w.view = WalletView::List;
    return;
  }
  const vorn_codec::Uuid id = *w.dialog_wallet_id;
  if (app.money.busy(id)) return;
  std::string recipient(w.transfer.recipient.value());
  std::string amount(w.transfer.amount.value());
  if (password != nullptr) {
    unlock_wallet(app, id, *password,
                  [mark = WalletFlowMark::of(app), id, recipient, amount](App& a, std::expected<void, std::string> unlocked) {
                    if (!mark.still_in(a)) return;
                    if (!unlocked) {
                      a.wallet_state.set_error_status(unlock_failure_text(unlocked.error()));
                      a.wallet_state.view = WalletView::TransferPassword;
                      return;
                    }
                    submit_send(a, id, recipient, amount);
                  });
    return;
  }
  submit_send(app, id, recipient, amount);
}

namespace {

void submit_send(App& app, const vorn_codec::Uuid& id, const std::string& recipient, const std::string& amount) {
  auto& w = app.wallet_state;
  if (app.money.busy(id)) return;
  w.set_success_status("Submitting transaction...");
  app.money.begin(id);
  const std::uint64_t work = app.begin_work("Sending " + amount + " SOL");
  app.request(
      DaemonAction{DaemonAction::WalletSend{id_text(id), recipient, amount}},
      [id, recipient, amount, work](App& a, DaemonReply reply) {
        a.end_work(work);
        apply_transfer_result(a, TransferJobResult{id, recipient, amount, money_outcome(reply)});
      },
      Lane::Own);
}

}  // namespace

void apply_transfer_result(App& app, TransferJobResult r) {
  auto& w = app.wallet_state;
  app.money.finish(r.wallet_id);
  const auto* wallet = wallet_by_id(app, r.wallet_id);
  std::optional<std::string> name = wallet ? std::optional(wallet->name) : std::nullopt;
  if (!r.outcome.ok()) {
    app.log_transaction(false, r.wallet_id, name, r.amount, r.recipient, std::nullopt, std::nullopt, r.outcome.error);
    w.set_error_status("Transfer failed: " + *r.outcome.error);
  } else {
    std::optional<std::string> link;
    if (r.outcome.signature) link = app.config.wallet.solana.explorer_tx_url(*r.outcome.signature);
    app.log_transaction(true, r.wallet_id, name, r.amount, r.recipient, r.outcome.signature, link, std::nullopt);
    w.set_success_status("Transfer complete! " + signature_text(r.outcome.signature));
    refresh_balance_after_job(app, r.wallet_id);
  }
  // The dialog closes only while the human is still in this transfer.
  const bool in_flow = w.view == WalletView::Transfer || w.view == WalletView::TransferConfirm ||
                       w.view == WalletView::TransferPassword;
  if (in_flow && w.dialog_wallet_id == r.wallet_id) {
    w.transfer.recipient.reset();
    w.transfer.amount.reset();
    w.dialog_wallet_id.reset();
    w.view = WalletView::List;
  }
}

// ---- Token transfer ----

void execute_tui_token_send(App& app, const vorn_wallet::SecretString* password) {
  auto& w = app.wallet_state;
  if (!w.dialog_wallet_id) {
    w.set_error_status("No wallet selected");
    w.view = WalletView::List;
    return;
  }
  if (!w.transfer.token) {
    w.set_error_status("No token selected");
    w.view = WalletView::Details;
    return;
  }
  const vorn_codec::Uuid id = *w.dialog_wallet_id;
  if (app.money.busy(id)) return;
  const vorn_wallet::TokenBalance token = *w.transfer.token;
  std::string recipient(w.transfer.recipient.value());
  std::string amount(w.transfer.amount.value());
  // Exact, in the mint's own decimals: more decimals than the mint has are refused.
  if (auto raw = vorn_wallet::token_ui_to_raw(amount, token.decimals); !raw || !fits_decimals(amount, token.decimals)) {
    w.set_error_status("Invalid amount format");
    w.view = WalletView::TokenTransfer;
    return;
  }
  if (password != nullptr) {
    unlock_wallet(app, id, *password,
                  [mark = WalletFlowMark::of(app), id, token, recipient, amount](App& a,
                                                                                  std::expected<void, std::string> unlocked) {
                    if (!mark.still_in(a)) return;
                    if (!unlocked) {
                      a.wallet_state.set_error_status(unlock_failure_text(unlocked.error()));
                      a.wallet_state.view = WalletView::TokenTransferPassword;
                      return;
                    }
                    submit_token_send(a, id, token, recipient, amount);
                  });
    return;
  }
  submit_token_send(app, id, token, recipient, amount);
}

namespace {

void submit_token_send(App& app, const vorn_codec::Uuid& id, const vorn_wallet::TokenBalance& token,
                       const std::string& recipient, const std::string& amount) {
  auto& w = app.wallet_state;
  if (app.money.busy(id)) return;
  const std::string label = token_symbol_or_mint(token);
  app.log_info("Sending " + amount + " " + label + " to " + recipient);
  w.set_success_status("Submitting token transfer...");
  app.money.begin(id);
  app.request(
      DaemonAction{DaemonAction::WalletTokenSend{id_text(id), token.mint, recipient, amount}},
      [id, mint = token.mint, label, recipient, amount](App& a, DaemonReply reply) {
        apply_token_transfer_result(a, TokenTransferJobResult{id, mint, label, recipient, amount, money_outcome(reply)});
      },
      Lane::Own);
}

}  // namespace

void apply_token_transfer_result(App& app, TokenTransferJobResult r) {
  auto& w = app.wallet_state;
  app.money.finish(r.wallet_id);
  const auto* wallet = wallet_by_id(app, r.wallet_id);
  const std::string name = wallet ? wallet->name : std::string();
  if (!r.outcome.ok()) {
    const std::string text = "Token transfer failed: " + *r.outcome.error;
    app.log_entry(LogEntry::create(LogLevel::Error, LogCategory::Wallet, LogAction::Transfer, text)
                      .with_wallet(r.wallet_id, name));
    w.set_error_status(text);
  } else {
    auto entry = LogEntry::create(LogLevel::Info, LogCategory::Wallet, LogAction::Transfer,
                                  "Token transfer: " + r.amount + " " + r.label + " to " + r.recipient)
                     .with_wallet(r.wallet_id, name);
    if (r.outcome.signature) entry = std::move(entry).with_transaction(*r.outcome.signature);
    app.log_entry(std::move(entry));
    w.set_success_status("Token transfer complete! " + signature_text(r.outcome.signature));
    refresh_balance_after_job(app, r.wallet_id);
    refresh_tokens_after_job(app, r.wallet_id);
  }
  const bool in_flow = w.view == WalletView::TokenTransfer || w.view == WalletView::TokenTransferConfirm ||
                       w.view == WalletView::TokenTransferPassword;
  if (in_flow && w.dialog_wallet_id == r.wallet_id) {
    w.transfer.recipient.reset();
    w.transfer.amount.reset();
    w.transfer.token.reset();
    w.view = WalletView::Details;
  }
}

// ---- Airdrop ----

void request_airdrop(App& app, const vorn_codec::Uuid& wallet_id, double amount_sol, std::string amount_text) {
  app.request(
      DaemonAction{DaemonAction::WalletAirdrop{id_text(wallet_id), amount_sol}},
      [wallet_id, amount_text](App& a, DaemonReply reply) {
        apply_airdrop_result(a, AirdropJobResult{wallet_id, amount_text, money_outcome(reply)});
      },
      Lane::Own);
}

void apply_airdrop_result(App& app, AirdropJobResult r) {
  auto& w = app.wallet_state;
  const auto* wallet = wallet_by_id(app, r.wallet_id);
  const std::string name = wallet ? wallet->name : std::string();
  if (!r.outcome.ok()) {
    const std::string text = "Airdrop failed: " + *r.outcome.error;
    app.log_entry(LogEntry::create(LogLevel::Error, LogCategory::Wallet, LogAction::Error, text)
                      .with_wallet(r.wallet_id, name));
    w.set_error_status(text);
    return;
  }
  auto entry = LogEntry::create(LogLevel::Info, LogCategory::Wallet, LogAction::BalanceRefresh,
                                "Airdrop successful: " + r.amount + " SOL")
                   .with_wallet(r.wallet_id, name);
  if (r.outcome.signature) entry = std::move(entry).with_transaction(*r.outcome.signature);
  app.log_entry(std::move(entry));
  w.set_success_status("Airdrop complete! " + r.amount + " SOL received. " + signature_text(r.outcome.signature));
  refresh_balance_after_job(app, r.wallet_id);
}

// ---- Closing token accounts ----

void start_close_token_account(App& app, const vorn_codec::Uuid& wallet_id, std::string token_account) {
  app.wallet_state.set_success_status("Closing token account...");
  app.money.begin(wallet_id);
  app.request(
      DaemonAction{DaemonAction::WalletCloseTokenAccount{id_text(wallet_id), token_account}},
      [wallet_id, token_account](App& a, DaemonReply reply) {
        apply_close_account_result(a, CloseAccountJobResult{wallet_id, token_account, money_outcome(reply)});
      },
      Lane::Own);
}

void start_closing_empty_tokens(App& app) {
  auto& w = app.wallet_state;
  const auto* wallet = w.selected();
  if (!wallet) return;
  const vorn_codec::Uuid id = wallet->id;
  auto accounts = std::exchange(w.transfer.empty_token_accounts, {});
  if (accounts.empty()) {
    w.view = WalletView::Details;
    return;
  }
  for (auto& account : accounts) start_close_token_account(app, id, std::move(account));
  w.view = WalletView::Details;
  const std::size_t n = accounts.size();
  w.set_success_status("Closing " + std::to_string(n) + " empty token account" + (n == 1 ? "" : "s") + "...");
}

void apply_close_account_result(App& app, CloseAccountJobResult r) {
  auto& w = app.wallet_state;
  app.money.finish(r.wallet_id);
  const auto* wallet = wallet_by_id(app, r.wallet_id);
  const std::string name = wallet ? wallet->name : std::string();
  if (!r.outcome.ok()) {
    const std::string text = "Failed to close token account: " + *r.outcome.error;
    app.log_entry(LogEntry::create(LogLevel::Error, LogCategory::Wallet, LogAction::Error, text)
                      .with_wallet(r.wallet_id, name));
    w.set_error_status(text);
    return;
  }
  auto entry = LogEntry::create(LogLevel::Info, LogCategory::Wallet, LogAction::Transfer,
                                "Closed token account, recovered rent (~0.002 SOL)")
                   .with_wallet(r.wallet_id, name);
  if (r.outcome.signature) entry = std::move(entry).with_transaction(*r.outcome.signature);
  app.log_entry(std::move(entry));
  w.set_success_status("Token account closed! Rent recovered. " + signature_text(r.outcome.signature));
  // The closed account leaves the list at once, and the list is read again
  // from the chain, so it is never offered for closing twice.
  if (auto it = w.token_lists.find(r.wallet_id); it != w.token_lists.end()) {
    std::erase_if(it->second, [&r](const vorn_wallet::TokenBalance& t) { return t.token_account == r.token_account; });
    if (w.details.token_selection && *w.details.token_selection >= it->second.size()) {
      w.details.token_selection = it->second.empty() ? std::nullopt : std::optional<std::size_t>(it->second.size() - 1);
    }
  }
  refresh_balance_after_job(app, r.wallet_id);
  refresh_tokens_after_job(app, r.wallet_id);
}

}  // namespace vorn::tui
