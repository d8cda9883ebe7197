/*
 * Drives the Dashboard's glyph rain. One 64-bit splitmix64 state feeds the float draws, the glyph
 * picks and the placement of drops, and step moves the drops one pass. The first step over a
 * non-empty area fills the drop list. Each later step moves every drop by its speed along its
 * direction and sometimes swaps one of its glyphs. A drop that has gone 10 cells past its far edge
 * is replaced by a fresh one. Every call takes the same state by reference, so the sequence of
 * draws depends on the order of calls.
 */
#include "tui/dashboard/animation.hpp"

#include <algorithm>
#include <array>

namespace vorn::tui {
namespace {

// Built at compile time: the 20 code points of the range and then the 29 characters of the string
// fill exactly 49 slots.
constexpr std::array<char32_t, 49> kAlphabet = [] {
  std::array<char32_t, 49> a{};
  std::size_t i = 0;
  for (char32_t c = 0xFF71; c <= 0xFF84; ++c) a[i++] = c;
  for (char32_t c : std::u32string_view(U"0123456789@#$%&*+=?!VORNABCDF")) a[i++] = c;
  return a;
}();

// A float uniform in [0, 1) from 24 random bits.
float unit(std::uint64_t& state) { return static_cast<float>(next_random(state) >> 8) * (1.0f / 16777216.0f); }

// Uniform in [a, b); a when the range is empty.
float uniform(float a, float b, std::uint64_t& state) {
  // The negated test also returns a when either bound is NaN.
  if (!(b > a)) return a;
  const float v = a + (b - a) * unit(state);
  // Float rounding can push a + (b - a) * u up to b when u is just below 1. Such a value falls
  // back to a, so the range stays half-open.
  return v < b ? v : a;
}

}  // namespace

std::span<const char32_t> matrix_alphabet() { return kAlphabet; }

std::uint32_t next_random(std::uint64_t& state) {
  // splitmix64
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  // Keeps the high 32 bits of the mixed 64-bit value.
  return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 32);
}

char32_t random_matrix_char(std::uint64_t& state) {
  // Multiply-shift maps a 32-bit draw onto 0..48 without division: 0x80000000 * 49 >> 32 gives
  // index 24.
  return kAlphabet[static_cast<std::uint64_t>(next_random(state)) * kAlphabet.size() >> 32];
}

MatrixDrop new_random_drop(vorn_term::Rect area, std::uint64_t& state) {
  MatrixDrop d;
  const float x0 = area.x;
  const float y0 = area.y;
  const float w = area.width;
  const float h = area.height;
  // The top two bits of one draw pick a side from 0 to 3, each with equal odds.
  d.direction = static_cast<std::uint8_t>(next_random(state) >> 30);
  switch (d.direction) {
    case 0: {
      // Down-moving drops start above the area, at most one height up and never below 0. The max
      // keeps the range at least one cell wide when the area touches the top: y0 = 0 gives y in
      // [0, 1).
      const float m = std::max(y0 - h, 0.0f);
      d.x = uniform(x0, x0 + w, state);
      d.y = uniform(m, std::max(y0, m + 1), state);
      break;
    }
    case 1:
      d.x = uniform(x0, x0 + w, state);
      // Up-moving drops start below the area, up to half its height past the bottom edge.
      d.y = uniform(y0 + h, y0 + 1.5f * h, state);
      break;
    case 2: {
      const float m = std::max(x0 - w, 0.0f);
      d.x = uniform(m, std::max(x0, m + 1), state);
      d.y = uniform(y0, y0 + h, state);
      break;
    }
    default:
      d.x = uniform(x0 + w, x0 + 1.5f * w, state);
      d.y = uniform(y0, y0 + h, state);
      break;
  }
  // 23 random bits scaled to [0, 1) put the speed in [0.2, 0.6).
  d.speed = 0.2f + 0.4f * static_cast<float>(next_random(state) >> 9) * (1.0f / 8388608.0f);
  // A draw times 5 over 2^32 gives 0 to 4, so the length is 3 to 7.
  d.length = static_cast<std::uint8_t>(3 + static_cast<std::uint64_t>(next_random(state)) * 5 / (1ull << 32));
  // All 8 slots are filled whatever the length is.
  for (auto& g : d.glyphs) g = random_matrix_char(state);
  return d;
}

void DashboardTab::step(vorn_term::Rect area) {
  // An empty area has nowhere to bear drops: the old ones wait for a usable size.
  if (area.width == 0 || area.height == 0) return;
  auto& rng = random;
  // Drops are made only when the list is empty, so a later resize keeps the count. Drops reach the
  // new area only as they are replaced.
  if (drops.empty()) {
    const std::uint16_t s = static_cast<std::uint16_t>(area.width + area.height);
    // Example: 80 by 24 sums to 104, which gives 26 drops. Any sum up to 83 gives 20 and a sum of
    // 84 gives 21, so the count never falls below 20.
    const std::size_t n = s > 83 ? s / 4 : 20;
    drops.reserve(n);
    for (std::size_t i = 0; i < n; ++i) drops.push_back(new_random_drop(area, rng));
  }
  const float bottom = static_cast<std::uint16_t>(area.y + area.height);
  const float right = static_cast<std::uint16_t>(area.x + area.width);
  for (auto& d : drops) {
    switch (d.direction) {
      case 0: d.y += d.speed; break;
      case 1: d.y -= d.speed; break;
      case 2: d.x += d.speed; break;
      default: d.x -= d.speed; break;
    }
    const std::uint32_t r = next_random(rng);
    // A low byte from 0 to 19 (20 of 256 values) swaps one glyph. The other 24 bits, times 8 and
    // shifted right by 24, pick its slot from 0 to 7.
    if ((r & 0xFF) <= 19) d.glyphs[(static_cast<std::uint64_t>(r >> 8) * d.glyphs.size()) >> 24] = random_matrix_char(rng);
    bool gone = false;
    switch (d.direction) {
      // A drop counts as gone once it is 10 cells past the edge it moves toward.
      case 0: gone = d.y > bottom + 10; break;
      case 1: gone = d.y < static_cast<float>(area.y) - 10; break;
      case 2: gone = d.x > right + 10; break;
      default: gone = d.x < static_cast<float>(area.x) - 10; break;
    }
    // The drop is replaced in place, so the list size never changes.
    if (gone) d = new_random_drop(area, rng);
  }
}

}  // namespace vorn::tui
