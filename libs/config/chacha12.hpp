// ChaCha with 12 rounds, the original layout: a 64-bit block counter (words 12
// and 13, low word first) and a 64-bit nonce (words 14 and 15).
#pragma once

#include <array>
#include <cstdint>

namespace vorn_config {

using ChaChaKey = std::array<std::uint32_t, 8>;
using ChaChaBlock = std::array<std::uint32_t, 16>;

ChaChaBlock chacha12_block(const ChaChaKey& key, std::uint64_t counter, std::uint64_t nonce);

// The key that PCG32 (XSH RR output) expands from a 64-bit seed: eight outputs,
// each taken after advancing the state.
ChaChaKey pcg32_expand_seed(std::uint64_t seed);

}  // namespace vorn_config
