// The daemon's one service state: configuration, device identity, the store
// handles, the unlocked-wallet cache, the agent requests awaiting approval and
// the senders to the WalletConnect actor and the relay-control task.
//
// The daemon shares it as Shared<ServiceState> (rw_lock.hpp) behind a
// shared_ptr (StateHandle). Operations that leave the in-memory state alone are
// const and run under a read guard; those that change it need a write guard.
// Every operation returns its value or one error text for the client or agent.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "codec/uuid.hpp"
#include "config/config.hpp"
#include "config/solana.hpp"
#include "core/slk.hpp"
#include "core/slk_usage.hpp"
#include "db/address_book_db.hpp"
#include "db/config_db.hpp"
#include "db/request_db.hpp"
#include "db/slk_db.hpp"
#include "db/transaction_db.hpp"
#include "db/wallet_db.hpp"
#include "json/value.hpp"
#include "proto/wc_command.hpp"
#include "service/blocking_pool.hpp"
#include "service/pending.hpp"
#include "service/relay_ops.hpp"
#include "service/rw_lock.hpp"
#include "service/slk_ops.hpp"
#include "service/unlocked_wallets.hpp"
#include "service/wallet_ops.hpp"
#include "wallet/keys.hpp"
#include "wallet/rpc.hpp"
#include "wallet/secret_buffer.hpp"
#include "wallet/swap_dispatcher.hpp"
#include "wallet/wallet_types.hpp"

namespace vorn_service {

template <class T>
using OpResult = boost::asio::awaitable<std::expected<T, std::string>>;

// Non-blocking send on a bounded channel: false when it is full or closed.
using WcCommandSender = std::function<bool(zere_zover::WcCommand)>;
using RelayControlSender = std::function<bool(RelayControl)>;

// Tunables that the daemon leaves at their defaults and tests shorten.
struct ServiceOptions {
  vorn_wallet::RpcTuning rpc_tuning;
  std::string relay_base_url = std::string(kDefaultRelayBaseUrl);
  std::string relay_ws_base_url = std::string(kDefaultRelayWsBaseUrl);
  // Bounds of each relay registration request (the write guard is held meanwhile).
  std::chrono::milliseconds relay_connect_timeout{10'000};
  std::chrono::milliseconds relay_total_timeout{20'000};
  std::size_t blocking_threads = 8;
  // Builds the swap front end from the Jupiter and Raydium API keys; empty:
  // the aggregators' public endpoints.
  std::function<vorn_wallet::swap::SwapDispatcher(std::optional<std::string>, std::optional<std::string>)>
      swap_dispatcher;
};

// The RPC endpoint of one wallet and the network name shown with it.
struct WalletRpc {
  std::string url;
  std::string network_name;
  friend bool operator==(const WalletRpc&, const WalletRpc&) = default;
};

// "DEVNET", "TESTNET", "MAINNET", "CUSTOM".
std::string_view upper_network_name(vorn_config::SolanaNetwork n);

class ServiceState {
 public:
  ServiceState(vorn_config::Config config, vorn_db::RequestDb request_db, vorn_db::WalletDb wallet_db,
               vorn_db::SlkDb slk_db, vorn_db::DeviceDb device_db, vorn_db::ConfigDb config_db,
               vorn_db::TransactionDb transaction_db, vorn_db::AddressBookDb address_book_db,
               std::optional<std::string> relay_credential, vorn_codec::Uuid device_id, std::string device_name,
               std::string client_socket_path, ServiceOptions options = {});
  ServiceState(const ServiceState&) = delete;
  ServiceState& operator=(const ServiceState&) = delete;

  // ---- Fields ----
  vorn_db::RequestDb request_db;
  vorn_db::WalletDb wallet_db;
  vorn_db::SlkDb slk_db;
  vorn_db::DeviceDb device_db;
  vorn_db::ConfigDb config_db;
  vorn_db::TransactionDb transaction_db;
  vorn_db::AddressBookDb address_book_db;
  vorn_config::Config config;
  std::optional<std::string> relay_credential;  // never logged
  std::string device_name;
  UnlockedWallets unlocked_wallets;
  std::string client_socket_path;
  std::optional<WcCommandSender> wc_command_tx;
  std::optional<RelayControlSender> relay_control_tx;
  PendingRequests pending_requests;
  vorn_codec::Uuid device_id;
  ServiceOptions options;
  std::shared_ptr<BlockingPool> blocking;

  // ---- Cache and endpoint reads ----
  // A copy of the wallet's secrets while its unlock counts (wiped when dropped).
  std::optional<vorn_wallet::WalletSecrets> get_wallet_secrets(const vorn_codec::Uuid& wallet_id) const;
  bool is_wallet_unlocked(const vorn_codec::Uuid& wallet_id) const;
  WalletRpc resolve_wallet_rpc(const vorn_wallet::Wallet& wallet) const;

  // ---- Wallet lifecycle ----
  OpResult<std::vector<vorn_wallet::Wallet>> list_wallets() const;
  // Name equal to the query, or hyphenated id beginning with it; newest first wins.
  OpResult<std::optional<vorn_wallet::Wallet>> find_wallet(std::string query) const;
  OpResult<vorn_wallet::Wallet> create_wallet(std::string name, vorn_wallet::SecretString password,
                                              vorn_wallet::Network network) const;
  OpResult<vorn_wallet::Wallet> import_wallet(std::string name, vorn_wallet::SecretString seed_phrase,
                                              vorn_wallet::SecretString password,
                                              vorn_wallet::Network network) const;
  OpResult<vorn_wallet::Wallet> import_wallet_from_private_key(std::string name,
                                                               vorn_wallet::SecretString private_key,
                                                               vorn_wallet::SecretString password,
                                                               vorn_wallet::Network network) const;
  OpResult<void> delete_wallet(vorn_codec::Uuid id) const;
  OpResult<void> rename_wallet(vorn_codec::Uuid id, std::string name) const;
  // Needs the write guard.
  OpResult<void> unlock_wallet(vorn_codec::Uuid id, vorn_wallet::SecretString password);
  // A cleartext wallet is never locked: when it is not in the unlocked cache
  // its secrets are opened without a password and put there. True when the
  // wallet can sign now; false for a protected wallet that is locked.
  OpResult<bool> unlock_if_cleartext(const vorn_wallet::Wallet& wallet) const;
  OpResult<ExportedSecrets> export_wallet_seed(vorn_codec::Uuid id, vorn_wallet::SecretString password) const;
  OpResult<void> update_wallet_settings(vorn_codec::Uuid id, std::optional<std::string> custom_cluster,
                                        std::optional<std::string> custom_rpc_url,
                                        std::optional<std::uint64_t> auto_refresh_secs) const;
  OpResult<void> change_wallet_protection(vorn_codec::Uuid id, std::string level,
                                          vorn_wallet::SecretString old_password,
                                          vorn_wallet::SecretString new_password,
                                          std::optional<std::string> key_file_path) const;

  // ---- Wallet chain operations (network work on the blocking pool) ----
  OpResult<std::uint64_t> get_sol_balance(vorn_codec::Uuid wallet_id) const;
  OpResult<std::vector<vorn_wallet::TokenBalance>> get_token_balances(vorn_codec::Uuid wallet_id) const;
  // History objects: the cached rows, or, when none is cached, the chain's entries.
  OpResult<std::vector<vorn_json::Value>> get_transactions(vorn_codec::Uuid wallet_id,
                                                           std::optional<std::uint32_t> limit) const;
  OpResult<std::string> send_sol(vorn_codec::Uuid wallet_id, std::string recipient, std::uint64_t lamports) const;
  // The amount text is read exactly with the mint's own decimals, asked of the chain.
  OpResult<std::string> send_token(vorn_codec::Uuid wallet_id, std::string mint, std::string recipient,
                                   std::string amount) const;
  // The amount text is read exactly with the input mint's own decimals.
  OpResult<std::string> swap(vorn_codec::Uuid wallet_id, std::optional<std::string> platform,
                             std::string input_mint, std::string output_mint, std::string amount,
                             std::optional<std::uint16_t> slippage_bps) const;
  OpResult<std::string> close_token_account(vorn_codec::Uuid wallet_id, std::string token_account) const;
  OpResult<std::string> airdrop(vorn_codec::Uuid wallet_id, std::uint64_t lamports) const;

  // ---- Short-lived keys ----
  OpResult<vorn_core::Slk> create_slk(CreateSlkParams params) const;
  // Revoking or deleting a key that does not exist fails ("SLK not found").
  OpResult<void> revoke_slk(vorn_codec::Uuid id) const;
  OpResult<void> delete_slk(vorn_codec::Uuid id) const;
  OpResult<std::optional<vorn_core::Slk>> get_slk_by_token(std::string token) const;
  OpResult<std::vector<vorn_core::Slk>> list_slks() const;
  OpResult<std::vector<vorn_core::SlkUsage>> get_slk_usage_history(vorn_codec::Uuid slk_id) const;

  // ---- Requests and contacts ----
  // A decision is taken once: a request that is not stored as pending fails.
  OpResult<void> approve_request(std::string request_id) const;
  OpResult<void> deny_request(std::string request_id) const;
  OpResult<void> delete_request(std::string request_id) const;
  OpResult<std::int64_t> add_address_book_entry(std::string name, std::string address, std::string network,
                                                std::optional<std::string> memo) const;
  OpResult<void> update_address_book_entry(std::int64_t id, std::string name, std::string address,
                                           std::string network, std::optional<std::string> memo) const;
  OpResult<void> delete_address_book_entry(std::int64_t id) const;

  // ---- Relay registration (write guard, held across the HTTPS request) ----
  OpResult<RelayRegistration> relay_register();
  OpResult<void> relay_unregister();

 private:
  OpResult<vorn_wallet::Wallet> wallet_by_id(const vorn_codec::Uuid& id) const;
  OpResult<vorn_wallet::Wallet> store_new_wallet(std::string name, vorn_wallet::GeneratedWallet keys,
                                                 vorn_wallet::SecretString password,
                                                 vorn_wallet::Network network) const;
  std::expected<vorn_wallet::Keypair, std::string> signing_keypair(const vorn_codec::Uuid& wallet_id) const;
  OpResult<void> decide_request(std::string request_id, vorn_db::RequestStatus status,
                                std::string_view failure_prefix) const;
  // The one pool all stores share.
  const vorn_db::DbPool& shared_pool() const { return request_db.pool(); }
};

using StateHandle = std::shared_ptr<Shared<ServiceState>>;

// Writes the in-memory configuration to app_config (all three texts).
boost::asio::awaitable<std::expected<void, std::string>> save_config_texts(const ServiceState& state);

}  // namespace vorn_service
