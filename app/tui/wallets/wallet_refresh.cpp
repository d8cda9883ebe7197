// The refresh jobs: the wallet list, balances and token lists (each on a
// daemon lane of its own), history (network and cache off the UI task), the
// SOL price, and the choice of a wallet's RPC endpoint.
#include "tui/wallets/wallet_refresh.hpp"

#include <chrono>
#include <memory>

#include "tui/wallets/wallets_tab.hpp"
#include "tui/wallets/wallet_lost_sends.hpp"
#include "codec/time.hpp"
#include "proto/daemon_records_read.hpp"
#include "tui/reply_records.hpp"
#include "wallet/price.hpp"
#include "tui/text.hpp"
#include "tui/wallets/wallet_view_facts.hpp"
#include "tui/wallets/wallet_views.hpp"
#include "wallet/rpc.hpp"

namespace vorn::tui {

using vorn_config::SolanaNetwork;
using zere_zover::DaemonAction;

namespace {

// Gives the cluster name carried in a balance result. It is the wallet's own custom_cluster when
// it has one. Otherwise it is "devnet", also for a wallet no longer listed.
std::string cluster_of(const TabShell& shell, const vorn_codec::Uuid& id) {
  const auto* wallet = shell.wallet(id);
  if (wallet && wallet->custom_cluster) return *wallet->custom_cluster;
  return "devnet";
}

}  // namespace

std::string_view network_label(SolanaNetwork network) {
  switch (network) {
    case SolanaNetwork::Devnet: return "DEVNET";
    case SolanaNetwork::Testnet: return "TESTNET";
    case SolanaNetwork::Mainnet: return "MAINNET";
    case SolanaNetwork::Custom: return "CUSTOM";
  }
  // Reached only for a value outside the four enumerators, which falls back to the devnet label.
  return "DEVNET";
}

// A wallet's custom_cluster counts only when it parses as a network name; otherwise the configured
// network applies. A custom RPC URL wins over both and is labelled with that network plus "
// (custom RPC)". For example, cluster "testnet" with no URL gives the config's testnet URL and
// "TESTNET".
std::pair<std::string, std::string> resolve_wallet_rpc(const vorn_config::Config& config,
                                                       const vorn_wallet::Wallet& wallet) {
  const auto& solana = config.wallet.solana;
  std::optional<SolanaNetwork> own;
  if (wallet.custom_cluster) {
    if (auto parsed = vorn_config::solana_network_from_str(*wallet.custom_cluster)) own = *parsed;
  }
  const SolanaNetwork network = own.value_or(solana.network);
  if (wallet.custom_rpc_url) return {*wallet.custom_rpc_url, std::string(network_label(network)) + " (custom RPC)"};
  if (own) return {std::string(solana.rpc_url_for_network(*own)), std::string(network_label(*own))};
  return {std::string(solana.rpc_url()), std::string(network_label(solana.network))};
}

// A reply that does not read as a wallet list is logged as a load error, and the current list
// stays as it is.
void WalletsTab::reload(const Uses& uses) {
  uses.request(DaemonAction{DaemonAction::WalletList{}}, [](WalletsTab& tab, const WalletUses& now, DaemonReply reply) {
    auto wallets = read_reply(reply, read_wallets_reply);
    if (!wallets) {
      now.shell.log_system_error(LogAction::Load, "Failed to load wallets: " + wallets.error());
      return;
    }
    apply_wallet_list(tab, now, std::move(*wallets));
  });
}

void apply_wallet_list(WalletsTab& tab, const WalletUses& uses, std::vector<vorn_wallet::Wallet> list) {
  auto& w = tab.state;
  // The selection follows its wallet as the list is replaced.
  std::optional<vorn_codec::Uuid> remembered;
  if (const auto* selected = w.selected(uses.shell.wallets())) remembered = selected->id;
  // The open dialog keeps its own wallet, whatever row it moves to; when it
  // is gone, the dialog closes naming it as it was last listed.
  const auto* shown = tab.dialog_wallet(uses);
  // The name is taken before set_wallets replaces the list, since afterwards the dialog's wallet
  // may no longer be found.
  const std::string dialog_wallet_name = shown ? shown->name : std::string();
  uses.shell.set_wallets(std::move(list));
  // Only a dialog bound to a wallet, whose view does not outlive that wallet, closes, and only
  // when the wallet is missing from the new list.
  if (dialog_target(tab) && !outlives_its_wallet(w.view) && tab.dialog_wallet(uses) == nullptr)
    tab.close_for_gone_wallet(uses, dialog_wallet_name);
  const auto& wallets = uses.shell.wallets();
  bool kept = false;
  if (remembered) {
    for (std::size_t i = 0; i < wallets.size(); ++i) {
      if (wallets[i].id == *remembered) {
        w.selected_wallet = i;
        kept = true;
        break;
      }
    }
  }
  // When the selected wallet is gone, the index stays where it was unless it is past the end. Then
  // it is clamped to the last row, or 0 for an empty list. For example, row 4 of a list now 3 long
  // becomes row 2.
  if (!kept && w.selected_wallet >= wallets.size()) w.selected_wallet = wallets.empty() ? 0 : wallets.size() - 1;
  uses.shell.rebuild_sidebar();
}

namespace {

// The balance a WalletBalance reply gives. A figure the daemon gave back
// without reading the chain is the stored one: the refresh failed, and says why.
std::expected<std::uint64_t, std::string> balance_of(const DaemonReply& reply) {
  // A daemon failure becomes its daemon_failure_text. For a stored figure, the chain_error is
  // appended after a colon only when it is present and not empty.
  auto read = read_reply(reply, zere_zover::read_wallet_balance, daemon_failure_text);
  if (!read) return std::unexpected(std::move(read.error()));
  if (read->from_chain) return read->balance_lamports;
  const std::string why = read->chain_error.value_or(std::string());
  return std::unexpected("the chain could not be read" + (why.empty() ? std::string() : ": " + why));
}

}  // namespace

std::string utc_clock_text(std::chrono::system_clock::time_point t) { return utc_time_of_day_text(t) + " UTC"; }

namespace {

// `says_status` tells a refresh the user asked for from one that follows a money job. Only the
// former reports on the status line, and only the latter is queued behind a refresh already out.
void start_balance_job(WalletsTab& tab, const WalletUses& uses, const vorn_codec::Uuid& wallet_id, bool says_status) {
  auto& w = tab.state;
  // One refresh per wallet at a time: the one after a money job follows the
  // one out, an asked one says it is under way.
  if (uses.shell.shared().balance_refreshing.contains(wallet_id)) {
    if (!says_status) {
      // `balance_again` is drained when the running refresh's result is applied, and this refresh
      // starts then.
      w.balance_again.insert(wallet_id);
    } else {
      tab.status().set(StatusKind::Warning, "Balance refresh already under way");
    }
    return;
  }
  // The stamp is set at the start so on_pass does not count this wallet as due while its refresh
  // is out. The result handler stamps it again when the reply arrives.
  w.last_balance_refresh[wallet_id] = Clock::now();
  uses.shell.set_balance_refreshing(wallet_id, true);
  uses.request(
      DaemonAction{DaemonAction::WalletBalance{vorn_codec::to_string(wallet_id)}},
      [wallet_id, cluster = cluster_of(uses.shell, wallet_id), says_status](WalletsTab& a, const WalletUses& now,
                                                                   DaemonReply reply) {
        // `not_started` marks a request that never reached the daemon. The result handler reports
        // it without marking the shown balance as not current.
        const bool not_started = !reply && never_started(reply.error());
        handle_rpc_result(a, now, BalanceResult{wallet_id, cluster, balance_of(reply), says_status, not_started});
      },
      Lane::Own);
}

}  // namespace

void start_balance_refresh(WalletsTab& tab, const WalletUses& uses, const vorn_codec::Uuid& wallet_id) {
  start_balance_job(tab, uses, wallet_id, true);
}

void refresh_balance_after_job(WalletsTab& tab, const WalletUses& uses, const vorn_codec::Uuid& wallet_id) {
  start_balance_job(tab, uses, wallet_id, false);
}

namespace {

void start_token_job(WalletsTab& tab, const WalletUses& uses, const vorn_codec::Uuid& wallet_id, bool says_status) {
  // There is one token load per wallet at a time. A follow-up ask made while one is out is queued
  // in tokens_again and started when the running load's result is applied. A repeated user ask is
  // dropped without a message.
  if (tab.state.tokens_loading.contains(wallet_id)) {
    if (!says_status) tab.state.tokens_again.insert(wallet_id);
    return;
  }
  tab.state.tokens_loading.insert(wallet_id);
  uses.request(
      DaemonAction{DaemonAction::WalletTokenList{vorn_codec::to_string(wallet_id)}},
      [wallet_id, says_status](WalletsTab& a, const WalletUses& now, DaemonReply reply) {
        handle_rpc_result(a, now,
                          TokensResult{wallet_id, read_reply(reply, read_tokens_reply, daemon_failure_text), says_status});
      },
      Lane::Own);
}

}  // namespace

void WalletsTab::load_tokens(const Uses& uses, const vorn_codec::Uuid& wallet_id) {
  start_token_job(*this, uses, wallet_id, true);
}

void refresh_tokens_after_job(WalletsTab& tab, const WalletUses& uses, const vorn_codec::Uuid& wallet_id) {
  start_token_job(tab, uses, wallet_id, false);
}

// Both requests go out at once on their own lanes. Their callbacks fill one shared record, and
// whichever reply comes second triggers `then`.
void read_wallet_holdings(const WalletUses& uses, const std::string& wallet_id, HoldingsThen then) {
  // The two answers, whichever comes first, and what runs once both are in.
  struct Both {
    std::optional<std::expected<std::uint64_t, std::string>> lamports;
    std::optional<std::expected<std::vector<vorn_wallet::TokenBalance>, std::string>> tokens;
    HoldingsThen then;
  };
  // The record is shared by both callbacks, so it lives until the later reply has been handled.
  auto both = std::make_shared<Both>(Both{std::nullopt, std::nullopt, std::move(then)});
  const auto once_both = [both](WalletsTab& a, const WalletUses& now) {
    // Only the second reply finds both halves present, so `then` runs exactly once when both
    // arrive. If either reply never comes, `then` never runs.
    if (both->lamports && both->tokens) both->then(a, now, holdings_of(std::move(*both->lamports), std::move(*both->tokens)));
  };
  uses.request(
      DaemonAction{DaemonAction::WalletBalance{wallet_id}},
      [both, once_both](WalletsTab& a, const WalletUses& now, DaemonReply reply) {
        both->lamports = balance_of(reply);
        once_both(a, now);
      },
      Lane::Own);
  uses.request(
      DaemonAction{DaemonAction::WalletTokenList{wallet_id}},
      [both, once_both](WalletsTab& a, const WalletUses& now, DaemonReply reply) {
        both->tokens = read_reply(reply, read_tokens_reply, daemon_failure_text);
        once_both(a, now);
      },
      Lane::Own);
}

void start_history_fetch(WalletsTab& tab, const WalletUses& uses, const vorn_codec::Uuid& wallet_id,
                         const std::string& address) {
  auto& w = tab.state;
  // Loading is set before the lookup. A wallet that is no longer listed clears the flag again and
  // starts nothing.
  w.history.loading = true;
  const auto* wallet = uses.shell.wallet(wallet_id);
  if (wallet == nullptr) {
    w.history.loading = false;
    return;
  }
  auto [url, label] = resolve_wallet_rpc(uses.shell.config(), *wallet);
  uses.work<RpcResult>(
      [db = tab.history_db, wallet_id, address, url = std::move(url), label = std::move(label)]() -> RpcResult {
        std::optional<std::string> latest;
        if (db) latest = latest_cached_signature(*db, address);
        const vorn_wallet::SolanaRpc rpc(url, label);
        auto records = rpc.get_signatures_for_address(address, 50,
                                                      latest ? std::optional<std::string_view>(*latest) : std::nullopt);
        std::expected<std::vector<vorn_wallet::TransactionRecord>, std::string> outcome;
        if (records) {
          outcome = std::move(*records);
        } else {
          // The error is turned into text so the result carries only a string back to the UI task.
          outcome = std::unexpected(records.error().to_string());
        }
        return HistoryResult{wallet_id, address, std::move(outcome)};
      },
      handle_rpc_result);
}

void refresh_sol_price(WalletsTab& tab, const WalletUses& uses, Instant now) {
  if (tab.last_price_attempt && now - *tab.last_price_attempt < std::chrono::seconds(300)) return;
  // The attempt is stamped before the fetch, so a failed fetch also waits out the interval. For
  // example, an attempt at t=0 blocks every pass until t=300 s.
  tab.last_price_attempt = now;
  uses.work<RpcResult>(
      []() -> RpcResult {
        vorn_wallet::HttpOptions http;
        // Both timeouts are 10 s, so one fetch holds its worker for at most about that long.
        http.connect_timeout = std::chrono::seconds(10);
        http.total_timeout = std::chrono::seconds(10);
        auto price = vorn_wallet::fetch_sol_usd_price(vorn_wallet::kDefaultPriceBase, http);
        if (price) return PriceResult{*price};
        // The engine's text already names the failure ("Price fetch failed: ..."):
        // it is passed on without the error kind's own prefix.
        return PriceResult{std::unexpected(price.error().kind == vorn_wallet::WalletError::Kind::Rpc
                                               ? price.error().text
                                               : price.error().to_string())};
      },
      handle_rpc_result);
}

void WalletsTab::on_pass(const Uses& uses, Instant now) {
  auto& tab = *this;
  // Each pass drops an expired swap quote, starts automatic balance refreshes that are due,
  // fetches the price when that is enabled, and tends the kept sends.
  expire_swap_quote(tab, uses, now);
  for (const auto& wallet : uses.shell.wallets()) {
    // An auto_refresh_secs of 0 turns automatic refresh off for that wallet.
    if (wallet.auto_refresh_secs == 0) continue;
    auto last = tab.state.last_balance_refresh.find(wallet.id);
    // A wallet never refreshed is due at once. Otherwise it is due once the whole seconds since
    // its last stamp reach its setting. For example, with a 30 s setting, 29.9 s elapsed truncates
    // to 29 and is not yet due.
    const bool due = last == tab.state.last_balance_refresh.end() ||
                     std::chrono::duration_cast<std::chrono::seconds>(now - last->second).count() >=
                         static_cast<std::int64_t>(wallet.auto_refresh_secs);
    // An automatic refresh whose previous one is still out is skipped, not queued.
    if (due && !uses.shell.shared().balance_refreshing.contains(wallet.id)) start_balance_refresh(tab, uses, wallet.id);
  }
  if (tab.fetch_sol_price) refresh_sol_price(tab, uses, now);
  tend_kept_sends(tab, uses, now);
}

}  // namespace vorn::tui
