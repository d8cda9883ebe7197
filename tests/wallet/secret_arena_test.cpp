// The secret arena: many small secrets share locked, non-dumped memory instead
// of each taking pages of its own (whose flags every allocation had to set).
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/process_mappings.hpp"
#include "wallet/secret_buffer.hpp"

namespace {

using vorn_wallet::SecretBytes;
using vorn_wallet::SecretString;

std::size_t mapping_count() { return vorn_test::process_mappings().size(); }

// The VmFlags of the mapping that holds `p`.
std::string flags_of(const void* p) {
  for (const auto& m : vorn_test::process_mappings()) {
    if (m.holds(p)) return m.flags;
  }
  ADD_FAILURE() << "no mapping holds the secret";
  return {};
}

TEST(SecretArena, SmallSecretsSharePagesAndAddNoMappingEach) {
  const std::size_t before = mapping_count();
  std::vector<SecretBytes> keys;
  std::vector<SecretString> words;
  for (int i = 0; i < 1000; ++i) {
    keys.emplace_back(32, static_cast<std::uint8_t>(i));
    words.emplace_back(std::string(40, 'w'));  // too long to live inside the object
  }
  std::set<std::uintptr_t> pages;
  for (const auto& k : keys) pages.insert(reinterpret_cast<std::uintptr_t>(k.data()) / 4096);
  for (const auto& w : words) pages.insert(reinterpret_cast<std::uintptr_t>(w.data()) / 4096);
  // 2,000 blocks of 32 and 64 bytes fill about 24 pages; a page each would be 2,000.
  EXPECT_LE(pages.size(), 40u);
  EXPECT_LE(mapping_count(), before + 4);
}

TEST(SecretArena, SecretsAreLockedAndLeftOutOfCoreDumps) {
  for (const std::size_t size : {std::size_t{32}, std::size_t{5000}, std::size_t{100'000}}) {
    SCOPED_TRACE(size);
    SecretBytes secret(size, 7);
    const std::string flags = flags_of(secret.data());
    EXPECT_NE(flags.find(" dd"), std::string::npos) << flags;
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_MEMLOCK, &limit), 0);
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= (std::size_t{1} << 20)) {
      EXPECT_NE(flags.find(" lo"), std::string::npos) << flags;
    }
  }
}

TEST(SecretArena, ReleasedBlocksComeBackZeroed) {
  vorn_wallet::WipingAllocator<std::uint8_t> allocator;
  std::uint8_t* first = allocator.allocate(48);
  std::fill_n(first, 48, std::uint8_t{0xAB});
  allocator.deallocate(first, 48);
  std::uint8_t* again = allocator.allocate(48);
  EXPECT_TRUE(std::all_of(again, again + 48, [](std::uint8_t b) { return b == 0; }));
  allocator.deallocate(again, 48);
}

}  // namespace
