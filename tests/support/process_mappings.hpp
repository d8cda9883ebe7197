// This process's memory mappings as /proc/self/smaps lists them: range,
// resident size and flags. Tests use it to see where memory lies and what the
// kernel does with it (locked, left out of core dumps, given back).
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace vorn_test {

struct Mapping {
  std::uintptr_t begin = 0, end = 0;
  long rss_kib = 0;
  std::string flags;  // the VmFlags line
  bool holds(const void* p) const {
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    return at >= begin && at < end;
  }
};

inline std::vector<Mapping> process_mappings() {
  std::vector<Mapping> out;
  std::ifstream smaps("/proc/self/smaps");
  for (std::string line; std::getline(smaps, line);) {
    const auto dash = line.find('-');
    const auto space = line.find(' ');
    if (dash != std::string::npos && space != std::string::npos && dash < space &&
        line.find_first_not_of("0123456789abcdef") == dash) {
      out.push_back({std::stoull(line.substr(0, dash), nullptr, 16),
                     std::stoull(line.substr(dash + 1, space - dash - 1), nullptr, 16), 0, {}});
    } else if (!out.empty() && line.rfind("Rss:", 0) == 0) {
      out.back().rss_kib = std::stol(line.substr(4));
    } else if (!out.empty() && line.rfind("VmFlags:", 0) == 0) {
      out.back().flags = line;
    }
  }
  return out;
}

}  // namespace vorn_test
