#include "wc/keys.hpp"

#include <sodium.h>

namespace vorn_wc {

SecretKey32::~SecretKey32() { sodium_memzero(bytes_.data(), bytes_.size()); }

bool operator==(const SecretKey32& a, const SecretKey32& b) {
  return sodium_memcmp(a.bytes_.data(), b.bytes_.data(), 32) == 0;
}

}  // namespace vorn_wc
