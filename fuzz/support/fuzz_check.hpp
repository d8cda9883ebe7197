// What every fuzz target needs: a failed property aborts with its reason (a
// crash the fuzzer keeps), and an input can be cut into several fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorn_fuzz {

// Aborts with `what` (and the offending text, if any) when `ok` is false.
inline void check(bool ok, const char* what, std::string_view detail = {}) {
  if (ok) return;
  std::fprintf(stderr, "fuzz property failed: %s: ", what);
  std::fwrite(detail.data(), 1, detail.size(), stderr);
  std::fputc('\n', stderr);
  std::abort();
}

inline bool starts_with_any(std::string_view text, std::span<const std::string_view> prefixes) {
  for (auto p : prefixes) {
    if (text.starts_with(p)) return true;
  }
  return false;
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The input cut at every `separator` byte; exactly `count` fields, the missing
// ones empty and the surplus joined into the last.
inline std::vector<std::string_view> split_fields(std::string_view text, std::size_t count, char separator = '\n') {
  std::vector<std::string_view> out;
  while (out.size() + 1 < count) {
    const auto at = text.find(separator);
    if (at == std::string_view::npos) break;
    out.push_back(text.substr(0, at));
    text.remove_prefix(at + 1);
  }
  out.push_back(text);
  while (out.size() < count) out.push_back({});
  return out;
}

// The input cut at every `separator` byte, all pieces.
inline std::vector<std::string_view> split_all(std::string_view text, char separator) {
  std::vector<std::string_view> out;
  for (;;) {
    const auto at = text.find(separator);
    if (at == std::string_view::npos) break;
    out.push_back(text.substr(0, at));
    text.remove_prefix(at + 1);
  }
  out.push_back(text);
  return out;
}

}  // namespace vorn_fuzz
