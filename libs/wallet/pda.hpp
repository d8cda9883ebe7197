// Program-derived addresses.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "wallet/solana_tx.hpp"

namespace vorn_wallet {

// The chain's rule for "is a public key": the y coordinate is below the field
// prime and an x exists for it (decompression succeeds). Small-order points count
// as on the curve.
bool is_on_curve(std::span<const std::uint8_t, 32> point);

using Seed = std::span<const std::uint8_t>;

// SHA-256(seeds.., program, "ProgramDerivedAddress"); none when the result is on
// the curve, or when there are more than 16 seeds or a seed longer than 32 bytes.
std::optional<Pubkey> create_program_address(std::span<const Seed> seeds, const Pubkey& program);
// Tries bumps 255 down to 0 (the bump is the last seed); none when no bump works.
std::optional<std::pair<Pubkey, std::uint8_t>> find_program_address(std::span<const Seed> seeds,
                                                                     const Pubkey& program);

// Seeds (wallet, token program, mint) under the associated token account program.
Pubkey associated_token_address(const Pubkey& wallet, const Pubkey& mint, const Pubkey& token_program);
// Seeds ("metadata", metadata program, mint) under the token metadata program.
Pubkey metadata_address(const Pubkey& mint);

}  // namespace vorn_wallet
