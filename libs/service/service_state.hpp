// The daemon's one service state: configuration, device identity, the store
// handles, the unlocked-wallet cache, the agent requests awaiting approval and
// the senders to the WalletConnect actor and the relay-control task.
//
// The daemon shares it as Shared<ServiceState> (rw_lock.hpp) behind a
// shared_ptr (StateHandle). What the lock guards, and what it does not, is
// written beside each field; the operations on wallets, keys, requests and
// contacts live in operations.hpp and hold no guard while they work.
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
#include "service/key_changes.hpp"
#include "service/pending.hpp"
#include "service/relay_ops.hpp"
#include "service/rw_lock.hpp"
#include "service/service_error.hpp"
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
using OpResult = boost::asio::awaitable<std::expected<T, ServiceError>>;

// Non-blocking send on a bounded channel: false when it is full or closed.
using WcCommandSender = std::function<bool(zere_zover::WcCommand)>;
using RelayControlSender = std::function<bool(RelayControl)>;

// Tunables that the daemon leaves at their defaults and tests shorten.
struct ServiceOptions {
  vorn_wallet::RpcTuning rpc_tuning;
  std::string relay_base_url = std::string(kDefaultRelayBaseUrl);
  std::string relay_ws_base_url = std::string(kDefaultRelayWsBaseUrl);
  // Bounds of each relay registration request (no guard is held meanwhile).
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

  // ---- Fixed at start: read without a guard ----
  // The store handles share the one pool, which serialises statements itself.
  vorn_db::RequestDb request_db;
  vorn_db::WalletDb wallet_db;
  vorn_db::SlkDb slk_db;
  vorn_db::DeviceDb device_db;
  vorn_db::ConfigDb config_db;
  vorn_db::TransactionDb transaction_db;
  vorn_db::AddressBookDb address_book_db;
  std::optional<std::string> relay_credential;  // never logged
  std::string device_name;
  std::string client_socket_path;
  vorn_codec::Uuid device_id;
  std::shared_ptr<const ServiceOptions> options;
  std::shared_ptr<BlockingPool> blocking;
  // Synchronises itself (its own short mutex); copies share the one cache.
  UnlockedWallets unlocked_wallets;
  // Synchronises itself; the daemon listens to it for the interfaces.
  std::shared_ptr<KeyChangeFeed> key_changes = std::make_shared<KeyChangeFeed>();

  // ---- Protected by the state's lock: read guard to read, write guard to change ----
  vorn_config::Config config;
  std::optional<WcCommandSender> wc_command_tx;
  std::optional<RelayControlSender> relay_control_tx;
  PendingRequests pending_requests;

  // ---- Cache and endpoint reads ----
  // A copy of the wallet's secrets while its unlock counts (wiped when dropped).
  std::optional<vorn_wallet::WalletSecrets> get_wallet_secrets(const vorn_codec::Uuid& wallet_id) const;
  bool is_wallet_unlocked(const vorn_codec::Uuid& wallet_id) const;
  WalletRpc resolve_wallet_rpc(const vorn_wallet::Wallet& wallet) const;

  // Every other operation lives in the operation layer (operations.hpp).

  // ---- Relay registration (write guard, held across the HTTPS request) ----
};

using StateHandle = std::shared_ptr<Shared<ServiceState>>;

// Relay registration. The HTTPS request runs with no guard held; the settings
// change in memory and are saved under a short write guard afterwards.
OpResult<RelayRegistration> relay_register(StateHandle state);
// Ends the registration whatever the relay service answers.
OpResult<void> relay_unregister(StateHandle state);

// Writes the in-memory configuration to app_config (all three texts).
boost::asio::awaitable<std::expected<void, std::string>> save_config_texts(const ServiceState& state);

}  // namespace vorn_service
