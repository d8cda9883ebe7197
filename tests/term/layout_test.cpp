#include "term/layout.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using vorn_term::Constraint;
using vorn_term::Rect;
using vorn_term::solve_sizes;

Constraint L(std::uint16_t n) { return Constraint::length(n); }
Constraint M(std::uint16_t n) { return Constraint::min(n); }
Constraint P(std::uint16_t n) { return Constraint::percentage(n); }

struct LayoutCase {
  std::uint16_t total;
  std::vector<Constraint> constraints;
  std::vector<std::uint16_t> sizes;
};

TEST(Layout, SizesTable) {
  const std::vector<LayoutCase> cases = {
      // spare space goes to the Min constraint
      {24, {M(0), L(3)}, {21, 3}},
      {80, {L(25), M(0)}, {25, 55}},
      {10, {L(5), L(1), M(0)}, {5, 1, 4}},
      {11, {L(5), L(1), M(0)}, {5, 1, 5}},
      // two Min constraints share it, the first taking the odd cell
      {11, {M(2), M(2)}, {6, 5}},
      {10, {M(0), L(4), M(0)}, {3, 4, 3}},
      // percentages are floored, the remainder goes to Min, else to the last one
      {40, {P(10), P(80), P(10)}, {4, 32, 4}},
      {41, {P(10), P(80), P(10)}, {4, 32, 5}},
      {33, {P(50), M(0)}, {16, 17}},
      {100, {L(5), L(8), P(25), L(14), M(20)}, {5, 8, 25, 14, 48}},
      // only fixed lengths: the last one takes the spare cells
      {10, {L(3), L(3)}, {3, 7}},
      // too little room: later segments shrink first, down to nothing
      {7, {L(3), L(3), L(3)}, {3, 3, 1}},
      {2, {L(3), L(3)}, {2, 0}},
      {5, {L(4), M(3)}, {4, 1}},
      {0, {L(1), M(0)}, {0, 0}},
      {9, {L(4), L(1), M(0)}, {4, 1, 4}},
      // a 34-row popup in a 30-row terminal: top 0, the popup the whole height
      {30, {L(0), L(34), M(0)}, {0, 30, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(solve_sizes(c.total, c.constraints), c.sizes) << "total " << c.total;
}

TEST(Layout, SplitTilesTheArea) {
  const Rect area{2, 3, 40, 12};
  auto rows = vorn_term::split_vertical(area, {L(2), M(0), L(3)});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (Rect{2, 3, 40, 2}));
  EXPECT_EQ(rows[1], (Rect{2, 5, 40, 7}));
  EXPECT_EQ(rows[2], (Rect{2, 12, 40, 3}));
  auto cols = vorn_term::split_horizontal(area, {L(10), M(0)});
  EXPECT_EQ(cols[0], (Rect{2, 3, 10, 12}));
  EXPECT_EQ(cols[1], (Rect{12, 3, 30, 12}));
}

}  // namespace
