// Bounding a swap's transaction before it is signed: the swap service builds
// it, so what it moves is read from a simulation with the wallet's accounts,
// not taken on trust.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "wallet/rpc.hpp"
#include "wallet/versioned_tx.hpp"
#include "wallet/wallet_error.hpp"

namespace vorn_wallet {

// What a swap may take from the wallet: its input amount (raw units of the
// input mint; wrapped SOL for a swap from SOL) and the network fee. Rent for
// accounts the wallet itself keeps stays the wallet's and is not a taking.
struct SwapAllowance {
  Pubkey wallet;
  std::string input_mint;
  std::uint64_t input_amount = 0;
};

// The network fee the message's fee payer is charged: 5000 lamports per
// signature plus the priority fee its compute-budget instructions set.
std::uint64_t message_fee_lamports(const VersionedMessage& message);

// Simulates the unsigned transaction and compares the wallet's SOL (its own
// lamports and those of its token accounts) and token holdings before and
// after. An Rpc error naming what it would have moved when it takes more SOL
// or more of the input token than allowed, or any other token of the wallet.
std::expected<void, WalletError> check_swap_transaction(const SolanaRpc& rpc, const VersionedTransaction& tx,
                                                        const SwapAllowance& allowed);

}  // namespace vorn_wallet
