/*
 * Resolves the agent socket path from environment variables in a fixed order of precedence. A
 * variable that is unset, or whose bytes are not valid UTF-8, is treated as absent. Validity comes
 * from a small decoder that rejects malformed, truncated, overlong, surrogate and out-of-range
 * sequences.
 */
#include "proto/socket_path.hpp"

#include <cstdlib>
#include <optional>
#include <string_view>

namespace zere_zover {

namespace {

bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t len = 0;
    char32_t cp = 0;
    if (b < 0x80) {
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      len = 2;
      cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3;
      cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4;
      cp = b & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is rejected before any continuation byte is read.
    if (i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not Unicode text.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += len;
  }
  return true;
}

std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  // An invalid value is treated as if unset, so resolution falls through to the next source.
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

}  // namespace

std::string agent_socket_path() {
  if (auto path = env_text("VORN_SOCKET_PATH")) return *path;
  // An empty VORN_SOCKET_DIR still counts and yields "/link.sock".
  if (auto dir = env_text("VORN_SOCKET_DIR")) return *dir + "/link.sock";
  if (auto runtime = env_text("XDG_RUNTIME_DIR")) return *runtime + "/vorn/link.sock";
  return "/tmp/vorn/link.sock";
}

}  // namespace zere_zover
