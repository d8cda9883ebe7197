// Golden renders: a buffer's text, one line per row, compared with a fixture
// under tests/tui/golden/. VORN_UPDATE_GOLDEN=1 rewrites the fixtures instead
// (then review the diff before committing).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "term/buffer.hpp"
#include "../support/checkout_paths.hpp"

namespace vorn_test {

inline std::string buffer_text(const vorn_term::Buffer& buf) {
  std::string out;
  for (std::uint16_t y = buf.area().y; y < buf.area().bottom(); ++y) {
    std::string row = buf.row_text(y);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    out += row;
    out += '\n';
  }
  return out;
}

// What a human reads in `area` of the buffer: the words of its rows, box
// borders dropped, rows joined by one blank, so a text wrapped over rows
// reads as it was written.
inline std::string words_in(const vorn_term::Buffer& buf, vorn_term::Rect area) {
  static const std::vector<std::string_view> kBorders = {"│", "─", "┌", "┐", "└", "┘", "├", "┤"};
  std::string out;
  const auto blank = [&out] {
    if (!out.empty() && out.back() != ' ') out += ' ';
  };
  for (std::uint16_t y = area.y; y < area.bottom(); ++y) {
    for (std::uint16_t x = area.x; x < area.right(); ++x) {
      const auto& cell = buf.at(x, y);
      if (cell.continuation()) continue;
      const std::string_view symbol = cell.symbol.view();
      if (symbol == " " || std::find(kBorders.begin(), kBorders.end(), symbol) != kBorders.end()) {
        blank();
      } else {
        out += symbol;
      }
    }
    blank();
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Fails the test when the buffer's text differs from the fixture `name`.
inline void expect_golden(const vorn_term::Buffer& buf, const std::string& name) {
  const std::filesystem::path file = std::filesystem::path(vorn_test::tui_golden_dir()) / (name + ".txt");
  const std::string actual = buffer_text(buf);
  if (const char* update = std::getenv("VORN_UPDATE_GOLDEN"); update != nullptr && std::string(update) == "1") {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << actual;
    return;
  }
  std::ifstream in(file, std::ios::binary);
  ASSERT_TRUE(in) << "missing golden " << file << "; run with VORN_UPDATE_GOLDEN=1 to create it. Actual:\n" << actual;
  std::stringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(actual, expected.str()) << "golden " << file;
}

}  // namespace vorn_test
