// Argon2id's working memory: one mapping serves derivation after derivation
// (mapping and unmapping afresh held the process's memory map exclusively, and
// every other thread's page faults waited), and holds no pages between them.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "wallet/sealing.hpp"

namespace {

struct Region {
  std::uintptr_t begin = 0, end = 0;
  long rss_kib = 0;
};

// Anonymous private mappings of exactly `bytes`, with their resident size.
std::vector<Region> mappings_of_size(std::size_t bytes) {
  std::vector<Region> out;
  std::ifstream smaps("/proc/self/smaps");
  bool current = false;
  for (std::string line; std::getline(smaps, line);) {
    const auto dash = line.find('-');
    const auto space = line.find(' ');
    if (dash != std::string::npos && space != std::string::npos && dash < space &&
        line.find_first_not_of("0123456789abcdef") == dash) {
      const auto begin = std::stoull(line.substr(0, dash), nullptr, 16);
      const auto end = std::stoull(line.substr(dash + 1, space - dash - 1), nullptr, 16);
      current = end - begin == bytes;
      if (current) out.push_back({begin, end, 0});
    } else if (current && line.rfind("Rss:", 0) == 0) {
      out.back().rss_kib = std::stol(line.substr(4));
    }
  }
  return out;
}

TEST(Argon2Memory, OneMappingServesEveryDerivationAndHoldsNoPagesBetween) {
  const std::size_t bytes = std::size_t{vorn_wallet::kArgon2MemoryKiB} * 1024;
  const std::vector<std::uint8_t> password = {'p', 'w'}, salt(16, 3);
  ASSERT_TRUE(vorn_wallet::derive_key(password, salt));
  const auto after_first = mappings_of_size(bytes);
  ASSERT_EQ(after_first.size(), 1u);
  EXPECT_EQ(after_first[0].rss_kib, 0);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(vorn_wallet::derive_key(password, salt));
  const auto after_more = mappings_of_size(bytes);
  ASSERT_EQ(after_more.size(), 1u);
  EXPECT_EQ(after_more[0].begin, after_first[0].begin);
  EXPECT_EQ(after_more[0].rss_kib, 0);
}

}  // namespace
