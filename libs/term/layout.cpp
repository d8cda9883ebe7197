/*
 * Computes segment sizes from a list of constraints and tiles a rectangle with them. solve_sizes
 * first turns every constraint into a requested size, then either hands the spare cells out or
 * clips the requests in order; split places the resulting sizes one after another along a single
 * axis.
 */
#include "term/layout.hpp"

namespace vorn_term {

std::vector<std::uint16_t> solve_sizes(std::uint16_t total, std::span<const Constraint> constraints) {
  std::vector<std::uint32_t> ask;
  ask.reserve(constraints.size());
  std::uint64_t sum = 0;
  std::size_t mins = 0;
  for (const auto& c : constraints) {
    std::uint32_t n = 0;
    switch (c.kind) {
      case Constraint::Kind::Length:
        n = c.value;
        break;
      case Constraint::Kind::Min:
        n = c.value;
        ++mins;
        break;
      case Constraint::Kind::Percentage:
        // The product is taken in 64 bits so it cannot overflow; e.g. total 80 and 33% gives 2640
        // / 100 = 26 cells. A value above 100 asks for more than the total and lands in the
        // clipping path.
        n = static_cast<std::uint32_t>(std::uint64_t{total} * c.value / 100);
        break;
    }
    ask.push_back(n);
    sum += n;
  }
  std::vector<std::uint16_t> out(constraints.size(), 0);
  // Returning here also keeps the ask.back() below from touching an empty vector.
  if (constraints.empty()) return out;
  if (sum <= total) {
    std::uint32_t spare = static_cast<std::uint32_t>(total - sum);
    if (mins > 0) {
      // Example: 5 spare cells over 2 Min constraints gives share 2 and extra 1, so the first Min
      // gets 3 more cells and the second gets 2.
      const std::uint32_t share = spare / static_cast<std::uint32_t>(mins);
      std::uint32_t extra = spare % static_cast<std::uint32_t>(mins);
      for (std::size_t i = 0; i < constraints.size(); ++i) {
        if (constraints[i].kind != Constraint::Kind::Min) continue;
        ask[i] += share + (extra > 0 ? 1 : 0);
        if (extra > 0) --extra;
      }
    } else {
      // The last segment also absorbs cells lost to Percentage rounding.
      ask.back() += spare;
    }
    // Each size is at most total here, so it fits in 16 bits.
    for (std::size_t i = 0; i < ask.size(); ++i) out[i] = static_cast<std::uint16_t>(ask[i]);
    return out;
  }
  // The asks are greedy in order; e.g. total 10 with asks 6 and 6 gives 6 and 4, and asks 12 and 3
  // give 10 and 0.
  std::uint32_t left = total;
  for (std::size_t i = 0; i < ask.size(); ++i) {
    const std::uint32_t n = std::min(ask[i], left);
    out[i] = static_cast<std::uint16_t>(n);
    left -= n;
  }
  return out;
}

std::vector<Rect> split(Rect area, Direction direction, std::span<const Constraint> constraints) {
  const bool vertical = direction == Direction::Vertical;
  const auto sizes = solve_sizes(vertical ? area.height : area.width, constraints);
  std::vector<Rect> out;
  out.reserve(sizes.size());
  std::uint16_t pos = vertical ? area.y : area.x;
  for (const auto n : sizes) {
    out.push_back(vertical ? Rect{area.x, pos, area.width, n} : Rect{pos, area.y, n, area.height});
    pos = static_cast<std::uint16_t>(pos + n);
  }
  return out;
}

}  // namespace vorn_term
