// The Dashboard's state: the drops of its rain and the generator that places them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vorn::tui {

// One trail of the Dashboard's rain.
struct MatrixDrop {
  std::array<char32_t, 8> glyphs{};  // head first
  float x = 0;
  float y = 0;
  float speed = 0;             // cells per pass, 0.2 up to 0.6
  std::uint8_t direction = 0;  // 0 down, 1 up, 2 right, 3 left
  std::uint8_t length = 3;     // glyphs shown, 3 to 7
};

struct DashboardState {
  std::vector<MatrixDrop> drops;  // made on the first animation step, never resized
  std::uint64_t random = 0x9E3779B97F4A7C15ull;
};

}  // namespace vorn::tui
