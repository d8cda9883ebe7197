/*
 * Builds the bytes of an export file: zlib compresses the text into one gzip member, and
 * seal_export encrypts a result with a password. The key comes from Argon2id over the password and
 * a random 16-byte salt, and AES-256-GCM from OpenSSL encrypts with a random 12-byte nonce drawn
 * from libsodium. The sealed string holds salt, nonce, ciphertext and tag end to end, so the file
 * carries everything needed to open it except the password.
 */
#include "export_crypto.hpp"

#include <argon2.h>
#include <openssl/evp.h>
#include <sodium.h>
#include <zlib.h>

#include <array>
#include <memory>

#include "codec/wipe.hpp"

namespace vorn {
namespace {

constexpr std::size_t kSaltLen = 16;
constexpr std::size_t kNonceLen = 12;
constexpr std::size_t kTagLen = 16;
constexpr std::size_t kKeyLen = 32;

// Holds the derived key and wipes it when it leaves scope, which also covers every early error
// return in seal_export.
struct WipedKey {
  std::array<unsigned char, kKeyLen> bytes{};
  ~WipedKey() { vorn_codec::wipe_bytes(bytes.data(), bytes.size()); }
};

}  // namespace

std::expected<std::string, std::string> gzip_compress(std::string_view data) {
  z_stream z{};
  // 15 window bits + 16: the gzip wrapper with a default header (mtime 0, no name).
  if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::unexpected("gzip init failed");
  std::string out;
  // deflateBound is the worst case for this stream, and 32 more bytes are slack, so one deflate
  // call with Z_FINISH is expected to end the stream; any other result is reported as a failure
  // below.
  out.resize(deflateBound(&z, static_cast<uLong>(data.size())) + 32);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  const auto written = z.total_out;
  deflateEnd(&z);
  if (rc != Z_STREAM_END) return std::unexpected("gzip compression failed");
  // total_out is the number of bytes actually written, so the buffer is cut down to the compressed
  // size.
  out.resize(written);
  return out;
}

std::expected<std::string, std::string> seal_export(std::string_view data, std::string_view password) {
  // randombytes_buf needs libsodium initialised; sodium_init returns 1 when it already ran, which
  // passes this check.
  if (sodium_init() < 0) return std::unexpected("Key derivation failed: random source unavailable");
  std::array<unsigned char, kSaltLen> salt{};
  randombytes_buf(salt.data(), salt.size());
  WipedKey key;
  // Two passes over 19456 KiB with one lane; the output fills exactly the 32-byte key.
  const int rc = argon2id_hash_raw(2, 19456, 1, password.data(), password.size(), salt.data(), salt.size(),
                                   key.bytes.data(), key.bytes.size());
  if (rc != ARGON2_OK) return std::unexpected(std::string("Key derivation failed: ") + argon2_error_message(rc));

  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  // The cipher is chosen first so the IV length can be set to 12 before the second init call
  // supplies key and nonce.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceLen), nullptr) != 1) {
    return std::unexpected("Cipher init failed: AES-256-GCM unavailable");
  }
  std::array<unsigned char, kNonceLen> nonce{};
  randombytes_buf(nonce.data(), nonce.size());
  if (EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.bytes.data(), nonce.data()) != 1) {
    return std::unexpected("Cipher init failed: key rejected");
  }

  std::string out;
  // GCM adds no padding, so the ciphertext is as long as the data: 100 bytes of data give 16 + 12
  // + 100 + 16 = 144 bytes.
  out.resize(kSaltLen + kNonceLen + data.size() + kTagLen);
  std::copy(salt.begin(), salt.end(), out.begin());
  std::copy(nonce.begin(), nonce.end(), out.begin() + kSaltLen);
  auto* cipher = reinterpret_cast<unsigned char*>(out.data() + kSaltLen + kNonceLen);
  int len = 0;
  // Empty data skips the update and leaves len at 0, so the final step writes at the start of the
  // ciphertext area.
  if (!data.empty() && EVP_EncryptUpdate(ctx.get(), cipher, &len, reinterpret_cast<const unsigned char*>(data.data()),
                                         static_cast<int>(data.size())) != 1) {
    return std::unexpected("Encryption failed: cipher update");
  }
  int tail = 0;
  // For GCM the final step writes no bytes; the tag is then written right after the ciphertext,
  // filling the last 16 bytes of out.
  if (EVP_EncryptFinal_ex(ctx.get(), cipher + len, &tail) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagLen), cipher + data.size()) != 1) {
    return std::unexpected("Encryption failed: cipher finish");
  }
  return out;
}

}  // namespace vorn
