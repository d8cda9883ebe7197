/*
 * Implements the UTF-8 text helpers on top of utf8proc. decode_at is the shared step: it reads one
 * code point and reports its byte length, and an undecodable byte counts as a single byte marked
 * 0xFFFFFFFF. Trimming walks forward from the front and backward from the end with this step.
 * Upper-casing re-encodes each decoded code point and copies undecodable bytes through unchanged.
 */
#include "wallet/rpc_text.hpp"

#include <utf8proc.h>

namespace vorn_wallet {
namespace {

// 0xFFFFFFFF, the marker for a bad byte, falls into the default case and is never treated as
// space.
bool is_unicode_space(std::uint32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// Decodes the code point that starts at `i`; `len` gets its byte length (1 for a bad byte).
std::uint32_t decode_at(std::string_view s, std::size_t i, std::size_t& len) {
  utf8proc_int32_t cp = -1;
  auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                            static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
  if (n <= 0 || cp < 0) {
    len = 1;
    return 0xFFFFFFFFu;
  }
  len = static_cast<std::size_t>(n);
  return static_cast<std::uint32_t>(cp);
}

// Byte offset where the code point ending at `end` begins.
std::size_t start_of_last(std::string_view s, std::size_t end) {
  std::size_t i = end - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80 && end - i < 4) --i;
  return i;
}

}  // namespace

std::string_view trim_unicode_whitespace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t len = 0;
    if (!is_unicode_space(decode_at(text, begin, len))) break;
    begin += len;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = start_of_last(text, end);
    std::size_t len = 0;
    std::uint32_t cp = decode_at(text, start, len);
    // Stops when the bytes at the end do not decode to a sequence that ends exactly at `end`, for
    // example stray continuation bytes, so malformed tails are kept rather than cut.
    if (start + len != end || !is_unicode_space(cp)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::optional<std::uint64_t> parse_u64_decimal(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Rejects before overflow. With value 1844674407370955161, digit 5 passes and gives
    // 18446744073709551615, but digit 6 fails because (UINT64_MAX-6)/10 is 1844674407370955160.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::string to_upper_unicode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = 0;
    std::uint32_t cp = decode_at(text, i, len);
    if (cp == 0xFFFFFFFFu) {
      out.push_back(text[i]);
    } else {
      utf8proc_uint8_t buf[4];
      // The 4-byte buffer holds any code point utf8proc can encode, since UTF-8 needs at most 4
      // bytes.
      auto n = utf8proc_encode_char(utf8proc_toupper(static_cast<utf8proc_int32_t>(cp)), buf);
      out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
    }
    i += len;
  }
  return out;
}

}  // namespace vorn_wallet
