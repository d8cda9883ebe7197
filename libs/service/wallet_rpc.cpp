/*
 * Resolves which cluster and RPC endpoint a wallet uses. effective_network takes the wallet's
 * custom_cluster only when it parses as a network name, and resolve_wallet_rpc pairs that network
 * with the wallet's custom_rpc_url, or else with the configured URL for that network, and an
 * upper-case label.
 */
#include "service/wallet_rpc.hpp"

namespace vorn_service {

std::string_view upper_network_name(vorn_config::SolanaNetwork n) {
  switch (n) {
    case vorn_config::SolanaNetwork::Devnet:
      return "DEVNET";
    case vorn_config::SolanaNetwork::Testnet:
      return "TESTNET";
    case vorn_config::SolanaNetwork::Mainnet:
      return "MAINNET";
    case vorn_config::SolanaNetwork::Custom:
      return "CUSTOM";
  }
  // Reached only when the value is none of the four listed networks.
  return "CUSTOM";
}

EffectiveNetwork effective_network(const vorn_config::SolanaConfig& solana, const vorn_wallet::Wallet& wallet) {
  if (wallet.custom_cluster) {
    // A custom_cluster that does not parse is ignored, and the wallet falls back to the configured
    // network marked as default.
    if (auto parsed = vorn_config::solana_network_from_str(*wallet.custom_cluster)) return EffectiveNetwork{*parsed, false};
  }
  return EffectiveNetwork{solana.network, true};
}

WalletRpc resolve_wallet_rpc(const vorn_config::SolanaConfig& solana, const vorn_wallet::Wallet& wallet) {
  const EffectiveNetwork effective = effective_network(solana, wallet);
  const vorn_config::SolanaNetwork network = effective.network;
  if (wallet.custom_rpc_url) {
    // A custom URL keeps the effective network's label, for example "DEVNET (custom RPC)".
    return WalletRpc{*wallet.custom_rpc_url, std::string(upper_network_name(network)) + " (custom RPC)"};
  }
  return WalletRpc{std::string(solana.rpc_url_for_network(network)), std::string(upper_network_name(network))};
}

}  // namespace vorn_service
