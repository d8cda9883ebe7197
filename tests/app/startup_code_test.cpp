// The code that runs before `main`: the static initialisers of every file lie
// together, so starting `vorn` touches a few pages of code for them. Spread
// over the whole text, each made the kernel map the 64 KiB around it (fault-
// around), 4 MiB in all, which every `vorn link` an agent spawns paid in memory.
#include <elf.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_paths.hpp"

namespace {

// The addresses .init_array names (in place: relative relocations are packed,
// so each entry holds its own address).
std::vector<std::uint64_t> static_initialisers(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_GT(file.size(), sizeof(Elf64_Ehdr));
  if (file.size() <= sizeof(Elf64_Ehdr)) return {};
  Elf64_Ehdr header;
  std::memcpy(&header, file.data(), sizeof header);
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  std::memcpy(sections.data(), file.data() + header.e_shoff, sections.size() * sizeof(Elf64_Shdr));
  std::vector<std::uint64_t> out;
  for (const auto& s : sections) {
    if (s.sh_type != SHT_INIT_ARRAY) continue;
    for (std::uint64_t at = 0; at + 8 <= s.sh_size; at += 8) {
      std::uint64_t entry = 0;
      std::memcpy(&entry, file.data() + s.sh_offset + at, 8);
      out.push_back(entry);
    }
  }
  return out;
}

TEST(StartupCode, StaticInitialisersLieTogether) {
  const auto initialisers = static_initialisers(VORN_EXE);
  ASSERT_GT(initialisers.size(), 10u);
  std::set<std::uint64_t> windows;
  for (const auto address : initialisers) {
    EXPECT_NE(address, 0u) << "an entry is filled in by a relocation";
    windows.insert(address / (64 * 1024));
  }
  EXPECT_LE(windows.size(), 3u) << initialisers.size() << " static initialisers in " << windows.size()
                                << " windows of 64 KiB";
}

}  // namespace
