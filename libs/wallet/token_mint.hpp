// What a mint's account says under either token program: who may mint and
// freeze, and how large a new token account of the mint must be.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>

#include "wallet/rpc.hpp"

namespace vorn_wallet {

// A key the token programs store as optional: a 4-byte tag (1 = present)
// then the key, at byte `at` of `data`.
std::optional<Pubkey> read_optional_key(const ByteVec& data, std::size_t at);

// The authorities of a mint; none for an account that is no mint.
struct MintAuthorities {
  std::optional<Pubkey> mint_authority;
  std::optional<Pubkey> freeze_authority;
};
std::optional<MintAuthorities> read_mint_authorities(const AccountInfo& account);

// The size of an associated token account of this mint: 165 bytes under the
// token program; under Token-2022, the immutable-owner extension plus every
// account extension the mint's own extensions require (a transfer fee's
// withheld amount, ...). An error names a mint extension of unknown size.
std::expected<std::size_t, std::string> associated_account_size(const AccountInfo& mint);

}  // namespace vorn_wallet
