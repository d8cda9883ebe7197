// Wallet key generation and import, the signing keypair form and key tokens.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "wallet/bip39.hpp"
#include "wallet/secret_buffer.hpp"
#include "wallet/wallet_error.hpp"
#include "wallet/wallet_types.hpp"

namespace vorn_wallet {

enum class DerivationType { Bip44, SolanaCli, SolanaLegacy, LedgerLive };

std::string_view derivation_type_name(DerivationType d);  // "Bip44", "SolanaCli", ...
// The scheme named exactly by its `derivation_type_name`; nothing for any other text.
std::optional<DerivationType> derivation_type_from_name(std::string_view name);
// "m/44'/501'/{n}'/0'", "(raw seed)", "m/44'/501'/{n}'", "m/44'/501'/{n}'/0'/0'".
std::string path_string_with_account(DerivationType d, std::uint32_t account);

// A wallet's keys as made or imported; all three buffers are wiped on destruction.
struct GeneratedWallet {
  SecretString mnemonic;   // words joined by single blanks; empty when imported from key bytes
  SecretBytes private_key; // 32-byte Ed25519 secret key
  std::string address;     // base58 public key

  GeneratedWallet() = default;
  GeneratedWallet(GeneratedWallet&&) noexcept;
  GeneratedWallet& operator=(GeneratedWallet&&) noexcept;
  GeneratedWallet(const GeneratedWallet&) = delete;
  GeneratedWallet& operator=(const GeneratedWallet&) = delete;
  ~GeneratedWallet();
};

std::expected<GeneratedWallet, WalletError> generate_wallet(Network network, bool twenty_four_words,
                                                            DerivationType derivation, std::uint32_t account);
std::expected<GeneratedWallet, WalletError> import_from_seed_phrase(Network network, std::string_view phrase,
                                                                    DerivationType derivation,
                                                                    std::uint32_t account);
// 32 bytes, or 64 (secret then public; the public half is not consulted).
std::expected<GeneratedWallet, WalletError> import_from_private_key(Network network,
                                                                    std::span<const std::uint8_t> key);
std::expected<GeneratedWallet, WalletError> derive_solana_keys(const Mnemonic& mnemonic,
                                                               DerivationType derivation, std::uint32_t account);
// The same from the mnemonic's 64-byte seed made beforehand (`mnemonic_to_seed`), so
// that a scan over several schemes and accounts makes the seed once.
std::expected<GeneratedWallet, WalletError> derive_from_seed(std::span<const std::uint8_t> seed,
                                                             const Mnemonic& mnemonic, DerivationType derivation,
                                                             std::uint32_t account);

// 32-byte secret key -> 64 bytes (secret key, public key).
std::expected<SecretBytes, WalletError> seed_to_keypair_bytes(std::span<const std::uint8_t> secret_key);

// "slk_" + base58 of 24 random bytes.
std::string generate_slk_token();

// Fills `out` from the operating system's secure random source.
void random_bytes(std::span<std::uint8_t> out);

}  // namespace vorn_wallet
