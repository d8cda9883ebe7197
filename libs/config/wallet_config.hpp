// The wallet side of the configuration: default chain, unlock timeout, display
// options, the Solana configuration and one RPC setting each for Bitcoin and Ethereum.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "config/solana.hpp"
#include "json/read.hpp"

namespace vorn_config {

// The default of WalletConfig::default_network.
std::string default_network();

struct NetworkRpc {
  std::string rpc_url;  // required whenever the record is read
  friend bool operator==(const NetworkRpc&, const NetworkRpc&) = default;
};

struct WalletDisplay {
  bool show_usd_value = true;
  friend bool operator==(const WalletDisplay&, const WalletDisplay&) = default;
};

struct WalletConfig {
  std::string default_network = vorn_config::default_network();  // never parsed
  std::uint64_t default_unlock_timeout_secs = 300;
  SolanaConfig solana;
  NetworkRpc bitcoin;
  NetworkRpc ethereum;
  WalletDisplay display;

  friend bool operator==(const WalletConfig&, const WalletConfig&) = default;
};

std::string write_wallet_config_json(const WalletConfig& w);
std::expected<NetworkRpc, vorn_json::Error> read_network_rpc(vorn_json::In in);
std::expected<WalletDisplay, vorn_json::Error> read_wallet_display(vorn_json::In in);
std::expected<WalletConfig, vorn_json::Error> read_wallet_config(vorn_json::In in);
std::expected<WalletConfig, vorn_json::Error> wallet_config_from_json(std::string_view text);

}  // namespace vorn_config
