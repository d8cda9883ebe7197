/*
 * Derives Ed25519 keys along a SLIP-0010 path. The master key is HMAC-SHA512 of the seed keyed by
 * the fixed curve text. Each child is HMAC-SHA512, keyed by the parent's chain code, over a zero
 * byte, the parent key and the big-endian hardened index. Every 64-byte result is split into a key
 * and a chain code, and the HMAC state, input block and raw result are wiped before returning, so
 * only the SecretBytes inside ExtendedKey keep the material. slip10_derive chains these steps,
 * starting from the master.
 */
#include "wallet/slip10.hpp"

#include <array>
#include <string_view>

#include <sodium.h>

namespace vorn_wallet {
namespace {

// The left 32 bytes of the HMAC output become the key and the right 32 the chain code, both copied
// into wiping buffers.
ExtendedKey split(std::span<const std::uint8_t, 64> i) {
  return {SecretBytes(i.begin(), i.begin() + 32), SecretBytes(i.begin() + 32, i.end())};
}

}  // namespace

ExtendedKey slip10_master(std::span<const std::uint8_t> seed) {
  static constexpr std::string_view kCurve = "ed25519 seed";
  std::array<std::uint8_t, 64> i{};
  crypto_auth_hmacsha512_state st;
  crypto_auth_hmacsha512_init(&st, reinterpret_cast<const unsigned char*>(kCurve.data()), kCurve.size());
  crypto_auth_hmacsha512_update(&st, seed.data(), seed.size());
  crypto_auth_hmacsha512_final(&st, i.data());
  vorn_codec::wipe_bytes(&st, sizeof st);
  ExtendedKey out = split(i);
  vorn_codec::wipe_bytes(i.data(), i.size());
  return out;
}

ExtendedKey slip10_child(const ExtendedKey& parent, std::uint32_t index) {
  // Forcing the top bit means index 0 and index 0x80000000 give the same child.
  index |= kHardened;
  std::array<std::uint8_t, 37> data{};
  // Layout is byte 0 zero, bytes 1 to 32 the parent key, bytes 33 to 36 the index big-endian;
  // index 1 becomes 80 00 00 01.
  data[0] = 0;
  std::copy(parent.key.begin(), parent.key.end(), data.begin() + 1);
  data[33] = static_cast<std::uint8_t>(index >> 24);
  data[34] = static_cast<std::uint8_t>(index >> 16);
  data[35] = static_cast<std::uint8_t>(index >> 8);
  data[36] = static_cast<std::uint8_t>(index);
  std::array<std::uint8_t, 64> i{};
  crypto_auth_hmacsha512_state st;
  crypto_auth_hmacsha512_init(&st, parent.chain_code.data(), parent.chain_code.size());
  crypto_auth_hmacsha512_update(&st, data.data(), data.size());
  crypto_auth_hmacsha512_final(&st, i.data());
  vorn_codec::wipe_bytes(&st, sizeof st);
  vorn_codec::wipe_bytes(data.data(), data.size());
  ExtendedKey out = split(i);
  vorn_codec::wipe_bytes(i.data(), i.size());
  return out;
}

ExtendedKey slip10_derive(std::span<const std::uint8_t> seed, std::span<const std::uint32_t> path) {
  ExtendedKey k = slip10_master(seed);
  // An empty path returns the master key itself; each step replaces k and the old buffers are
  // wiped as they are released.
  for (std::uint32_t index : path) k = slip10_child(k, index);
  return k;
}

}  // namespace vorn_wallet
