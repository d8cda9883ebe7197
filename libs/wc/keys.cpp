/*
 * Wipes the secret bytes on destruction and compares keys with libsodium's constant-time
 * sodium_memcmp.
 */
#include "wc/keys.hpp"

#include <sodium.h>

#include "codec/wipe.hpp"

namespace vorn_wc {

SecretKey32::~SecretKey32() { vorn_codec::wipe_bytes(bytes_.data(), bytes_.size()); }

bool operator==(const SecretKey32& a, const SecretKey32& b) {
  return sodium_memcmp(a.bytes_.data(), b.bytes_.data(), 32) == 0;
}

}  // namespace vorn_wc
