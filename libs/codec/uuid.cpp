/*
 * Reads and writes UUID text and makes random UUIDs. parse_uuid picks the form by length, strips
 * the braces or the urn prefix and the hyphens, and decodes 32 hex digits. Any failure goes to
 * describe_failure, which scans the input again to explain it. to_string inserts hyphens into the
 * simple form. uuid_v4 fills the bytes from libsodium's random source and sets the version and
 * variant bits.
 */
#include "codec/uuid.hpp"

#include "codec/bytes.hpp"

#include <sodium.h>

namespace vorn_codec {
namespace {

// Requires at least 32 characters. Each pair of characters gives one byte, high nibble first: "a7"
// becomes 0xA7.
bool parse_simple(std::string_view s, Uuid& out) {
  for (std::size_t i = 0; i < 16; ++i) {
    int hi = hex_digit_value(s[2 * i]);
    int lo = hex_digit_value(s[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.bytes[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return true;
}

bool parse_hyphenated(std::string_view s, Uuid& out) {
  // Hyphens at 8, 13, 18 and 23 give groups of 8-4-4-4-12 hex digits.
  if (s.size() != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') return false;
  std::string digits;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i != 8 && i != 13 && i != 18 && i != 23) digits.push_back(s[i]);
  }
  return parse_simple(digits, out);
}

// Decodes one UTF-8 character for the error text; `len` receives its length.
std::string_view utf8_char_at(std::string_view s, std::size_t i, std::size_t& len) {
  auto c = static_cast<unsigned char>(s[i]);
  // The length comes from the lead byte alone, cut short at the end of s, so the message shows the
  // whole character.
  len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
  if (i + len > s.size()) len = s.size() - i;
  return s.substr(i, len);
}

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    // A lead byte outside C2–DF, E0–EF and F0–F4, or a following byte that is not 10xxxxxx, makes
    // the text non-UTF-8.
    std::size_t len = c < 0x80 ? 1 : (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3
                                                                  : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += len;
  }
  return true;
}

// Explains why `input` is no UUID, in the words of the common UUID parser.
std::string describe_failure(std::string_view input) {
  if (!valid_utf8(input)) return "non-UTF8 input";
  std::string_view body = input;
  std::size_t offset = 0;
  bool simple = true;
  // offset makes reported positions count from the start of the input, one-based. In "{12g…" the
  // "g" is body index 2, reported at 4.
  if (input.size() >= 2 && input.front() == '{' && input.back() == '}') {
    body = input.substr(1, input.size() - 2);
    offset = 1;
    simple = false;
  } else if (input.starts_with("urn:uuid:")) {
    body = input.substr(9);
    offset = 9;
    simple = false;
  }
  std::size_t hyphens = 0;
  std::size_t bounds[4] = {0, 0, 0, 0};
  for (std::size_t i = 0; i < body.size();) {
    std::size_t len;
    auto ch = utf8_char_at(body, i, len);
    char c = body[i];
    // Any multi-byte character, or any ASCII character that is neither hex nor a hyphen, is
    // reported.
    if (len > 1 || (c != '-' && hex_digit_value(c) < 0)) {
      return "invalid character: expected an optional prefix of `urn:uuid:` followed by [0-9a-fA-F-], found `" +
             std::string(ch) + "` at " + std::to_string(i + offset + 1);
    }
    if (c == '-') {
      // Only the positions of the first four hyphens are kept; any further ones are just counted.
      if (hyphens < 4) bounds[hyphens] = i;
      ++hyphens;
    }
    i += len;
  }
  // An unwrapped input with no hyphens and only hex digits fails on length.
  if (hyphens == 0 && simple) {
    return "invalid length: expected length 32 for simple format, found " + std::to_string(input.size());
  }
  // There is one more group than hyphens: two hyphens report "found 3".
  if (hyphens != 4) return "invalid group count: expected 5, found " + std::to_string(hyphens + 1);
  static constexpr std::size_t kStarts[5] = {0, 9, 14, 19, 24};
  static constexpr std::size_t kLengths[5] = {8, 4, 4, 4, 12};
  for (std::size_t g = 0; g < 4; ++g) {
    // Hyphen g belongs just before group g+1 starts. A first hyphen at 7 reports group 0 with
    // length 7.
    if (bounds[g] != kStarts[g + 1] - 1) {
      return "invalid group length in group " + std::to_string(g) + ": expected " + std::to_string(kLengths[g]) +
             ", found " + std::to_string(bounds[g] - kStarts[g]);
    }
  }
  // This is reached when the first four groups fit, so only the last group's length is wrong.
  return "invalid group length in group 4: expected 12, found " + std::to_string(input.size() - kStarts[4]);
}

}  // namespace

bool Uuid::is_nil() const {
  for (auto b : bytes) {
    if (b != 0) return false;
  }
  return true;
}

std::expected<Uuid, std::string> parse_uuid(std::string_view text) {
  Uuid out;
  bool ok = false;
  // Any other length skips decoding and goes straight to the explanation.
  if (text.size() == 32) {
    ok = parse_simple(text, out);
  } else if (text.size() == 36) {
    ok = parse_hyphenated(text, out);
  } else if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
    ok = parse_hyphenated(text.substr(1, 36), out);
  } else if (text.size() == 45 && text.starts_with("urn:uuid:")) {
    ok = parse_hyphenated(text.substr(9), out);
  }
  if (ok) return out;
  return std::unexpected(describe_failure(text));
}

std::string to_simple(const Uuid& u) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(32);
  for (auto b : u.bytes) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xF]);
  }
  return out;
}

std::string to_string(const Uuid& u) {
  std::string s = to_simple(u);
  // Inserting from the right keeps the earlier positions valid: 20, 16, 12 and 8 in the simple
  // form become hyphens at 23, 18, 13 and 8.
  s.insert(20, 1, '-');
  s.insert(16, 1, '-');
  s.insert(12, 1, '-');
  s.insert(8, 1, '-');
  return s;
}

Uuid uuid_v4() {
  // The function-local static runs sodium_init once per process; its result is not looked at.
  static const int sodium_ready = sodium_init();
  (void)sodium_ready;
  Uuid u;
  randombytes_buf(u.bytes.data(), u.bytes.size());
  // These set version 4 in the high nibble of byte 6 and the RFC 4122 variant bits 10 at the top
  // of byte 8.
  u.bytes[6] = static_cast<std::uint8_t>((u.bytes[6] & 0x0F) | 0x40);
  u.bytes[8] = static_cast<std::uint8_t>((u.bytes[8] & 0x3F) | 0x80);
  return u;
}

}  // namespace vorn_codec
