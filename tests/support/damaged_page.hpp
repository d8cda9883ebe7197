// A database page overwritten with random bytes, as a failing disk or a stray
// write leaves it, for the tests of damaged files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace vorn_test {

// Page `page` (from 1, pages of 4096 bytes) of `file`.
inline void damage_page(const std::filesystem::path& file, long page) {
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  ASSERT_TRUE(f) << file;
  f.seekp(static_cast<std::streamoff>(page - 1) * 4096);
  std::uint64_t x = 2463534242ull;
  for (int i = 0; i < 4096; ++i) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    f.put(static_cast<char>(x));
  }
}

}  // namespace vorn_test
