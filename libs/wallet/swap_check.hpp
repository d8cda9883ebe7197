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
// input mint; wrapped SOL for a swap from SOL) and the network fee; and what it
// must deliver. Rent for accounts the wallet alone controls stays the wallet's
// and is not a taking.
struct SwapAllowance {
  Pubkey wallet;
  std::string input_mint;
  std::uint64_t input_amount = 0;
  std::string output_mint;
  // The least raw output the wallet must receive: the quote's output less
  // the slippage allowed.
  std::uint64_t min_output = 0;
  std::string promised;  // how the least came about, as a refusal names it
  // On the human's road the amount is the limit: the lamports the swap may
  // cost besides it and the base fee (a priority fee, a tip, an account the
  // wallet does not alone control). None under a key, where the priority fee is
  // the key's to count and nothing else may leave.
  std::optional<std::uint64_t> spare = std::nullopt;
};

// A swap may cost the human at most this much besides its amount and the base fee.
inline constexpr std::uint64_t kHumanSwapSpareLamports = 5'000'000;

// What a swap's transaction costs besides its amount and its signatures.
struct SwapCosts {
  // Lamports the swap service's compute-budget instructions set as priority fee.
  std::uint64_t priority_fee = 0;
  // Lamports it costs besides the amount, the base fee and the rent of the
  // accounts the wallet alone controls: the priority fee and whatever else leaves.
  std::uint64_t besides = 0;
};

// The network fee the message's fee payer is charged: 5000 lamports per
// signature plus the priority fee its compute-budget instructions set.
std::uint64_t message_fee_lamports(const VersionedMessage& message);
// The priority fee alone (rounded up to whole lamports): the price times the
// unit limit the runtime reserves, as set, or by default 3,000 units for each
// instruction of a built-in program and 200,000 for any other, at most 1,400,000.
std::uint64_t message_priority_fee_lamports(const VersionedMessage& message);

// Checks the unsigned transaction before the wallet signs it: the wallet pays
// its fee and signs it; simulated, it leaves every account the wallet owned or
// paid for controlled by the wallet alone, takes no more SOL or input token
// than allowed and no other token, and delivers at least the least output.
// What the wallet owned before (any account it owns) is counted against what
// it alone controls after: its own account and its token accounts for the
// swap's two mints (or accounts it alone controlled before too), and accounts
// whose only other party is a delegate they already had that the transaction
// puts no tokens within reach of; the wallet's lamports in anything else have
// left it. Before and after are read at the client's commitment and of one
// slot: the accounts as they stood at the state the simulation ran on; a node
// behind that slot is asked again, a few times. It must expire with a recent
// blockhash: one built on a durable nonce (a blockhash the node does not hold
// as recent, or an instruction advancing a nonce) is refused. An Rpc error
// naming what it would have done otherwise.
std::expected<SwapCosts, WalletError> check_swap_transaction(const SolanaRpc& rpc, const VersionedTransaction& tx,
                                                             const SwapAllowance& allowed);

}  // namespace vorn_wallet
