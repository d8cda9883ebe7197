// What a wallet holds as its delete question shows it and the answer tells the
// daemon: SOL in lamports and the tokens it holds any of, or why that could
// not be read, which counts as holding something (its seed may still reach funds).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "proto/daemon_action.hpp"
#include "wallet/wallet_types.hpp"

namespace vorn::tui {

struct WalletHoldings {
  std::uint64_t lamports = 0;
  std::vector<vorn_wallet::TokenBalance> tokens;  // those it holds any of
  bool empty() const { return lamports == 0 && tokens.empty(); }
};
// What the wallet holds, or why it could not be read.
using HoldingsReading = std::expected<WalletHoldings, std::string>;

// The two readings taken together: either failing makes the whole unreadable;
// an empty token account holds nothing.
HoldingsReading holdings_of(std::expected<std::uint64_t, std::string> lamports,
                            std::expected<std::vector<vorn_wallet::TokenBalance>, std::string> tokens);

// Whether deleting a wallet read so needs its name typed: it holds anything,
// or what it holds could not be read.
inline bool delete_needs_name(const HoldingsReading& reading) { return !reading || !reading->empty(); }

// Whether two readings tell the daemon the same (two failures alike).
bool same_holdings(const HoldingsReading& a, const HoldingsReading& b);

// The delete of `wallet_id` as a question that showed `shown` asks it: SOL and
// each token's balance text as shown (nothing of a reading that failed), and
// the name typed under it, if it asked for one.
zere_zover::DaemonAction::WalletDelete delete_as_shown(std::string wallet_id, const HoldingsReading& shown,
                                                       std::optional<std::string> typed_name);

// "2.000000000 SOL".
std::string sol_held_text(const WalletHoldings& held);
// "100.00 USDC, 5 4zMMC9...DncDU": each token it holds any of, by symbol or mint.
std::string tokens_held_text(const WalletHoldings& held);

}  // namespace vorn::tui
