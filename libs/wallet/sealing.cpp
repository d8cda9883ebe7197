/*
 * Seals wallet secrets under a password and opens them again. encrypt_secrets draws a fresh
 * 16-byte salt and 12-byte nonce, derives a 32-byte key with Argon2id through derive_key,
 * serializes the secrets to JSON in a SecretString, and encrypts with AES-256-GCM; the blob is the
 * ciphertext followed by the 16-byte tag. decrypt_secrets re-derives the key from the stored salt,
 * splits off the tag, decrypts, verifies the tag, then parses the plaintext with the strict
 * SecretsReader. Every decryption-side failure, whether a bad size, a wrong password, a tag
 * mismatch or unparsable text, yields the same decryption error.
 */
#include "wallet/sealing.hpp"

#include <array>
#include <memory>

#include <argon2.h>
#include <openssl/evp.h>
#include <sodium.h>
#include <utf8proc.h>

#include "codec/bytes.hpp"
#include "wallet/argon2_memory.hpp"
#include "wallet/derivation_slots.hpp"
#include "json/parse.hpp"
#include "wallet/keys.hpp"

namespace vorn_wallet {
namespace {

constexpr std::size_t kSaltLen = 16;
constexpr std::size_t kNonceLen = 12;
constexpr std::size_t kTagLen = 16;

// Gives readable text for the common Argon2 failures and falls back to the library's own message
// for any other code.
std::string argon2_text(int code) {
  switch (code) {
    case ARGON2_SALT_TOO_SHORT: return "salt is too short";
    case ARGON2_SALT_TOO_LONG: return "salt is too long";
    case ARGON2_PWD_TOO_LONG: return "password is too long";
    case ARGON2_OUTPUT_TOO_SHORT: return "output is too short";
    case ARGON2_OUTPUT_TOO_LONG: return "output is too long";
    case ARGON2_MEMORY_TOO_LITTLE: return "memory cost is too small";
    case ARGON2_MEMORY_TOO_MUCH: return "memory cost is too large";
    case ARGON2_TIME_TOO_SMALL: return "time cost is too small";
    case ARGON2_MEMORY_ALLOCATION_ERROR: return "memory allocation failed";
    default: return argon2_error_message(code);
  }
}

// Owns one OpenSSL cipher context for a single seal or open. Callers must check ctx for null,
// because allocation can fail inside the member initializer.
struct CipherCtx {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }  // also clears the key schedule
};

void append_json_string(SecretString& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      default:
        if (c < 0x20) {
          out.append("\\u00");
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 15]);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

// A strict reader for the sealed record that decodes straight into wiped buffers.
class SecretsReader {
 public:
  explicit SecretsReader(std::string_view text) : t_(text) {}

  // Accepts fields in any order, skips unknown fields with vorn_json::parse_prefix, rejects a
  // repeated known field, and requires both known fields and nothing after the closing brace. "{}"
  // therefore fails with "missing field `seed_phrase`".
  std::expected<WalletSecrets, std::string> read() {
    WalletSecrets out;
    bool have_phrase = false, have_key = false;
    skip_ws();
    if (!eat('{')) return fail("expected an object");
    skip_ws();
    if (!eat('}')) {
      while (true) {
        skip_ws();
        SecretString key;
        if (!string(key)) return fail("expected a key");
        skip_ws();
        if (!eat(':')) return fail("expected ':'");
        skip_ws();
        if (key == "seed_phrase") {
          if (have_phrase) return fail("duplicate field `seed_phrase`");
          if (!string(out.seed_phrase)) return fail("seed_phrase is not a string");
          have_phrase = true;
        } else if (key == "private_key") {
          if (have_key) return fail("duplicate field `private_key`");
          if (!byte_array(out.private_key)) return fail("private_key is not an array of bytes");
          have_key = true;
        } else {
          auto skipped = vorn_json::parse_prefix(t_.substr(i_));
          if (!skipped) return fail("unreadable value");
          i_ += skipped->end;
        }
        skip_ws();
        if (eat(',')) continue;
        if (eat('}')) break;
        return fail("expected ',' or '}'");
      }
    }
    skip_ws();
    if (i_ != t_.size()) return fail("trailing characters");
    if (!have_phrase) return fail("missing field `seed_phrase`");
    if (!have_key) return fail("missing field `private_key`");
    return out;
  }

 private:
  std::expected<WalletSecrets, std::string> fail(std::string why) { return std::unexpected(std::move(why)); }

  // Only the four JSON whitespace characters count here; Unicode spaces are not skipped.
  void skip_ws() {
    while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\t' || t_[i_] == '\n' || t_[i_] == '\r')) ++i_;
  }
  bool eat(char c) {
    if (i_ < t_.size() && t_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  // Consumes exactly four hex digits of either case into v, or fails when fewer than four
  // characters remain or any digit is invalid.
  bool hex4(std::uint32_t& v) {
    if (t_.size() - i_ < 4) return false;
    v = 0;
    for (int k = 0; k < 4; ++k) {
      char c = t_[i_++];
      int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
      if (d < 0) return false;
      v = (v << 4) | static_cast<std::uint32_t>(d);
    }
    return true;
  }
  // Appends to `out` rather than replacing it, and returns false on an unterminated string, a raw
  // control byte, or an unknown escape. Non-ASCII bytes are copied as they are, since
  // read_wallet_secrets checks UTF-8 before parsing.
  bool string(SecretString& out) {
    if (!eat('"')) return false;
    while (i_ < t_.size()) {
      const auto c = static_cast<unsigned char>(t_[i_++]);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c != '\\') {
        out.push_back(static_cast<char>(c));
        continue;
      }
      if (i_ >= t_.size()) return false;
      const char e = t_[i_++];
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          std::uint32_t cp = 0;
          if (!hex4(cp)) return false;
          if (cp >= 0xdc00 && cp <= 0xdfff) return false;  // lone trailing surrogate
          if (cp >= 0xd800 && cp <= 0xdbff) {
            std::uint32_t lo = 0;
            if (!eat('\\') || !eat('u') || !hex4(lo) || lo < 0xdc00 || lo > 0xdfff) return false;
            cp = 0x10000 + ((cp - 0xd800) << 10) + (lo - 0xdc00);
          }
          utf8proc_uint8_t buf[4];
          auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(cp), buf);
          out.append(std::string_view(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n)));
          vorn_codec::wipe_bytes(buf, sizeof buf);
          break;
        }
        default: return false;
      }
    }
    return false;
  }
  // Takes plain decimal integers from 0 to 255 only. A leading zero as in "07", a sign, a
  // fraction, an exponent and a trailing comma as in "[1,]" are all refused; "[]" gives an empty
  // key.
  bool byte_array(SecretBytes& out) {
    if (!eat('[')) return false;
    skip_ws();
    if (eat(']')) return true;
    while (true) {
      skip_ws();
      if (i_ >= t_.size() || t_[i_] < '0' || t_[i_] > '9') return false;
      if (t_[i_] == '0' && i_ + 1 < t_.size() && t_[i_ + 1] >= '0' && t_[i_ + 1] <= '9') return false;
      unsigned v = 0;
      while (i_ < t_.size() && t_[i_] >= '0' && t_[i_] <= '9') {
        v = v * 10 + static_cast<unsigned>(t_[i_++] - '0');
        // Checked after each digit, so a long run of digits fails as soon as it passes 255.
        if (v > 255) return false;
      }
      if (i_ < t_.size() && (t_[i_] == '.' || t_[i_] == 'e' || t_[i_] == 'E')) return false;
      out.push_back(static_cast<std::uint8_t>(v));
      skip_ws();
      if (eat(',')) continue;
      return eat(']');
    }
  }

  std::string_view t_;
  std::size_t i_ = 0;
};

// Rejects the whole text on the first sequence utf8proc cannot decode.
bool valid_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  auto left = static_cast<utf8proc_ssize_t>(s.size());
  while (left > 0) {
    utf8proc_int32_t cp = 0;
    auto n = utf8proc_iterate(p, left, &cp);
    if (n <= 0) return false;
    p += n;
    left -= n;
  }
  return true;
}

}  // namespace

// Fills a 32-byte SecretBytes, the AES-256 key size, using Argon2id version 1.3 with the pass,
// memory and lane constants. Memory comes through allocate_argon2_memory and
// release_argon2_memory, and the run goes through argon2_slots().run. The same password and salt
// always give the same key, which decrypt_secrets relies on.
std::expected<SecretBytes, WalletError> derive_key(std::span<const std::uint8_t> password,
                                                   std::span<const std::uint8_t> salt) {
  SecretBytes key(32, 0);
  argon2_context ctx{};
  ctx.out = key.data();
  ctx.outlen = static_cast<std::uint32_t>(key.size());
  // The library reads the password and salt only (no clearing flag is set).
  ctx.pwd = const_cast<std::uint8_t*>(password.data());
  ctx.pwdlen = static_cast<std::uint32_t>(password.size());
  ctx.salt = const_cast<std::uint8_t*>(salt.data());
  ctx.saltlen = static_cast<std::uint32_t>(salt.size());
  ctx.t_cost = kArgon2Passes;
  ctx.m_cost = kArgon2MemoryKiB;
  ctx.lanes = kArgon2Lanes;
  ctx.threads = kArgon2Lanes;
  ctx.version = ARGON2_VERSION_13;
  ctx.allocate_cbk = allocate_argon2_memory;
  ctx.free_cbk = release_argon2_memory;
  ctx.flags = ARGON2_DEFAULT_FLAGS;
  const int rc = argon2_slots().run([&ctx] { return argon2_ctx(&ctx, Argon2_id); });
  if (rc != ARGON2_OK) return std::unexpected(WalletError::key_derivation(argon2_text(rc)));
  return key;
}

// Produces {"seed_phrase":"...","private_key":[n,...]} with no spaces, the exact shape
// SecretsReader reads back.
SecretString wallet_secrets_json(const WalletSecrets& secrets) {
  SecretString out;
  // Each key byte needs at most 3 digits plus a comma, hence 4 bytes per byte; reserving up front
  // is meant to keep the secret buffer from being reallocated while it fills.
  out.reserve(std::max<std::size_t>(128, secrets.seed_phrase.size() + secrets.private_key.size() * 4 + 40));
  out.append("{\"seed_phrase\":");
  append_json_string(out, secrets.seed_phrase.view());
  out.append(",\"private_key\":[");
  char digits[4];
  for (std::size_t i = 0; i < secrets.private_key.size(); ++i) {
    if (i > 0) out.push_back(',');
    const unsigned v = secrets.private_key[i];
    int n = 0;
    // Writes the digits without leading zeros: 7 gives "7", 42 gives "42", 200 gives "200".
    if (v >= 100) digits[n++] = static_cast<char>('0' + v / 100);
    if (v >= 10) digits[n++] = static_cast<char>('0' + v / 10 % 10);
    digits[n++] = static_cast<char>('0' + v % 10);
    out.append(std::string_view(digits, static_cast<std::size_t>(n)));
  }
  vorn_codec::wipe_bytes(digits, sizeof digits);
  out.append("]}");
  return out;
}

std::expected<WalletSecrets, std::string> read_wallet_secrets(std::string_view json) {
  if (!valid_utf8(json)) return std::unexpected(std::string("not UTF-8 text"));
  return SecretsReader(json).read();
}

std::expected<EncryptedWallet, WalletError> encrypt_secrets(const vorn_codec::Uuid& wallet_id,
                                                            const WalletSecrets& secrets, std::string_view password) {
  // The salt and nonce are stored in the clear beside the blob; decrypt_secrets needs both.
  EncryptedWallet sealed;
  sealed.wallet_id = wallet_id;
  sealed.salt.resize(kSaltLen);
  sealed.nonce.resize(kNonceLen);
  random_bytes(sealed.salt);
  random_bytes(sealed.nonce);

  auto key = derive_key(vorn_codec::as_bytes(password), sealed.salt);
  if (!key) return std::unexpected(std::move(key.error()));

  const SecretString plaintext = wallet_secrets_json(secrets);
  CipherCtx c;
  if (c.ctx == nullptr) return std::unexpected(WalletError::encryption("cannot create cipher context"));
  // GCM output is as long as its input, so the blob holds the ciphertext at [0, plaintext.size())
  // and the tag in the final kTagLen bytes.
  sealed.encrypted_blob.resize(plaintext.size() + kTagLen);
  int len = 0;
  // The nonce length must be set after choosing the cipher and before the key and nonce are
  // loaded; that is why the first init passes no key.
  bool ok = EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceLen), nullptr) == 1 &&
            EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, key->data(), sealed.nonce.data()) == 1 &&
            EVP_EncryptUpdate(c.ctx, sealed.encrypted_blob.data(), &len,
                              reinterpret_cast<const unsigned char*>(plaintext.data()),
                              static_cast<int>(plaintext.size())) == 1;
  int tail = 0;
  // The tag is only available after EncryptFinal_ex; tail is 0 for GCM, so final output lands
  // where the update output ended.
  ok = ok && EVP_EncryptFinal_ex(c.ctx, sealed.encrypted_blob.data() + len, &tail) == 1 &&
       EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagLen),
                           sealed.encrypted_blob.data() + plaintext.size()) == 1;
  if (!ok) return std::unexpected(WalletError::encryption("aead::Error"));
  return sealed;
}

std::expected<WalletSecrets, WalletError> decrypt_secrets(const EncryptedWallet& sealed, std::string_view password) {
  // The key is derived from the stored salt. A wrong password produces a different key, which
  // shows up only as a tag mismatch below.
  auto key = derive_key(vorn_codec::as_bytes(password), sealed.salt);
  if (!key) return std::unexpected(std::move(key.error()));
  if (sealed.nonce.size() != kNonceLen || sealed.encrypted_blob.size() < kTagLen) {
    return std::unexpected(WalletError::decryption());
  }
  // Everything before the last kTagLen bytes is ciphertext; a blob of exactly kTagLen bytes means
  // an empty plaintext.
  const std::size_t text_len = sealed.encrypted_blob.size() - kTagLen;
  SecretString plaintext;
  plaintext.storage().resize(text_len);
  std::array<std::uint8_t, kTagLen> tag{};
  std::copy(sealed.encrypted_blob.end() - kTagLen, sealed.encrypted_blob.end(), tag.begin());

  CipherCtx c;
  if (c.ctx == nullptr) return std::unexpected(WalletError::decryption());
  int len = 0, tail = 0;
  const bool ok =
      EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceLen), nullptr) == 1 &&
      EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, key->data(), sealed.nonce.data()) == 1 &&
      EVP_DecryptUpdate(c.ctx, reinterpret_cast<unsigned char*>(plaintext.storage().data()), &len,
                        sealed.encrypted_blob.data(), static_cast<int>(text_len)) == 1 &&
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagLen), tag.data()) == 1 &&
      EVP_DecryptFinal_ex(c.ctx, reinterpret_cast<unsigned char*>(plaintext.storage().data()) + len, &tail) == 1;
  if (!ok) return std::unexpected(WalletError::decryption());
  auto secrets = read_wallet_secrets(plaintext.view());
  // Parse errors are folded into the generic decryption error, so callers cannot tell corrupt text
  // from a wrong password.
  if (!secrets) return std::unexpected(WalletError::decryption());
  return std::move(*secrets);
}

// Returns the SHA-256 of the key bytes as 64 hex characters, one pair per digest byte.
std::string hash_private_key(std::span<const std::uint8_t> key) {
  std::array<std::uint8_t, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), key.data(), key.size());
  return vorn_codec::hex_encode(digest);
}

}  // namespace vorn_wallet
