// Arithmetic modulo 2^255 - 19 in five 51-bit limbs, for the public-key test of
// program-derived addresses. Variable time: it only ever sees public data.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace vorn_wallet::field {

struct Fe {
  std::array<std::uint64_t, 5> v{};
};

Fe from_bytes(std::span<const std::uint8_t, 32> s);  // top bit ignored, value taken mod p
std::array<std::uint8_t, 32> to_bytes(const Fe& a);  // canonical
Fe one();
Fe add(const Fe& a, const Fe& b);
Fe sub(const Fe& a, const Fe& b);
Fe mul(const Fe& a, const Fe& b);
Fe sq(const Fe& a);
Fe pow22523(const Fe& z);  // z^((p-5)/8)
bool is_zero(const Fe& a);

}  // namespace vorn_wallet::field
