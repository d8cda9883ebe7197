/*
 * Builds the daemon's service state by moving in the store handles, device identity and
 * configuration. The options are frozen behind a shared const pointer, and the blocking pool is
 * sized from them. The three reads hand off to the unlocked-wallet cache, or to the free
 * resolve_wallet_rpc using the Solana section of the configuration.
 */
#include "service/service_state.hpp"

#include "service/wallet_rpc.hpp"

namespace vorn_service {

// Members are initialised in the order the class declares them, not the order of this list.
// blocking can read options->blocking_threads only because options is declared before blocking.
// options_in has been moved from by that point and must not be read.
ServiceState::ServiceState(vorn_config::Config config_in, vorn_db::RequestDb request_db_in,
                           vorn_db::WalletDb wallet_db_in, vorn_db::SlkDb slk_db_in, vorn_db::DeviceDb device_db_in,
                           vorn_db::ConfigDb config_db_in, vorn_db::TransactionDb transaction_db_in,
                           vorn_db::AddressBookDb address_book_db_in, std::optional<std::string> relay_credential_in,
                           vorn_codec::Uuid device_id_in, std::string device_name_in,
                           std::string client_socket_path_in, ServiceOptions options_in)
    : request_db(std::move(request_db_in)),
      wallet_db(std::move(wallet_db_in)),
      slk_db(std::move(slk_db_in)),
      device_db(std::move(device_db_in)),
      config_db(std::move(config_db_in)),
      transaction_db(std::move(transaction_db_in)),
      address_book_db(std::move(address_book_db_in)),
      relay_credential(std::move(relay_credential_in)),
      device_name(std::move(device_name_in)),
      client_socket_path(std::move(client_socket_path_in)),
      device_id(device_id_in),
      options(std::make_shared<const ServiceOptions>(std::move(options_in))),
      blocking(std::make_shared<BlockingPool>(options->blocking_threads)),
      config(std::move(config_in)) {}

// Needs no state guard, because the cache synchronises itself.
std::optional<vorn_wallet::WalletSecrets> ServiceState::get_wallet_secrets(const vorn_codec::Uuid& wallet_id) const {
  return unlocked_wallets.secrets(wallet_id);
}

bool ServiceState::is_wallet_unlocked(const vorn_codec::Uuid& wallet_id) const {
  return unlocked_wallets.is_unlocked(wallet_id);
}

// Reads config, which the state's lock guards, so the caller needs at least a read guard.
WalletRpc ServiceState::resolve_wallet_rpc(const vorn_wallet::Wallet& wallet) const {
  return vorn_service::resolve_wallet_rpc(config.wallet.solana, wallet);
}

}  // namespace vorn_service
