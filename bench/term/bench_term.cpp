// Diff and encoding of one 200x60 frame: every cell changed (RGB colours), and
// nothing changed (which must write no bytes).
#include <benchmark/benchmark.h>

#include <string>

#include "term/buffer.hpp"
#include "term/renderer.hpp"

namespace {

using namespace vorn_term;

constexpr Rect kArea{0, 0, 200, 60};

Buffer frame(int seed) {
  Buffer b(kArea);
  static const char* const glyphs[] = {"a", "b", "中", "─", "é", "7"};
  for (std::uint16_t y = 0; y < kArea.height; ++y) {
    for (std::uint16_t x = 0; x < kArea.width; ++x) {
      // For x=1, y=0 and seed=1, v is (7+31)&0xFF = 38, so the foreground becomes rgb(38, 217,
      // 50).
      const int v = (x * 7 + y * 13 + seed * 31) & 0xFF;
      const Style s = fg_bg(Color::rgb(static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(seed * 50)),
                            Color::rgb(static_cast<std::uint8_t>(seed * 40), static_cast<std::uint8_t>(v / 2), static_cast<std::uint8_t>(v)));
      // The 200x60 frame shared by both benchmarks.
      b.set_stringn(x, y, glyphs[(x + y + seed) % 2 == 0 ? 0 : 1 + seed % 2 * 2], 1, s);
    }
  }
  return b;
}

void BM_EveryCellChangedRgb(benchmark::State& state) {
  const Buffer a = frame(1), b = frame(2);
  std::string out;
  // Reserved up front so that growing the string stays out of the timed loop.
  out.reserve(1 << 20);
  // Swaps which frame is passed first on each iteration, so both directions of the change are
  // timed.
  bool flip = false;
  std::size_t bytes = 0;
  for (auto _ : state) {
    out.clear();
    encode_diff(flip ? b : a, flip ? a : b, out);
    flip = !flip;
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  // Reports the size of the last iteration's output.
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EveryCellChangedRgb)->Unit(benchmark::kMicrosecond);

void BM_UnchangedFrame(benchmark::State& state) {
  // The same seed gives identical buffers.
  const Buffer a = frame(1), b = frame(1);
  std::string out;
  for (auto _ : state) {
    out.clear();
    encode_diff(a, b, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_UnchangedFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
