/*
 * Maps a wallet's cluster name, lowercased, to its Solana chain id; "mainnet" and "testnet" match,
 * and anything else, including no cluster, gives devnet.
 */
#include "wc/chain_id.hpp"

#include "config/text.hpp"

namespace vorn_wc {

std::string wallet_cluster_to_chain_id(const std::optional<std::string>& cluster) {
  const std::string name = vorn_config::to_lower(cluster.value_or("devnet"));
  if (name == "mainnet") return std::string(kSolanaMainnetChainId);
  if (name == "testnet") return std::string(kSolanaTestnetChainId);
  return std::string(kSolanaDevnetChainId);
}

}  // namespace vorn_wc
