// The Wallets tab's refresh jobs and the handling of what they report.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codec/uuid.hpp"
#include "config/solana.hpp"
#include "json/value.hpp"
#include "tui/clock.hpp"
#include "wallet/wallet_types.hpp"
#include "tui/wallets/history_cache.hpp"
#include "tui/wallets/wallet_job_results.hpp"
#include "tui/wallets/wallets_tab.hpp"

namespace vorn_db {
class TransactionDb;
}  // namespace vorn_db

namespace vorn::tui {

// Replaces the wallet list with the daemon's WalletList reply.
void apply_wallet_list(WalletsTab& tab, const WalletUses& uses, std::vector<vorn_wallet::Wallet> list);
void start_balance_refresh(WalletsTab& tab, const WalletUses& uses, const vorn_codec::Uuid& wallet_id);
// The refresh after a transfer, airdrop, closing or swap: the list shows the new
// balance, and the job's result ("Transfer complete! Sig: ...") is not replaced
// by "Balance: ..." before anyone could read it.
void refresh_balance_after_job(WalletsTab& tab, const WalletUses& uses, const vorn_codec::Uuid& wallet_id);
// The same for the token list after a token transfer.
void refresh_tokens_after_job(WalletsTab& tab, const WalletUses& uses, const vorn_codec::Uuid& wallet_id);
// Reads what wallet `wallet_id` holds now through the daemon (WalletBalance and
// WalletTokenList, each on a lane of its own) and runs `then` once both have
// answered; a balance the daemon could not read from the chain fails the reading.
using HoldingsThen = std::function<void(WalletsTab&, const WalletUses&, HoldingsReading)>;
void read_wallet_holdings(const WalletUses& uses, const std::string& wallet_id, HoldingsThen then);
void start_history_fetch(WalletsTab& tab, const WalletUses& uses, const vorn_codec::Uuid& wallet_id,
                         const std::string& address);
// At most one fetch every 300 s, success or not; the fetch runs off the UI task.
void refresh_sol_price(WalletsTab& tab, const WalletUses& uses, Instant now);
// The wallet's RPC URL and its network label ("DEVNET", ... " (custom RPC)").
std::pair<std::string, std::string> resolve_wallet_rpc(const vorn_config::Config& config,
                                                       const vorn_wallet::Wallet& wallet);
// "10:42:01 UTC".
std::string utc_clock_text(std::chrono::system_clock::time_point t);
// "DEVNET", "TESTNET", "MAINNET", "CUSTOM".
std::string_view network_label(vorn_config::SolanaNetwork network);

// Applies one job result to the tab.
void handle_rpc_result(WalletsTab& tab, const WalletUses& uses, RpcResult result);

// ---- Texts and rules of the results ----
// First 8 bytes, "...", last 8 bytes (a shorter text whole on both sides).
std::string short_signature(std::string_view signature);
// Lamports as SOL: the shortest decimal that reads back as the same double, no exponent.
std::string sol_text(std::uint64_t lamports);
// Largest raw amount first; equal amounts keep their order.
void sort_tokens_largest_first(std::vector<vorn_wallet::TokenBalance>& tokens);
// "Found 1 token account (1 empty)", "Found 3 token accounts (0 empty)", "No token accounts found".
std::string tokens_found_text(std::size_t count, std::size_t empty);

}  // namespace vorn::tui
