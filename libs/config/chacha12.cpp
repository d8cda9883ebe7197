/*
 * Implements the ChaCha block function with 12 rounds, and a PCG32 expansion of a 64-bit seed into
 * a ChaCha key. chacha12_block builds the 16-word state from the constants, key, counter and
 * nonce, permutes it and adds the input back; each call is independent.
 */
#include "config/chacha12.hpp"

#include <bit>

namespace vorn_config {
namespace {

// Add, xor and rotate by 16, 12, 8 and 7 bits, updating the four words in place.
void quarter_round(ChaChaBlock& x, int a, int b, int c, int d) {
  x[a] += x[b]; x[d] = std::rotl(x[d] ^ x[a], 16);
  x[c] += x[d]; x[b] = std::rotl(x[b] ^ x[c], 12);
  x[a] += x[b]; x[d] = std::rotl(x[d] ^ x[a], 8);
  x[c] += x[d]; x[b] = std::rotl(x[b] ^ x[c], 7);
}

}  // namespace

ChaChaBlock chacha12_block(const ChaChaKey& key, std::uint64_t counter, std::uint64_t nonce) {
  ChaChaBlock input{0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};
  for (int i = 0; i < 8; ++i) input[4 + i] = key[i];
  input[12] = static_cast<std::uint32_t>(counter);
  input[13] = static_cast<std::uint32_t>(counter >> 32);
  input[14] = static_cast<std::uint32_t>(nonce);
  input[15] = static_cast<std::uint32_t>(nonce >> 32);

  ChaChaBlock x = input;
  for (int round = 0; round < 6; ++round) {  // six double rounds
    // Each pass does a column round (0-4-8-12 …) and then a diagonal round (0-5-10-15 …).
    quarter_round(x, 0, 4, 8, 12);
    quarter_round(x, 1, 5, 9, 13);
    quarter_round(x, 2, 6, 10, 14);
    quarter_round(x, 3, 7, 11, 15);
    quarter_round(x, 0, 5, 10, 15);
    quarter_round(x, 1, 6, 11, 12);
    quarter_round(x, 2, 7, 8, 13);
    quarter_round(x, 3, 4, 9, 14);
  }
  // The output is the permuted state plus the input, word by word.
  for (int i = 0; i < 16; ++i) x[i] += input[i];
  return x;
}

ChaChaKey pcg32_expand_seed(std::uint64_t seed) {
  constexpr std::uint64_t kMultiplier = 0x5851f42d4c957f2dULL;
  constexpr std::uint64_t kIncrement = 0xa17654e46fbe17f3ULL;
  ChaChaKey key{};
  std::uint64_t s = seed;
  for (auto& word : key) {
    s = s * kMultiplier + kIncrement;
    // Output bits 27–58 of s ^ (s >> 18) are rotated right by the top five bits of s, a count from
    // 0 to 31.
    auto xorshifted = static_cast<std::uint32_t>((s ^ (s >> 18)) >> 27);
    auto rot = static_cast<int>(s >> 59);
    word = std::rotr(xorshifted, rot);
  }
  return key;
}

}  // namespace vorn_config
