// Which cluster a wallet talks to and through which RPC endpoint: the wallet's
// own choice when it names one, else the configured default.
#pragma once

#include <string>
#include <string_view>

#include "config/solana.hpp"
#include "wallet/wallet_types.hpp"

namespace vorn_service {

// The RPC endpoint of one wallet and the network name shown with it.
struct WalletRpc {
  std::string url;
  std::string network_name;
  friend bool operator==(const WalletRpc&, const WalletRpc&) = default;
};

// "DEVNET", "TESTNET", "MAINNET", "CUSTOM".
std::string_view upper_network_name(vorn_config::SolanaNetwork n);

// A wallet's own cluster when it names one, else the configured default: the
// one rule behind its RPC endpoint and the chain it announces to DApps.
struct EffectiveNetwork {
  vorn_config::SolanaNetwork network = vorn_config::SolanaNetwork::Devnet;
  bool is_default = true;  // the wallet names no cluster of its own
};
EffectiveNetwork effective_network(const vorn_config::SolanaConfig& solana, const vorn_wallet::Wallet& wallet);

// The RPC endpoint of a wallet under the given settings.
WalletRpc resolve_wallet_rpc(const vorn_config::SolanaConfig& solana, const vorn_wallet::Wallet& wallet);

}  // namespace vorn_service
