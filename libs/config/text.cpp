/*
 * UTF-8 helpers built on utf8proc: each scanning function walks the text with decode, one code
 * point at a time, advancing by the byte length it returns. code_points and is_valid_utf8 reject
 * any bad sequence, to_lower copies bad bytes through unchanged, and trim_white_space stops
 * trimming where it meets one.
 */
#include "config/text.hpp"

#include <utf8proc.h>

namespace vorn_config {
namespace {

// Decodes one code point at `i`; returns its length, or -1 when invalid.
utf8proc_ssize_t decode(std::string_view s, std::size_t i, utf8proc_int32_t& cp) {
  return utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                          static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
}

}  // namespace

bool is_valid_utf8(std::string_view s) { return code_points(s).has_value(); }

std::optional<std::vector<char32_t>> code_points(std::string_view s) {
  std::vector<char32_t> out;
  // Each code point takes at least one byte, so the byte count is an upper bound on the number of
  // code points.
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    utf8proc_int32_t cp = 0;
    auto n = decode(s, i, cp);
    // A non-positive length marks a bad sequence; a negative code point is rejected as well, so
    // one bad byte makes the whole text nullopt.
    if (n <= 0 || cp < 0) return std::nullopt;
    out.push_back(static_cast<char32_t>(cp));
    i += static_cast<std::size_t>(n);
  }
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  utf8proc_uint8_t buf[4];
  auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), buf);
  out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

std::string to_utf8(char32_t c) {
  std::string s;
  append_utf8(s, c);
  return s;
}

std::string to_lower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    utf8proc_int32_t cp = 0;
    auto n = decode(s, i, cp);
    if (n <= 0) {  // not UTF-8: keep the byte as it is
      out.push_back(s[i]);
      ++i;
      continue;
    }
    i += static_cast<std::size_t>(n);
    if (cp == 0x0130) {  // the one unconditional multi-character lower-case mapping
      out += "i\xCC\x87";
      continue;
    }
    append_utf8(out, static_cast<char32_t>(utf8proc_tolower(cp)));
  }
  return out;
}

bool is_white_space(char32_t c) {
  // Tab through carriage return and U+0085 are White_Space but have category Cc, so the category
  // test below would miss them.
  if ((c >= 0x09 && c <= 0x0D) || c == 0x85) return true;
  // Values above U+10FFFF are not code points, so they never reach utf8proc_category.
  if (c > 0x10FFFF) return false;
  auto cat = utf8proc_category(static_cast<utf8proc_int32_t>(c));
  return cat == UTF8PROC_CATEGORY_ZS || cat == UTF8PROC_CATEGORY_ZL || cat == UTF8PROC_CATEGORY_ZP;
}

std::string_view trim_white_space(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    utf8proc_int32_t cp = 0;
    auto n = decode(s, begin, cp);
    if (n <= 0 || !is_white_space(static_cast<char32_t>(cp))) break;
    begin += static_cast<std::size_t>(n);
  }
  std::size_t end = s.size();
  while (end > begin) {
    // Step back to the start of the last code point.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    utf8proc_int32_t cp = 0;
    auto n = decode(s, start, cp);
    if (n <= 0 || start + static_cast<std::size_t>(n) != end || !is_white_space(static_cast<char32_t>(cp))) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

}  // namespace vorn_config
