/*
 * Derives Solana program addresses: a SHA-256 over the seeds, the program key and a fixed marker,
 * accepted only when the hash is not a valid curve point. is_on_curve makes that test.
 * find_program_address appends a one-byte bump and walks it down from 255 until
 * create_program_address accepts. The two fixed lookups, the associated token address and the
 * metadata address, go through it and abort the process if no bump works.
 */
#include "wallet/pda.hpp"

#include <cstdlib>

#include <sodium.h>

#include "wallet/curve25519_field.hpp"
#include "wallet/solana_instructions.hpp"

namespace vorn_wallet {
namespace {

namespace f = field;

constexpr std::uint8_t kEdwardsD[32] = {0xa3, 0x78, 0x59, 0x13, 0xca, 0x4d, 0xeb, 0x75, 0xab, 0xd8, 0x41,
                                        0x41, 0x4d, 0x0a, 0x70, 0x00, 0x98, 0xe8, 0x79, 0x77, 0x79, 0x40,
                                        0xc7, 0x8c, 0x73, 0xfe, 0x6f, 0x2b, 0xee, 0x6c, 0x03, 0x52};

constexpr std::string_view kPdaMarker = "ProgramDerivedAddress";
// find_program_address must leave one of these places free for its bump seed.
constexpr std::size_t kMaxSeeds = 16;
constexpr std::size_t kMaxSeedLen = 32;

}  // namespace

// Decompression as the chain does it: y is read mod p (top bit is the sign of x),
// and the point exists when (y^2 - 1) / (d y^2 + 1) has a square root.
bool is_on_curve(std::span<const std::uint8_t, 32> point) {
  // Computed on the first call and kept afterwards; C++ makes initialising a function-local static
  // thread-safe.
  static const f::Fe d = f::from_bytes(std::span<const std::uint8_t, 32>(kEdwardsD));
  const f::Fe y = f::from_bytes(point);
  const f::Fe y2 = f::sq(y);
  const f::Fe u = f::sub(y2, f::one());
  const f::Fe v = f::add(f::mul(d, y2), f::one());
  const f::Fe v3 = f::mul(f::sq(v), v);
  // This computes a candidate root straight from u and v without inverting v: pow22523 raises to
  // (p-5)/8.
  f::Fe x = f::mul(f::sq(v3), f::mul(v, u));  // u v^7
  x = f::pow22523(x);
  x = f::mul(x, f::mul(v3, u));  // u v^3 (u v^7)^((p-5)/8)
  const f::Fe vxx = f::mul(v, f::sq(x));
  // Decompression succeeds when v x^2 equals u or -u. In the second case a decoder multiplies x by
  // sqrt(-1), which does not change whether a point exists, so either match counts.
  return f::is_zero(f::sub(vxx, u)) || f::is_zero(f::add(vxx, u));
}

std::optional<Pubkey> create_program_address(std::span<const Seed> seeds, const Pubkey& program) {
  // Each refusal returns nullopt, the same result as an on-curve hash, so callers cannot tell the
  // causes apart.
  if (seeds.size() > kMaxSeeds) return std::nullopt;
  crypto_hash_sha256_state st;
  crypto_hash_sha256_init(&st);
  for (const auto& s : seeds) {
    if (s.size() > kMaxSeedLen) return std::nullopt;
    crypto_hash_sha256_update(&st, s.data(), s.size());
  }
  crypto_hash_sha256_update(&st, program.bytes.data(), program.bytes.size());
  // The marker goes last, after the program key. Changing the order gives a different address.
  crypto_hash_sha256_update(&st, reinterpret_cast<const unsigned char*>(kPdaMarker.data()), kPdaMarker.size());
  Pubkey out;
  crypto_hash_sha256_final(&st, out.bytes.data());
  // An off-curve address has no private key, which is what lets a program own it.
  if (is_on_curve(out.bytes)) return std::nullopt;
  return out;
}

std::optional<std::pair<Pubkey, std::uint8_t>> find_program_address(std::span<const Seed> seeds,
                                                                     const Pubkey& program) {
  // Exactly 16 seeds are refused here because the bump would make a seventeenth.
  if (seeds.size() >= kMaxSeeds) return std::nullopt;  // the bump takes the last seed place
  std::vector<Seed> with_bump(seeds.begin(), seeds.end());
  // The bump's address is taken once. Each pass changes the byte through the span in with_bump, so
  // the next hash sees the new value.
  std::uint8_t bump = 255;
  with_bump.push_back(Seed(&bump, 1));
  while (true) {
    if (auto addr = create_program_address(with_bump, program)) return std::make_pair(*addr, bump);
    // Checked before the decrement so that the unsigned byte does not wrap from 0 to 255 and loop
    // forever.
    if (bump == 0) return std::nullopt;
    --bump;
  }
}

namespace {
// Some bump always works for these fixed seeds (the odds against are 2^-256).
Pubkey derive_or_abort(std::span<const Seed> seeds, const Pubkey& program) {
  auto found = find_program_address(seeds, program);
  if (!found) std::abort();
  return found->first;
}
}  // namespace

Pubkey associated_token_address(const Pubkey& wallet, const Pubkey& mint, const Pubkey& token_program) {
  // Seed order decides the address: wallet, token program, then mint.
  const Seed seeds[] = {wallet.bytes, token_program.bytes, mint.bytes};
  return derive_or_abort(seeds, associated_token_program_id());
}

Pubkey metadata_address(const Pubkey& mint) {
  static constexpr std::string_view kMetadata = "metadata";
  // The metadata program key is both a seed and the program, so it enters the hash twice.
  const Seed seeds[] = {Seed(reinterpret_cast<const std::uint8_t*>(kMetadata.data()), kMetadata.size()),
                        token_metadata_program_id().bytes, mint.bytes};
  return derive_or_abort(seeds, token_metadata_program_id());
}

}  // namespace vorn_wallet
