// The WalletConnect chain id (CAIP-2) of a wallet's Solana cluster.
#pragma once

#include <optional>
#include <string>

namespace vorn_wc {

inline constexpr std::string_view kSolanaMainnetChainId = "solana:5eykt4UsFv8P8NJdTREpY1vzqKqZKvdp";
inline constexpr std::string_view kSolanaTestnetChainId = "solana:4uhcVJyU9pJkvQyS88uRDiswHXSCkY3z";
inline constexpr std::string_view kSolanaDevnetChainId = "solana:EtWTRABZaYq6iMfeYKouRu166VU2xqa1";

// "mainnet" and "testnet" (any letter case) name their clusters; anything
// else, an absent cluster included, is devnet.
std::string wallet_cluster_to_chain_id(const std::optional<std::string>& cluster);

}  // namespace vorn_wc
