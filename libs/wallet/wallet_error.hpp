// The wallet engine's one error type: a kind and, for most kinds, a carried text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn_wallet {

struct WalletError {
  enum class Kind {
    Encryption,          // "encryption error: {text}"
    Decryption,          // "decryption error: wrong password or corrupted data"
    InvalidSeedPhrase,   // "invalid seed phrase: {text}"
    InvalidPrivateKey,   // "invalid private key"
    KeyDerivation,       // "key derivation error: {text}"
    UnsupportedNetwork,  // "unsupported network: {text}"
    Rpc,                 // "RPC error: {text}"
  };

  // How far a transaction got before the failure: whether it may be on the
  // chain decides whether what it spends still counts as spent.
  enum class Delivery : std::uint8_t {
    NotSent,  // never handed over: no node holds its signed bytes
    Unknown,  // handed over; whether it landed is not known
    Landed,   // on the chain, and failed there
  };

  Kind kind = Kind::Rpc;
  std::string text;  // empty for Decryption and InvalidPrivateKey
  Delivery delivery = Delivery::NotSent;
  // The transaction's signature, once it was handed over: the one way to look
  // up a transfer whose landing is not known.
  std::optional<std::string> signature = std::nullopt;

  static WalletError encryption(std::string t) { return {Kind::Encryption, std::move(t)}; }
  static WalletError decryption() { return {Kind::Decryption, {}}; }
  static WalletError invalid_seed_phrase(std::string t) { return {Kind::InvalidSeedPhrase, std::move(t)}; }
  static WalletError invalid_private_key() { return {Kind::InvalidPrivateKey, {}}; }
  static WalletError key_derivation(std::string t) { return {Kind::KeyDerivation, std::move(t)}; }
  static WalletError unsupported_network(std::string t) { return {Kind::UnsupportedNetwork, std::move(t)}; }
  static WalletError rpc(std::string t) { return {Kind::Rpc, std::move(t)}; }

  // The display text.
  std::string to_string() const;

  friend bool operator==(const WalletError&, const WalletError&) = default;
};

// Variant name: "Encryption", "Decryption", ... (for debug renderings).
std::string_view kind_name(WalletError::Kind kind);

}  // namespace vorn_wallet
