// Searches the process's own readable memory for a text: every readable
// mapping is read back through /proc/self/mem. Tests use it to show that a
// secret left no copy behind once its holder let go of it.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace vorn_test {

struct Range {
  std::uintptr_t begin;
  std::uintptr_t end;
};

// Where `needle` occurs in readable memory, leaving out the ranges given (the
// needles themselves and the scan's own buffer).
inline std::vector<std::uintptr_t> find_in_memory(std::string_view needle, const std::vector<Range>& skip) {
  std::vector<std::uintptr_t> found;
  std::ifstream maps("/proc/self/maps");
  std::vector<Range> readable;
  for (std::string line; std::getline(maps, line);) {
    std::istringstream in(line);
    std::string span, perms;
    in >> span >> perms;
    if (perms.empty() || perms[0] != 'r') continue;
    // The kernel's own pages cannot be read through /proc/self/mem.
    if (line.find("[vvar]") != std::string::npos || line.find("[vsyscall]") != std::string::npos) continue;
    const auto dash = span.find('-');
    readable.push_back({std::stoull(span.substr(0, dash), nullptr, 16), std::stoull(span.substr(dash + 1), nullptr, 16)});
  }
  const int mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
  EXPECT_GE(mem, 0);
  constexpr std::size_t kChunk = 1 << 20;
  // A mapping of its own, left out of the scan: it holds copies of what it reads.
  auto* buffer = static_cast<char*>(::mmap(nullptr, kChunk + 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  std::vector<Range> excluded = skip;
  excluded.push_back({reinterpret_cast<std::uintptr_t>(buffer), reinterpret_cast<std::uintptr_t>(buffer) + kChunk + 4096});
  for (const auto& r : readable) {
    // Overlapping chunks, so a match across a chunk boundary is still found.
    for (std::uintptr_t at = r.begin; at < r.end; at += kChunk) {
      const std::size_t want = std::min<std::size_t>(kChunk + needle.size(), r.end - at);
      const auto got = ::pread(mem, buffer, want, static_cast<off_t>(at));
      if (got <= 0) continue;
      const std::string_view text(buffer, static_cast<std::size_t>(got));
      for (auto pos = text.find(needle); pos != std::string_view::npos; pos = text.find(needle, pos + 1)) {
        const auto where = at + pos;
        bool skipped = false;
        for (const auto& e : excluded) skipped |= where >= e.begin && where < e.end;
        if (!skipped && (found.empty() || found.back() != where)) found.push_back(where);
      }
    }
  }
  ::munmap(buffer, kChunk + 4096);
  ::close(mem);
  return found;
}

// Writes `text` to a new file (0600) through a plain descriptor, for another
// process to read, then wipes it: no stream buffer keeps a copy of a secret in
// the process that scans itself.
inline void write_without_copy(const std::filesystem::path& path, std::string text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fd);
  ::explicit_bzero(text.data(), text.capacity());
}

// A secret to look for, built at run time so that the executable's own bytes
// never hold it, in a string that never grows (growth would leave copies).
inline std::string run_time_needle() {
  std::string needle;
  needle.reserve(64);
  for (int i = 0; i < 6; ++i) needle += "Qv" + std::to_string(i * 7877);
  return needle;
}

// Writes `needle` to a new file (0600) after `lead` bytes `lead_byte` and
// before `tail` bytes `tail_byte`, keeping no copy of it.
inline void write_needle_file(const std::filesystem::path& path, std::size_t lead, char lead_byte,
                              const std::string& needle, std::size_t tail, char tail_byte) {
  std::string content;
  content.reserve(lead + needle.size() + tail);
  content.append(lead, lead_byte);
  content += needle;
  content.append(tail, tail_byte);
  write_without_copy(path, std::move(content));
}

inline Range range_of(const std::string& s) {
  const auto p = reinterpret_cast<std::uintptr_t>(s.data());
  return {p, p + s.size()};
}

}  // namespace vorn_test
