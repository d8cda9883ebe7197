/*
 * Implements arithmetic in the field of integers mod p = 2^255 - 19. Each element is stored as
 * five 64-bit limbs, where limb i carries weight 2^(51*i). Reduction relies on 2^255 being
 * congruent to 19, so any overflow past the top limb is multiplied by 19 and folded into limb 0.
 * Multiplication forms 128-bit sums that reduce_wide and carry bring back near 51 bits per limb.
 * Only to_bytes yields the unique canonical value, so equality and zero tests go through it.
 */
#include "wallet/curve25519_field.hpp"

namespace vorn_wallet::field {
namespace {

using u128 = unsigned __int128;
constexpr std::uint64_t kMask = (std::uint64_t{1} << 51) - 1;

// Reads eight bytes little-endian.
std::uint64_t load64(const std::uint8_t* p) {
  std::uint64_t r = 0;
  for (int i = 7; i >= 0; --i) r = (r << 8) | p[i];
  return r;
}

// The first pass may leave a carry in limb 0 after the fold by 19; the second pass spreads it,
// leaving every limb within about 51 bits.
Fe carry(const Fe& a) {
  Fe r = a;
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < 4; ++i) {
      r.v[i + 1] += r.v[i] >> 51;
      r.v[i] &= kMask;
    }
    r.v[0] += 19 * (r.v[4] >> 51);
    r.v[4] &= kMask;
  }
  return r;
}

// Wide products need one pass in 128 bits before narrowing; the final carry then handles what the
// fold by 19 added.
Fe reduce_wide(const std::array<u128, 5>& t) {
  std::array<u128, 5> r = t;
  for (int i = 0; i < 4; ++i) {
    r[i + 1] += r[i] >> 51;
    r[i] &= kMask;
  }
  r[0] += 19 * (r[4] >> 51);
  r[4] &= kMask;
  Fe out;
  for (int i = 0; i < 5; ++i) out.v[i] = static_cast<std::uint64_t>(r[i]);
  return carry(out);
}

}  // namespace

// Limb k starts at bit 51*k, read from the byte holding that bit and shifted by the remainder. For
// example, limb 1 starts at bit 51, which is byte 6 (bit 48) shifted by 3, and limb 4 starts at
// bit 204, which is byte 24 shifted by 12. Masking limb 4 drops bit 255.
Fe from_bytes(std::span<const std::uint8_t, 32> s) {
  Fe r;
  r.v[0] = load64(s.data()) & kMask;
  r.v[1] = (load64(s.data() + 6) >> 3) & kMask;
  r.v[2] = (load64(s.data() + 12) >> 6) & kMask;
  r.v[3] = (load64(s.data() + 19) >> 1) & kMask;
  r.v[4] = (load64(s.data() + 24) >> 12) & kMask;
  return r;
}

std::array<std::uint8_t, 32> to_bytes(const Fe& a) {
  Fe h = carry(a);
  // q = 1 exactly when h >= p
  std::uint64_t q = (h.v[0] + 19) >> 51;
  for (int i = 1; i < 5; ++i) q = (h.v[i] + q) >> 51;
  // Adding 19*q and then dropping bit 255 with the mask below subtracts p once when q is 1.
  h.v[0] += 19 * q;
  for (int i = 0; i < 4; ++i) {
    h.v[i + 1] += h.v[i] >> 51;
    h.v[i] &= kMask;
  }
  h.v[4] &= kMask;
  std::array<std::uint8_t, 32> out{};
  // Pack 255 bits.
  u128 acc = 0;
  int bits = 0;
  std::size_t pos = 0;
  for (int i = 0; i < 5; ++i) {
    acc |= u128(h.v[i]) << bits;
    bits += 51;
    while (bits >= 8 && pos < 32) {
      out[pos++] = static_cast<std::uint8_t>(acc & 0xff);
      acc >>= 8;
      bits -= 8;
    }
  }
  // The leftover bits, at most seven here, fill the last byte, whose top bit is always zero.
  while (pos < 32) {
    out[pos++] = static_cast<std::uint8_t>(acc & 0xff);
    acc >>= 8;
  }
  return out;
}

Fe one() {
  Fe r;
  r.v[0] = 1;
  return r;
}

Fe add(const Fe& a, const Fe& b) {
  Fe r;
  for (int i = 0; i < 5; ++i) r.v[i] = a.v[i] + b.v[i];
  return carry(r);
}

Fe sub(const Fe& a, const Fe& b) {
  // a + 4p - b keeps every limb positive for carried inputs.
  static constexpr std::uint64_t k4p0 = 0x1fffffffffffb4, k4p = 0x1ffffffffffffc;
  Fe ac = carry(a), bc = carry(b), r;
  r.v[0] = ac.v[0] + k4p0 - bc.v[0];
  for (int i = 1; i < 5; ++i) r.v[i] = ac.v[i] + k4p - bc.v[i];
  return carry(r);
}

// Product terms whose limb indices add to 5 or more carry weight 2^255 or higher; they are scaled
// by 19, which is why b1 to b4 are pre-multiplied.
Fe mul(const Fe& x, const Fe& y) {
  const auto& a = x.v;
  const auto& b = y.v;
  const std::uint64_t b1 = 19 * b[1], b2 = 19 * b[2], b3 = 19 * b[3], b4 = 19 * b[4];
  std::array<u128, 5> t;
  t[0] = u128(a[0]) * b[0] + u128(a[1]) * b4 + u128(a[2]) * b3 + u128(a[3]) * b2 + u128(a[4]) * b1;
  t[1] = u128(a[0]) * b[1] + u128(a[1]) * b[0] + u128(a[2]) * b4 + u128(a[3]) * b3 + u128(a[4]) * b2;
  t[2] = u128(a[0]) * b[2] + u128(a[1]) * b[1] + u128(a[2]) * b[0] + u128(a[3]) * b4 + u128(a[4]) * b3;
  t[3] = u128(a[0]) * b[3] + u128(a[1]) * b[2] + u128(a[2]) * b[1] + u128(a[3]) * b[0] + u128(a[4]) * b4;
  t[4] = u128(a[0]) * b[4] + u128(a[1]) * b[3] + u128(a[2]) * b[2] + u128(a[3]) * b[1] + u128(a[4]) * b[0];
  return reduce_wide(t);
}

Fe sq(const Fe& a) { return mul(a, a); }

Fe pow22523(const Fe& z) {
  // Squaring n times raises the value to the power 2^n.
  auto sqn = [](Fe a, int n) {
    for (int i = 0; i < n; ++i) a = sq(a);
    return a;
  };
  Fe t0 = sq(z);                // z^2
  Fe t1 = sqn(t0, 2);           // z^8
  t1 = mul(z, t1);              // z^9
  t0 = mul(t0, t1);             // z^11
  t0 = sq(t0);                  // z^22
  t0 = mul(t1, t0);             // z^(2^5-1)
  t1 = sqn(t0, 5);
  t0 = mul(t1, t0);             // 2^10-1
  t1 = sqn(t0, 10);
  t1 = mul(t1, t0);             // 2^20-1
  Fe t2 = sqn(t1, 20);
  t1 = mul(t2, t1);             // 2^40-1
  t1 = sqn(t1, 10);
  t0 = mul(t1, t0);             // 2^50-1
  t1 = sqn(t0, 50);
  t1 = mul(t1, t0);             // 2^100-1
  t2 = sqn(t1, 100);
  t1 = mul(t2, t1);             // 2^200-1
  t1 = sqn(t1, 50);
  t0 = mul(t1, t0);             // 2^250-1
  t0 = sqn(t0, 2);              // 2^252-4
  return mul(t0, z);            // 2^252-3
}

// Testing the canonical bytes makes any representation of p, not only all-zero limbs, count as
// zero.
bool is_zero(const Fe& a) {
  auto b = to_bytes(a);
  std::uint8_t acc = 0;
  for (auto x : b) acc |= x;
  return acc == 0;
}

}  // namespace vorn_wallet::field
