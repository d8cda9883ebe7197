// Sealing wallet secrets under a password: Argon2id key, AES-256-GCM.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codec/uuid.hpp"
#include "wallet/secret_buffer.hpp"
#include "wallet/wallet_error.hpp"
#include "wallet/wallet_types.hpp"

namespace vorn_wallet {

// The sealed, stored form. No version or parameters are stored: every row
// depends on the fixed Argon2id parameters below.
struct EncryptedWallet {
  vorn_codec::Uuid wallet_id;
  std::vector<std::uint8_t> encrypted_blob;  // ciphertext then 16-byte tag
  std::vector<std::uint8_t> salt;            // 16 bytes
  std::vector<std::uint8_t> nonce;           // 12 bytes
  friend bool operator==(const EncryptedWallet&, const EncryptedWallet&) = default;
};

inline constexpr std::uint32_t kArgon2MemoryKiB = 19456;
inline constexpr std::uint32_t kArgon2Passes = 2;
inline constexpr std::uint32_t kArgon2Lanes = 1;

// Argon2id v1.3 -> 32 bytes. KeyDerivation with the algorithm's text on failure
// (for example "salt is too short").
std::expected<SecretBytes, WalletError> derive_key(std::span<const std::uint8_t> password,
                                                   std::span<const std::uint8_t> salt);

std::expected<EncryptedWallet, WalletError> encrypt_secrets(const vorn_codec::Uuid& wallet_id,
                                                            const WalletSecrets& secrets,
                                                            std::string_view password);
// Any failure after key derivation is Decryption.
std::expected<WalletSecrets, WalletError> decrypt_secrets(const EncryptedWallet& sealed, std::string_view password);

// SHA-256, 64 lower-case hex digits.
std::string hash_private_key(std::span<const std::uint8_t> key);

// The compact JSON form that is sealed: {"seed_phrase":"...","private_key":[1,2,...]}.
SecretString wallet_secrets_json(const WalletSecrets& secrets);
// Reads that form back (keys in any order, unknown keys skipped, duplicates,
// wrong kinds and trailing non-blank text refused). The error text is for logs:
// it never quotes the input.
std::expected<WalletSecrets, std::string> read_wallet_secrets(std::string_view json);

}  // namespace vorn_wallet
