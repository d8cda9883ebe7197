// The Solana cluster, per-cluster endpoint and explorer-link overrides, swap API
// keys, and the rules that turn them into RPC endpoints and explorer links.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "json/read.hpp"
#include "json/value.hpp"

namespace vorn_config {

enum class SolanaNetwork : std::uint8_t { Devnet, Testnet, Mainnet, Custom };

inline constexpr std::array<std::string_view, 4> kSolanaNetworkTexts = {"devnet", "testnet", "mainnet", "custom"};

inline constexpr std::string_view kDevnetRpcUrl = "https://api.devnet.solana.com";
inline constexpr std::string_view kTestnetRpcUrl = "https://api.testnet.solana.com";
inline constexpr std::string_view kMainnetRpcUrl = "https://api.mainnet-beta.solana.com";
inline constexpr std::string_view kExplorerTxBase = "https://explorer.solana.com/tx";

// "devnet", "testnet", "mainnet", "custom": stored and displayed.
std::string_view text_form(SolanaNetwork n);
// Lenient parser for names typed by people or stored on wallets: full lower-casing,
// then "devnet"/"dev", "testnet"/"test", "mainnet"/"main"/"mainnet-beta", "custom".
// The error is the input text unchanged.
std::expected<SolanaNetwork, std::string> solana_network_from_str(std::string_view text);
// The public explorer's link: base + "/" + signature + "?cluster=..." (none for mainnet).
std::string default_explorer_tx_url(SolanaNetwork n, std::string_view signature);

struct SolanaNetworkOverrides {
  std::optional<std::string> devnet_rpc_url;
  std::optional<std::string> testnet_rpc_url;
  std::optional<std::string> mainnet_rpc_url;
  std::optional<std::string> devnet_explorer_tx_url;
  std::optional<std::string> testnet_explorer_tx_url;
  std::optional<std::string> mainnet_explorer_tx_url;
  std::optional<std::string> devnet_explorer_address_url;   // stored only
  std::optional<std::string> testnet_explorer_address_url;  // stored only
  std::optional<std::string> mainnet_explorer_address_url;  // stored only

  friend bool operator==(const SolanaNetworkOverrides&, const SolanaNetworkOverrides&) = default;
};

// The nine override keys with their members, in declared order; the JSON and
// TOML forms both read and write through this one table.
using OverrideMember = std::optional<std::string> SolanaNetworkOverrides::*;
inline constexpr std::pair<std::string_view, OverrideMember> kOverrideFields[] = {
    {"devnet_rpc_url", &SolanaNetworkOverrides::devnet_rpc_url},
    {"testnet_rpc_url", &SolanaNetworkOverrides::testnet_rpc_url},
    {"mainnet_rpc_url", &SolanaNetworkOverrides::mainnet_rpc_url},
    {"devnet_explorer_tx_url", &SolanaNetworkOverrides::devnet_explorer_tx_url},
    {"testnet_explorer_tx_url", &SolanaNetworkOverrides::testnet_explorer_tx_url},
    {"mainnet_explorer_tx_url", &SolanaNetworkOverrides::mainnet_explorer_tx_url},
    {"devnet_explorer_address_url", &SolanaNetworkOverrides::devnet_explorer_address_url},
    {"testnet_explorer_address_url", &SolanaNetworkOverrides::testnet_explorer_address_url},
    {"mainnet_explorer_address_url", &SolanaNetworkOverrides::mainnet_explorer_address_url},
};

struct SolanaConfig {
  SolanaNetwork network = SolanaNetwork::Devnet;
  std::optional<std::string> custom_rpc_url;
  std::optional<std::string> custom_explorer_tx_url;
  std::optional<std::string> custom_explorer_address_url;  // stored only
  SolanaNetworkOverrides overrides;
  std::optional<std::string> jupiter_api_key;
  std::optional<std::string> raydium_api_key;

  // The JSON-RPC endpoint of a cluster: a set, non-empty override, else the public
  // endpoint; Custom gives custom_rpc_url as stored, or the empty text.
  std::string_view rpc_url_for_network(SolanaNetwork n) const;
  std::string_view rpc_url() const { return rpc_url_for_network(network); }
  // The per-cluster template when set and not empty, else custom_explorer_tx_url
  // when set, else the public explorer's link; "{tx}" replaced by the signature.
  std::string explorer_tx_url_for_network(SolanaNetwork n, std::string_view signature) const;
  std::string explorer_tx_url(std::string_view signature) const {
    return explorer_tx_url_for_network(network, signature);
  }

  friend bool operator==(const SolanaConfig&, const SolanaConfig&) = default;
};

// JSON: network and overrides always written; optional texts only when set.
vorn_json::Value solana_config_value(const SolanaConfig& c);
std::expected<SolanaNetwork, vorn_json::Error> read_solana_network(vorn_json::In in);
std::expected<SolanaNetworkOverrides, vorn_json::Error> read_solana_network_overrides(vorn_json::In in);
std::expected<SolanaConfig, vorn_json::Error> read_solana_config(vorn_json::In in);

}  // namespace vorn_config
