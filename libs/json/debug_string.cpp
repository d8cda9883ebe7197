#include "json/debug_string.hpp"

#include <cstdint>

#include <fmt/format.h>
#include <utf8proc.h>

#include "json/utf8.hpp"

namespace vorn_json {

bool shown_escaped(char32_t cp) {
  if (cp == ' ') return false;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(cp))) {
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO:
    case UTF8PROC_CATEGORY_CN:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_ME:
      return true;
    default:
      return false;
  }
}

namespace {

std::string quoted_valid(std::string_view s) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t start = i;
    char32_t cp = next_code_point(s, i);
    switch (cp) {
      case '\t': out += "\\t"; continue;
      case '\r': out += "\\r"; continue;
      case '\n': out += "\\n"; continue;
      case '\\': out += "\\\\"; continue;
      case '"': out += "\\\""; continue;
      case 0: out += "\\0"; continue;
      default: break;
    }
    if (cp >= 0x20 && cp < 0x7F) {
      out.push_back(static_cast<char>(cp));
    } else if (shown_escaped(cp)) {
      out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(cp));
    } else {
      // Copies the code point's original UTF-8 bytes, from start up to the index after it.
      out.append(s.substr(start, i - start));
    }
  }
  out += "\"";
  return out;
}

}  // namespace

std::string debug_string(std::string_view s) {
  if (is_valid_utf8(s)) return quoted_valid(s);
  std::string repaired;
  repaired.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    // Take the longest valid sequence starting here, else one replacement character.
    std::size_t len = 1;
    // The lead byte only suggests a length, and is_valid_utf8 on that slice decides. A stray
    // continuation byte such as 0x80 gives a one-byte slice that fails, so it becomes one U+FFFD
    // and the scan moves on by a single byte.
    const auto lead = static_cast<unsigned char>(s[i]);
    if (lead >= 0xF0) len = 4;
    else if (lead >= 0xE0) len = 3;
    else if (lead >= 0xC0) len = 2;
    if (i + len <= s.size() && is_valid_utf8(s.substr(i, len))) {
      repaired.append(s.substr(i, len));
      i += len;
    } else {
      repaired += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return quoted_valid(repaired);
}

}  // namespace vorn_json
