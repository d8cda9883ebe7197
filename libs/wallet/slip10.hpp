// SLIP-0010 hierarchical derivation for Ed25519 (hardened indices only).
#pragma once

#include <cstdint>
#include <span>

#include "wallet/secret_buffer.hpp"

namespace vorn_wallet {

inline constexpr std::uint32_t kHardened = 0x80000000u;

struct ExtendedKey {
  SecretBytes key;         // 32 bytes
  SecretBytes chain_code;  // 32 bytes
};

ExtendedKey slip10_master(std::span<const std::uint8_t> seed);
// `index` is taken as hardened whatever its top bit says (Ed25519 has no other kind).
ExtendedKey slip10_child(const ExtendedKey& parent, std::uint32_t index);
// Path of indices (hardened bit optional); returns the key at the end of it.
ExtendedKey slip10_derive(std::span<const std::uint8_t> seed, std::span<const std::uint32_t> path);

}  // namespace vorn_wallet
