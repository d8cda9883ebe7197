/*
 * Copies the service state's store handles, wallet settings and shared helpers into an Operations
 * value, and builds each wallet's RPC endpoint and client from those copied Solana settings. open
 * holds a read guard only while the copy is made, so later calls run with no lock held. rpc_client
 * resolves the wallet's endpoint and then goes through rpc_client_at, which applies the shared
 * tuning.
 */
#include "service/operations.hpp"

#include "service/service_state.hpp"

namespace vorn_service {

Operations::Operations(const ServiceState& state)
    : request_db_(state.request_db),
      wallet_db_(state.wallet_db),
      slk_db_(state.slk_db),
      transaction_db_(state.transaction_db),
      address_book_db_(state.address_book_db),
      wallet_config_(state.config.wallet),
      options_(state.options),
      blocking_(state.blocking),
      unlocked_(state.unlocked_wallets),
      key_changes_(state.key_changes),
      swap_gate_(state.swap_gate),
      payment_turns_(state.payment_turns),
      proof_pauses_(state.proof_pauses) {}

boost::asio::awaitable<Operations> Operations::open(StateHandle state) {
  auto guard = co_await state->read();
  // The copy is made while the guard is alive; the guard is released when the coroutine returns.
  co_return Operations(*guard);
}

WalletRpc Operations::endpoint(const vorn_wallet::Wallet& wallet) const {
  return resolve_wallet_rpc(wallet_config_.solana, wallet);
}

EffectiveNetwork Operations::network_of(const vorn_wallet::Wallet& wallet) const {
  return effective_network(wallet_config_.solana, wallet);
}

vorn_wallet::SolanaRpc Operations::rpc_client(const vorn_wallet::Wallet& wallet) const {
  return rpc_client_at(endpoint(wallet));
}

vorn_wallet::SolanaRpc Operations::rpc_client_at(WalletRpc at) const {
  // The tuning is copied by value, so setting the abandon flag changes only this client and leaves
  // the shared options untouched.
  vorn_wallet::RpcTuning tuning = options_->rpc_tuning;
  // A stop cuts the chain's requests instead of waiting for them.
  if (blocking_) tuning.http.abandon = blocking_->abandon_flag();
  return vorn_wallet::SolanaRpc(std::move(at.url), std::move(at.network_name), vorn_wallet::Commitment::Confirmed,
                                std::move(tuning));
}

}  // namespace vorn_service
