// Key agreement, session keys, topics, sealed envelopes and the relay token.
// Envelope type 0: 0x00 | nonce(12) | ciphertext+tag; type 1 adds the sender's
// 32-byte public key after the type byte. ChaCha20-Poly1305, no associated data.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "wc/error.hpp"
#include "wc/keys.hpp"

namespace vorn_wc {

using Bytes = std::vector<std::uint8_t>;

// An Ed25519 signing key (libsodium's 64-byte secret form); wiped when dropped.
class Ed25519Key {
 public:
  static Ed25519Key generate();
  static Ed25519Key from_seed(std::span<const std::uint8_t, 32> seed);
  Ed25519Key(const Ed25519Key&) = delete;
  Ed25519Key& operator=(const Ed25519Key&) = delete;
  Ed25519Key(Ed25519Key&& o) noexcept;
  ~Ed25519Key();

  std::array<std::uint8_t, 32> public_key() const;
  std::array<std::uint8_t, 64> sign(std::span<const std::uint8_t> message) const;

 private:
  Ed25519Key() = default;
  std::array<std::uint8_t, 64> secret_{};
};

std::pair<X25519Secret, X25519Public> generate_x25519_keypair();
// Fails only when the peer key is a low-order point (an all-zero shared secret).
std::expected<SymKey, WcError> derive_session_key(const X25519Secret& own, const X25519Public& peer);
std::string derive_topic(const SymKey& key);
std::expected<SymKey, WcError> parse_sym_key(std::string_view hex);
std::string pubkey_to_hex(const X25519Public& key);
std::expected<X25519Public, WcError> pubkey_from_hex(std::string_view hex);

std::expected<Bytes, WcError> encrypt_envelope(const SymKey& key, std::span<const std::uint8_t> plaintext);
std::expected<Bytes, WcError> decrypt_envelope(const SymKey& key, std::span<const std::uint8_t> envelope);

// header.claims.signature, base64url without padding; claims act, aud, exp, iat, iss, sub.
std::expected<std::string, WcError> generate_relay_jwt(const Ed25519Key& key, std::string_view audience);
// "did:key:z" + base58btc(0xED 0x01 + public key).
std::string did_key(const std::array<std::uint8_t, 32>& public_key);

}  // namespace vorn_wc
