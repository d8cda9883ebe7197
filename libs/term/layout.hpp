// Splits a rectangle into rows or columns. The rules, in order:
//   1. Each constraint asks for a size: Length(n) n cells, Min(n) n cells,
//      Percentage(p) floor(total * p / 100) cells.
//   2. When the asks fit, the spare cells go to the Min constraints, shared
//      evenly, the first ones taking one more when it does not divide; with no
//      Min constraint the last segment takes them.
//   3. When they do not fit, segments are laid out in order and each takes what
//      it asks or what is left, whichever is smaller: the last ones shrink first,
//      down to nothing.
// There is no margin and no spacing; the segments tile the rectangle.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "term/geometry.hpp"

namespace vorn_term {

struct Constraint {
  enum class Kind : std::uint8_t { Length, Min, Percentage };
  Kind kind = Kind::Length;
  std::uint16_t value = 0;

  static constexpr Constraint length(std::uint16_t n) { return {Kind::Length, n}; }
  static constexpr Constraint min(std::uint16_t n) { return {Kind::Min, n}; }
  static constexpr Constraint percentage(std::uint16_t p) { return {Kind::Percentage, p}; }
  friend constexpr bool operator==(const Constraint&, const Constraint&) = default;
};

enum class Direction : std::uint8_t { Vertical, Horizontal };

// Sizes of the segments for `total` cells, by the rules above.
std::vector<std::uint16_t> solve_sizes(std::uint16_t total, std::span<const Constraint> constraints);

std::vector<Rect> split(Rect area, Direction direction, std::span<const Constraint> constraints);
inline std::vector<Rect> split_vertical(Rect area, std::initializer_list<Constraint> c) {
  return split(area, Direction::Vertical, std::span<const Constraint>(c.begin(), c.size()));
}
inline std::vector<Rect> split_horizontal(Rect area, std::initializer_list<Constraint> c) {
  return split(area, Direction::Horizontal, std::span<const Constraint>(c.begin(), c.size()));
}

}  // namespace vorn_term
