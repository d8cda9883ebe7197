// Rectangles of cells: x, y, width, height, origin at the top left.
#pragma once

#include <algorithm>
#include <cstdint>

namespace vorn_term {

struct Rect {
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;

  std::uint32_t area() const { return std::uint32_t{width} * height; }
  bool empty() const { return width == 0 || height == 0; }
  std::uint16_t left() const { return x; }
  std::uint16_t top() const { return y; }
  // One past the last column / row, saturating at 65535.
  std::uint16_t right() const { return static_cast<std::uint16_t>(std::min<std::uint32_t>(std::uint32_t{x} + width, 0xFFFF)); }
  std::uint16_t bottom() const { return static_cast<std::uint16_t>(std::min<std::uint32_t>(std::uint32_t{y} + height, 0xFFFF)); }

  // The part of this rectangle that lies inside `other`.
  Rect intersection(const Rect& other) const {
    const auto x1 = std::max(x, other.x), y1 = std::max(y, other.y);
    const auto x2 = std::min(right(), other.right()), y2 = std::min(bottom(), other.bottom());
    if (x2 <= x1 || y2 <= y1) return Rect{x1, y1, 0, 0};
    return Rect{x1, y1, static_cast<std::uint16_t>(x2 - x1), static_cast<std::uint16_t>(y2 - y1)};
  }
  // Shrunk by `n` cells on every side (empty when too small).
  Rect shrink(std::uint16_t n) const {
    const auto w = width > 2 * n ? width - 2 * n : 0, h = height > 2 * n ? height - 2 * n : 0;
    return Rect{static_cast<std::uint16_t>(x + std::min<int>(n, width)), static_cast<std::uint16_t>(y + std::min<int>(n, height)),
                static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h)};
  }
  bool contains(std::uint16_t cx, std::uint16_t cy) const { return cx >= x && cx < right() && cy >= y && cy < bottom(); }

  friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace vorn_term
