/*
 * Supplies the WalletConnect cryptography on libsodium and OpenSSL. Ed25519 keys sign the relay
 * JWT, and X25519 key agreement followed by HKDF-SHA256 gives a session's symmetric key. A topic
 * is the SHA-256 of that key, and messages travel in ChaCha20-Poly1305 envelopes. Ed25519Key wipes
 * its secret on move and destruction, and the temporary seed is wiped after use. Hex symmetric
 * keys and public keys go through one parsing template.
 */
#include "wc/crypto.hpp"

#include <chrono>

#include <openssl/core_names.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <sodium.h>

#include "codec/bytes.hpp"
#include "codec/wipe.hpp"
#include "json/value.hpp"
#include "json/write.hpp"
#include "wallet/sodium_ready.hpp"

namespace vorn_wc {

namespace {

// Envelope layout: one type byte, the nonce, the ciphertext, then the tag.
constexpr std::size_t kNonce = crypto_aead_chacha20poly1305_ietf_NPUBBYTES;  // 12
constexpr std::size_t kTag = crypto_aead_chacha20poly1305_ietf_ABYTES;       // 16

// Odd length first, then the first non-hex character, then the length.
template <class Out>
std::expected<Out, WcError> parse_hex32(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::unexpected(WcError::invalid_hex("Odd number of digits"));
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < hex.size(); ++i) {
    if (nibble(hex[i]) < 0) {
      return std::unexpected(
          WcError::invalid_hex("Invalid character '" + std::string(1, hex[i]) + "' at position " + std::to_string(i)));
    }
  }
  // Example: 62 valid digits pass both checks above and fail here, reporting a length of 31.
  if (hex.size() != 64) return std::unexpected(WcError::invalid_key_length(hex.size() / 2));
  Out out;
  std::uint8_t* dst = nullptr;
  // SymKey is written through mutable_bytes; the other type is written through data().
  if constexpr (std::is_same_v<Out, SymKey>) {
    dst = out.mutable_bytes().data();
  } else {
    dst = out.data();
  }
  for (std::size_t i = 0; i < 32; ++i) {
    // Example: "a7" gives 0xA << 4 | 0x7 = 0xA7.
    dst[i] = static_cast<std::uint8_t>(nibble(hex[2 * i]) << 4 | nibble(hex[2 * i + 1]));
  }
  return out;
}

std::int64_t unix_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool hkdf_sha256(std::span<const std::uint8_t> ikm, std::span<std::uint8_t, 32> out) {
  // The fetched algorithm is freed right after the context is created, and the context is freed on
  // every path once it exists.
  EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
  if (kdf == nullptr) return false;
  EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(kdf);
  EVP_KDF_free(kdf);
  if (ctx == nullptr) return false;
  // OSSL_PARAM takes a non-const char pointer, so the digest name is a local array.
  char digest[] = "SHA256";
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<std::uint8_t*>(ikm.data()), ikm.size()),
      OSSL_PARAM_construct_end(),
  };
  bool ok = EVP_KDF_derive(ctx, out.data(), out.size(), params) == 1;
  EVP_KDF_CTX_free(ctx);
  return ok;
}

}  // namespace

// The random seed is wiped once the key has been built from it.
Ed25519Key Ed25519Key::generate() {
  vorn_wallet::ensure_sodium();
  std::array<std::uint8_t, 32> seed{};
  randombytes_buf(seed.data(), seed.size());
  auto key = from_seed(seed);
  vorn_codec::wipe_bytes(seed.data(), seed.size());
  return key;
}

Ed25519Key Ed25519Key::from_seed(std::span<const std::uint8_t, 32> seed) {
  vorn_wallet::ensure_sodium();
  Ed25519Key key;
  std::array<std::uint8_t, 32> pk{};
  // Only the secret is kept; public_key recomputes the public half from it.
  crypto_sign_seed_keypair(pk.data(), key.secret_.data(), seed.data());
  return key;
}

// The source is wiped after its secret is copied, so only one live key holds it.
Ed25519Key::Ed25519Key(Ed25519Key&& o) noexcept : secret_(o.secret_) {
  vorn_codec::wipe_bytes(o.secret_.data(), o.secret_.size());
}

Ed25519Key::~Ed25519Key() { vorn_codec::wipe_bytes(secret_.data(), secret_.size()); }

std::array<std::uint8_t, 32> Ed25519Key::public_key() const {
  std::array<std::uint8_t, 32> pk{};
  crypto_sign_ed25519_sk_to_pk(pk.data(), secret_.data());
  return pk;
}

std::array<std::uint8_t, 64> Ed25519Key::sign(std::span<const std::uint8_t> message) const {
  std::array<std::uint8_t, 64> sig{};
  crypto_sign_detached(sig.data(), nullptr, message.data(), message.size(), secret_.data());
  return sig;
}

std::pair<X25519Secret, X25519Public> generate_x25519_keypair() {
  vorn_wallet::ensure_sodium();
  X25519Secret secret;
  randombytes_buf(secret.mutable_bytes().data(), 32);
  X25519Public pub{};
  crypto_scalarmult_base(pub.data(), secret.data());
  return {std::move(secret), pub};
}

std::expected<SymKey, WcError> derive_session_key(const X25519Secret& own, const X25519Public& peer) {
  vorn_wallet::ensure_sodium();
  SecretKey32 shared;
  // A nonzero return from the scalar multiplication becomes a protocol error instead of a key.
  if (crypto_scalarmult(shared.mutable_bytes().data(), own.data(), peer.data()) != 0) {
    return std::unexpected(WcError::protocol("peer public key is not usable for key agreement"));
  }
  SymKey key;
  if (!hkdf_sha256(shared.bytes(), key.mutable_bytes())) {
    // Expanding 32 bytes cannot fail with a working library.
    std::abort();
  }
  return key;
}

std::string derive_topic(const SymKey& key) {
  vorn_wallet::ensure_sodium();
  std::array<std::uint8_t, 32> digest{};
  // The topic is the key's SHA-256 as 64 hex characters.
  crypto_hash_sha256(digest.data(), key.data(), 32);
  return vorn_codec::hex_encode(digest);
}

std::expected<SymKey, WcError> parse_sym_key(std::string_view hex) { return parse_hex32<SymKey>(hex); }

std::string pubkey_to_hex(const X25519Public& key) { return vorn_codec::hex_encode(key); }

std::expected<X25519Public, WcError> pubkey_from_hex(std::string_view hex) {
  return parse_hex32<X25519Public>(hex);
}

// The output is type byte 0, a fresh random nonce, then the ciphertext and tag; for example, 100
// bytes of plaintext give 1 + 12 + 100 + 16 = 129 bytes. No additional data is authenticated.
std::expected<Bytes, WcError> encrypt_envelope(const SymKey& key, std::span<const std::uint8_t> plaintext) {
  vorn_wallet::ensure_sodium();
  Bytes out(1 + kNonce + plaintext.size() + kTag);
  out[0] = 0;
  randombytes_buf(out.data() + 1, kNonce);
  unsigned long long written = 0;
  if (crypto_aead_chacha20poly1305_ietf_encrypt(out.data() + 1 + kNonce, &written, plaintext.data(),
                                                plaintext.size(), nullptr, 0, nullptr, out.data() + 1,
                                                key.data()) != 0) {
    return std::unexpected(WcError::encryption("aead::Error"));
  }
  return out;
}

std::expected<Bytes, WcError> decrypt_envelope(const SymKey& key, std::span<const std::uint8_t> envelope) {
  vorn_wallet::ensure_sodium();
  if (envelope.empty()) return std::unexpected(WcError::decryption("empty envelope"));
  const unsigned type = envelope[0];
  std::size_t nonce_at = 0;
  // Minimum sizes: type 0 needs 1 + 12 + 16 = 29 bytes, and type 1 needs 1 + 32 + 12 + 16 = 61,
  // with 32 bytes between the type byte and the nonce. These checks leave at least a tag's worth
  // of sealed bytes, so the output size below cannot underflow.
  if (type == 0) {
    if (envelope.size() < 29) {
      return std::unexpected(WcError::decryption("type-0 envelope too short: " + std::to_string(envelope.size()) +
                                                 " bytes (min 29)"));
    }
    nonce_at = 1;
  } else if (type == 1) {
    if (envelope.size() < 61) {
      return std::unexpected(WcError::decryption("type-1 envelope too short: " + std::to_string(envelope.size()) +
                                                 " bytes (min 61)"));
    }
    nonce_at = 33;
  } else {
    return std::unexpected(
        WcError::decryption("unsupported envelope type: " + std::to_string(type) + " (expected 0 or 1)"));
  }
  auto sealed = envelope.subspan(nonce_at + kNonce);
  Bytes out(sealed.size() - kTag);
  unsigned long long written = 0;
  if (crypto_aead_chacha20poly1305_ietf_decrypt(out.data(), &written, nullptr, sealed.data(), sealed.size(),
                                                nullptr, 0, envelope.data() + nonce_at, key.data()) != 0) {
    return std::unexpected(WcError::decryption("type-" + std::to_string(type) + " decryption failed: aead::Error"));
  }
  // written shrinks the buffer to the plaintext length that libsodium reports.
  out.resize(written);
  return out;
}

std::string did_key(const std::array<std::uint8_t, 32>& public_key) {
  // Two fixed prefix bytes come before the 32-byte key, and the result is base58-encoded after
  // "did:key:z".
  std::array<std::uint8_t, 34> multicodec{};
  multicodec[0] = 0xED;
  multicodec[1] = 0x01;
  std::copy(public_key.begin(), public_key.end(), multicodec.begin() + 2);
  return "did:key:z" + vorn_codec::base58_encode(multicodec);
}

std::expected<std::string, WcError> generate_relay_jwt(const Ed25519Key& key, std::string_view audience) {
  vorn_wallet::ensure_sodium();
  std::array<std::uint8_t, 32> sub_bytes{};
  randombytes_buf(sub_bytes.data(), sub_bytes.size());
  // A clock set before the epoch is refused instead of producing a negative iat.
  const auto iat = unix_seconds();
  if (iat < 0) return std::unexpected(WcError::jwt("system clock is before the Unix epoch"));

  auto header = vorn_json::Value::object();
  header.set("alg", "EdDSA").set("typ", "JWT");
  auto claims = vorn_json::Value::object();
  // The token expires 86400 seconds after iat, and sub is a fresh random hex value on each call.
  claims.set("act", "client_auth")
      .set("aud", vorn_json::Value(std::string(audience)))
      .set("exp", vorn_json::Value(iat + 86400))
      .set("iat", vorn_json::Value(iat))
      .set("iss", vorn_json::Value(did_key(key.public_key())))
      .set("sub", vorn_json::Value(vorn_codec::hex_encode(sub_bytes)));
  // Keys are sorted so the compact JSON, and so the signed bytes, come out in a fixed order.
  vorn_json::sort_keys(header);
  vorn_json::sort_keys(claims);

  std::string input = vorn_codec::base64url_encode(vorn_codec::as_bytes(vorn_json::to_compact(header))) + "." +
                      vorn_codec::base64url_encode(vorn_codec::as_bytes(vorn_json::to_compact(claims)));
  // The signature covers the two base64url parts joined by '.', and it is appended as the third
  // part.
  auto sig = key.sign(vorn_codec::as_bytes(input));
  return input + "." + vorn_codec::base64url_encode(sig);
}

}  // namespace vorn_wc
