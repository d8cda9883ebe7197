// The daemon's one service state: configuration, device identity, the store
// handles, the unlocked-wallet cache, the agent requests awaiting approval and
// the senders to the WalletConnect actor and the relay-control task. Beside it:
// the relay registration and the saving of the configuration texts, which
// need the state itself.
//
// The daemon shares it as Shared<ServiceState> (rw_lock.hpp) behind a
// shared_ptr (StateHandle, state_handle.hpp). What the lock guards, and what
// it does not, is written beside each field. The state holds data and a few
// reads of it; the operations on wallets, keys, requests and contacts are the
// members of Operations (operations.hpp), which copy what they need under a
// short guard and hold none while they work.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "codec/uuid.hpp"
#include "config/config.hpp"
#include "db/address_book_db.hpp"
#include "db/config_db.hpp"
#include "db/request_db.hpp"
#include "db/slk_db.hpp"
#include "db/transaction_db.hpp"
#include "db/wallet_db.hpp"
#include "service/blocking_pool.hpp"
#include "service/proof_pauses.hpp"
#include "service/key_changes.hpp"
#include "service/payment_turns.hpp"
#include "service/swap_gate.hpp"
#include "service/pending.hpp"
#include "service/relay_ops.hpp"
#include "service/rw_lock.hpp"
#include "service/service_error.hpp"
#include "service/service_options.hpp"
#include "service/state_handle.hpp"
#include "service/unlocked_wallets.hpp"
#include "service/wallet_rpc.hpp"
#include "service/wc_sender.hpp"
#include "wallet/wallet_types.hpp"

namespace vorn_service {

template <class T>
using OpResult = boost::asio::awaitable<std::expected<T, ServiceError>>;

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
  // Synchronises itself: one swap of a wallet in flight at a time.
  std::shared_ptr<SwapGate> swap_gate = std::make_shared<SwapGate>();
  // Synchronises itself: one request at a time per payment, from its hold's
  // check until its send is kept.
  std::shared_ptr<PaymentTurns> payment_turns = std::make_shared<PaymentTurns>();
  // Synchronises itself: when a node is next asked to show a send's blocks.
  std::shared_ptr<ProofPauses> proof_pauses = std::make_shared<ProofPauses>();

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

  // Every other operation is a member of Operations (operations.hpp).
};

// Relay registration. The HTTPS request runs with no guard held; the settings
// change in memory and are saved under a short write guard afterwards.
OpResult<RelayRegistration> relay_register(StateHandle state);
// Ends the registration whatever the relay service answers.
OpResult<void> relay_unregister(StateHandle state);

// Writes the in-memory configuration to app_config (all three texts).
boost::asio::awaitable<std::expected<void, std::string>> save_config_texts(const ServiceState& state);

}  // namespace vorn_service
