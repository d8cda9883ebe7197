// Argon2id's working memory: one mapping serves derivation after derivation
// (mapping and unmapping afresh held the process's memory map exclusively, and
// every other thread's page faults waited), and holds no pages between them.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "../support/process_mappings.hpp"
#include "wallet/sealing.hpp"

namespace {

// Mappings of exactly `bytes`.
std::vector<vorn_test::Mapping> mappings_of_size(std::size_t bytes) {
  std::vector<vorn_test::Mapping> out;
  for (const auto& m : vorn_test::process_mappings()) {
    if (m.end - m.begin == bytes) out.push_back(m);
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
