// Whether a wallet may be deleted as its question was answered. Deleting
// takes its seed with it: a wallet that holds anything when the answer comes
// is deleted only when its question showed just that and its name was typed
// under it.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "proto/daemon_action.hpp"
#include "service/operations.hpp"
#include "wallet/wallet_types.hpp"

namespace dadur {

// What a wallet holds: lamports, and by mint the balance text of each token it
// holds any of (the text its question shows, exact at any size).
struct WalletHoldings {
  std::uint64_t lamports = 0;
  std::map<std::string, std::string> tokens;
  bool empty() const { return lamports == 0 && tokens.empty(); }
  bool operator==(const WalletHoldings&) const = default;
};
// What the wallet holds, read from the chain now; why it could not be read.
using HoldingsReading = std::expected<WalletHoldings, std::string>;

boost::asio::awaitable<HoldingsReading> read_holdings(const vorn_service::Operations& ops,
                                                      const vorn_wallet::Wallet& wallet);

// Why the deletion `asked` of the wallet named `name` is refused, given what
// it holds now; none when it may go.
std::optional<std::string> deletion_refusal(std::string_view name, const HoldingsReading& now,
                                            const zere_zover::DaemonAction::WalletDelete& asked);

}  // namespace dadur
