// What the UI task does with each job result: store it, say it on the status
// line and in the activity log, and start the follow-up work.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>

#include "tui/wallets/wallets_tab.hpp"
#include "codec/time.hpp"
#include "telemetry/subscriber.hpp"
#include "tui/wallets/wallet_refresh.hpp"
#include "tui/wallets/wallet_views.hpp"

namespace vorn::tui {

namespace {

// "Price fetch failed: {cause}", the phrase said once: an engine text that
// names its failure already is shown as it is.
std::string price_failure_text(const std::string& error) {
  // For example, "timeout" becomes "Price fetch failed: timeout", while "No SOL price in reply" is
  // shown unchanged.
  for (std::string_view named : {"Price fetch failed", "Price parse failed", "No SOL price"}) {
    if (error.starts_with(named)) return error;
  }
  return "Price fetch failed: " + error;
}

// Gives the wallet's name as currently listed, or the fallback for a wallet that is no longer
// listed.
std::string listed_name(const TabShell& shell, const vorn_codec::Uuid& id, std::string_view fallback) {
  const auto* wallet = shell.wallet(id);
  return wallet ? wallet->name : std::string(fallback);
}

// `ok` picks a Success or Error status line.
void say(WalletsTab& tab, bool ok, std::string text) {
  tab.status().set(ok ? StatusKind::Success : StatusKind::Error, std::move(text));
}

// Whether the open view shows the wallet of that id: a refresh's figure is
// said on its line only there, as every fact a view shows is its own
// wallet's (a review of Src never reads another wallet's balance).
bool in_view(const WalletsTab& tab, const WalletUses& uses, const vorn_codec::Uuid& id) {
  const auto* shown = tab.wallet_in_view(uses);
  return shown != nullptr && shown->id == id;
}

// Writes the new rows, possibly none, to the history cache on a worker and applies the rows that
// write returns. Without a history database it does nothing, and a nullopt from the write applies
// nothing.
void start_history_reload(WalletsTab& tab, const WalletUses& uses, const vorn_codec::Uuid& wallet_id,
                          const std::string& address, std::vector<vorn_db::TransactionRow> rows) {
  if (!tab.history_db) return;
  uses.work<std::optional<std::vector<vorn_db::TransactionRow>>>(
      [db = tab.history_db, wallet_id, address, rows = std::move(rows)] {
        return write_history_cache(history_store(*db), rows, address, wallet_id);
      },
      [wallet_id](WalletsTab& a, const WalletUses& now, std::optional<std::vector<vorn_db::TransactionRow>> stored) {
        if (stored) handle_rpc_result(a, now, HistoryReloaded{wallet_id, std::move(*stored)});
      });
}

void apply(WalletsTab& tab, const WalletUses& uses, BalanceResult r) {
  auto& w = tab.state;
  // A status line is said only for a refresh the user asked for whose wallet is still the one in
  // view.
  r.says_status = r.says_status && in_view(tab, uses, r.wallet_id);
  // The refreshing flag is cleared before anything else, so a queued follow-up started at the end
  // is not taken for a duplicate.
  uses.shell.set_balance_refreshing(r.wallet_id, false);
  w.last_balance_refresh[r.wallet_id] = Clock::now();
  const auto* wallet = uses.shell.wallet(r.wallet_id);
  const std::string name = wallet ? wallet->name : std::string();
  const std::string address = wallet ? wallet->public_address : std::string();
  if (r.result) {
    const std::string sol = sol_text(*r.result);
    uses.shell.set_balance_current(r.wallet_id, true);
    w.balance_read_at[r.wallet_id] = utc_clock_text(std::chrono::system_clock::now());
    uses.shell.log_wallet(LogAction::BalanceRefresh, r.wallet_id, name, address,
               "Balance refreshed on " + r.network + ": " + std::to_string(*r.result) + " lamports (" + sol + " SOL)");
    if (r.says_status) say(tab, true, "Balance: " + sol + " SOL");
  } else if (r.not_started) {
    const std::string text = "Balance refresh not started: " + r.result.error();
    uses.shell.log_wallet_error(LogAction::BalanceRefresh, r.wallet_id, name, address, text);
    if (r.says_status) say(tab, false, text);
  } else {
    // The figure shown stays the last known one, marked as not current.
    uses.shell.set_balance_current(r.wallet_id, false);
    uses.shell.log_wallet_error(LogAction::BalanceRefresh, r.wallet_id, name, address,
                     "Balance refresh failed: " + r.result.error());
    if (r.says_status) say(tab, false, "Refresh failed: " + r.result.error() + "; the balance shown is not current");
  }
  uses.shell.rebuild_sidebar();
  // Only a successful read reloads the wallet list from the daemon.
  if (r.result) tab.reload(uses);
  // `erase` returns 1 only when start_balance_job queued a follow-up while this refresh was out.
  // That follow-up starts now, after the flag was cleared.
  if (w.balance_again.erase(r.wallet_id) > 0) refresh_balance_after_job(tab, uses, r.wallet_id);
}

void apply(WalletsTab& tab, const WalletUses& uses, TokensResult r) {
  auto& w = tab.state;
  r.says_status = r.says_status && in_view(tab, uses, r.wallet_id);
  w.tokens_loading.erase(r.wallet_id);
  const std::string name = listed_name(uses.shell, r.wallet_id, "");
  // A refresh asked for after a token transfer while this one was out goes now.
  struct Again {
    WalletsTab& tab;
    const WalletUses& uses;
    vorn_codec::Uuid id;
    // As a destructor, it runs on the failure return as well as at the end. By then tokens_loading
    // was already erased, so start_token_job does not treat the queued refresh as a duplicate.
    ~Again() {
      if (tab.state.tokens_again.erase(id) > 0) refresh_tokens_after_job(tab, uses, id);
    }
  } again{tab, uses, r.wallet_id};
  if (!r.result) {
    // The token figures shown stay the last known ones, marked as not current.
    if (uses.shell.token_lists().contains(r.wallet_id)) w.tokens_not_current.insert(r.wallet_id);
    uses.shell.log_entry(LogEntry::create(LogLevel::Error, LogCategory::Wallet, LogAction::Error,
                                          "Token refresh failed: " + r.result.error())
                             .with_wallet(r.wallet_id, name)
                             .with_error(r.result.error()));
    if (r.says_status) say(tab, false, "Token refresh failed: " + r.result.error());
    uses.shell.rebuild_sidebar();
    uses.shell.tokens_loaded(r.wallet_id);  // one load fewer to wait for
    return;
  }
  w.tokens_not_current.erase(r.wallet_id);
  w.tokens_read_at[r.wallet_id] = utc_clock_text(std::chrono::system_clock::now());
  auto tokens = std::move(*r.result);
  sort_tokens_largest_first(tokens);
  // Counts the accounts with a zero raw amount; these are the "empty" ones in the log and status
  // texts.
  const auto empty = static_cast<std::size_t>(
      std::count_if(tokens.begin(), tokens.end(), [](const auto& t) { return t.amount == 0; }));
  const std::size_t n = tokens.size();
  uses.shell.set_token_list(r.wallet_id, std::move(tokens));
  // The list was replaced and re-sorted, so the old scroll and selection no longer point at the
  // same rows.
  w.details.token_scroll = 0;
  w.details.token_selection.reset();
  uses.shell.log_entry(
      LogEntry::create(LogLevel::Info, LogCategory::Wallet, LogAction::BalanceRefresh,
                       "Token refresh: " + std::to_string(n) + " accounts (" + std::to_string(empty) + " empty)")
          .with_wallet(r.wallet_id, name));
  if (r.says_status) say(tab, true, tokens_found_text(n, empty));
  uses.shell.rebuild_sidebar();
  uses.shell.tokens_loaded(r.wallet_id);  // the key wizard's token picker, when open, lists it
}

void apply(WalletsTab& tab, const WalletUses& uses, HistoryResult r) {
  auto& w = tab.state;
  w.history.loading = false;
  if (!r.result) {
    uses.shell.log_warn("Transaction history fetch failed: " + r.result.error());
    say(tab, false, "History fetch failed: " + r.result.error());
    // On failure, the cache step still runs with no new rows, so whatever it returns is applied to
    // the view.
    start_history_reload(tab, uses, r.wallet_id, r.address, {});
    return;
  }
  // One "now", in whole seconds since the epoch, is shared by every row built from this fetch.
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(vorn_codec::utc_now().time_since_epoch()).count();
  std::vector<vorn_db::TransactionRow> rows;
  rows.reserve(r.result->size());
  for (const auto& record : *r.result) rows.push_back(history_row(record, r.address, now));
  if (!rows.empty()) uses.shell.log_debug("Fetched " + std::to_string(rows.size()) + " new transaction(s) for history");
  start_history_reload(tab, uses, r.wallet_id, r.address, std::move(rows));
}

void apply(WalletsTab& tab, const WalletUses&, HistoryReloaded r) {
  auto& w = tab.state;
  // A reload arriving after the history view moved to another wallet, or closed, is dropped.
  if (!w.history.wallet_id || *w.history.wallet_id != r.wallet_id) return;
  w.history.rows = std::move(r.rows);
  auto& h = w.history;
  // The selection is clamped into the new rows. For example, selection 9 with 4 rows becomes 3,
  // and any selection with no rows becomes 0.
  if (h.selected >= h.rows.size()) h.selected = h.rows.empty() ? 0 : h.rows.size() - 1;
}

void apply(WalletsTab& tab, const WalletUses& uses, SearchBalancesResult r) {
  apply_search_balances(tab, uses, std::move(r));
}

void apply(WalletsTab& tab, const WalletUses& uses, PriceResult r) {
  if (r.result) {
    uses.shell.set_sol_price(*r.result);
    // Only a success stamps last_price_fetch, unlike last_price_attempt, which refresh_sol_price
    // stamps on every try.
    tab.last_price_fetch = Clock::now();
    char text[64];
    // Two decimals for the log, for example 142.5 becomes "142.50".
    std::snprintf(text, sizeof text, "%.2f", *r.result);
    auto entry = LogEntry::create(LogLevel::Debug, LogCategory::System, LogAction::PriceFetch,
                                  std::string("SOL/USD price: $") + text);
    uses.shell.log_entry(std::move(entry));
  } else {
    uses.shell.log_entry(LogEntry::create(LogLevel::Warn, LogCategory::System, LogAction::PriceFetch,
                                          price_failure_text(r.result.error()))
                             .with_error(r.result.error()));
  }
}

}  // namespace

std::string short_signature(std::string_view signature) {
  // Under 8 bytes the text appears whole on both sides, for example "abcde" becomes
  // "abcde...abcde". At exactly 8, both substrings below are also the whole text.
  if (signature.size() < 8) return std::string(signature) + "..." + std::string(signature);
  return std::string(signature.substr(0, 8)) + "..." + std::string(signature.substr(signature.size() - 8));
}

std::string sol_text(std::uint64_t lamports) {
  // to_chars in fixed format without a precision gives the shortest round-trip digits. For
  // example, 1'500'000'000 lamports gives "1.5" and 0 gives "0". Any uint64 stays below about
  // 1.9e10 SOL, well within 128 bytes.
  const double sol = static_cast<double>(lamports) / 1'000'000'000.0;
  char buf[128];
  auto done = std::to_chars(buf, buf + sizeof buf, sol, std::chars_format::fixed);
  return std::string(buf, done.ptr);
}

void sort_tokens_largest_first(std::vector<vorn_wallet::TokenBalance>& tokens) {
  std::stable_sort(tokens.begin(), tokens.end(), [](const auto& a, const auto& b) { return a.amount > b.amount; });
}

std::string tokens_found_text(std::size_t count, std::size_t empty) {
  if (count == 0) return "No token accounts found";
  return "Found " + std::to_string(count) + " token account" + (count == 1 ? "" : "s") + " (" +
         std::to_string(empty) + " empty)";
}

void handle_rpc_result(WalletsTab& tab, const WalletUses& uses, RpcResult result) {
  // `std::visit` picks the apply overload for the variant's alternative, so every RpcResult
  // alternative needs an apply here for this to compile.
  std::visit([&tab, &uses](auto&& r) { apply(tab, uses, std::move(r)); }, std::move(result));
}

}  // namespace vorn::tui
