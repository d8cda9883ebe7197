/*
 * Turns decimal amount texts into fixed-point counts of 10^-12 units held in 128 bits, and back
 * into a nine-place SOL text. parse_amount trims Unicode white space with a small UTF-8 decoder
 * and splits at the first '.'. It reads the whole part with overflow checks and pads or cuts the
 * fraction to twelve places; any text it cannot read counts as 0. remaining_budget parses the
 * key's total and used amounts this way and prints the difference.
 */
#include "core/slk_amount.hpp"

#include <cstdint>
#include <limits>

namespace vorn_core {

namespace {

using vorn_codec::u128;

constexpr u128 kMaxU128 = std::numeric_limits<u128>::max();

// Decodes the UTF-8 character starting at `text[i]`; returns its length, 0 when malformed.
std::size_t decode_at(std::string_view text, std::size_t i, char32_t& cp) {
  // The lead byte sets the sequence length and its payload bits; each later byte must have the
  // form 10xxxxxx.
  const auto b0 = static_cast<unsigned char>(text[i]);
  std::size_t len = 0;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    return 0;
  }
  // Refuses a sequence cut short by the end of the text, so no read goes past the view.
  if (i + len > text.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  return len;
}

// The Unicode White_Space property.
bool is_white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    char32_t cp = 0;
    const std::size_t len = decode_at(text, 0, cp);
    if (len == 0 || !is_white_space(cp)) break;
    text.remove_prefix(len);
  }
  while (!text.empty()) {
    // Steps back over continuation bytes to the lead byte of the last character. A malformed or
    // truncated tail stops the trimming rather than being removed.
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    char32_t cp = 0;
    const std::size_t len = decode_at(text, start, cp);
    if (len == 0 || start + len != text.size() || !is_white_space(cp)) break;
    text.remove_suffix(len);
  }
  return text;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// An optional '+' and one or more ASCII digits, at most 2^128 - 1.
std::optional<u128> read_whole(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  u128 value = 0;
  for (char c : text) {
    if (!is_digit(c)) return std::nullopt;
    const auto digit = static_cast<u128>(c - '0');
    // Checked before multiplying: value*10+digit stays within 2^128-1 exactly when value is at
    // most (max-digit)/10.
    if (value > (kMaxU128 - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::string u128_text(u128 v) {
  if (v == 0) return "0";
  std::string out;
  while (v > 0) {
    out.insert(out.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  }
  return out;
}

}  // namespace

u128 parse_amount(std::string_view text) {
  text = trim_white_space(text);
  if (text.empty()) return 0;

  const std::size_t point = text.find('.');
  const std::string_view whole_text = text.substr(0, point);
  const std::string_view fraction_text = point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);

  // The whole part needs at least one digit, so ".5" and "-1" both give 0, while "1." reads as 1.
  const auto whole = read_whole(whole_text);
  if (!whole) return 0;

  u128 fraction_units = 0;
  if (!fraction_text.empty()) {
    // Only the first twelve places count; what follows is cut off unexamined.
    // A '+' among them is refused like any other non-digit.
    const std::string_view examined = fraction_text.substr(0, 12);
    u128 digits = 0;
    for (char c : examined) {
      if (!is_digit(c)) return 0;
      digits = digits * 10 + static_cast<u128>(c - '0');
    }
    // Pads the fraction to twelve places. For "0.05", the digits read as 5, then ten more factors
    // of 10 give 5e10 units.
    for (std::size_t n = examined.size(); n < 12; ++n) digits *= 10;
    fraction_units = digits;
  }

  // Overflow is checked before scaling and again before adding the fraction, so an oversized text
  // gives 0 instead of wrapping.
  if (*whole > kMaxU128 / kAmountScale) return 0;
  const u128 scaled = *whole * kAmountScale;
  if (scaled > kMaxU128 - fraction_units) return 0;
  return scaled + fraction_units;
}

std::optional<std::string> remaining_budget(const Slk& key) {
  if (!key.constraints.total_amount) return std::nullopt;
  const u128 total = parse_amount(*key.constraints.total_amount);
  const u128 used = parse_amount(key.amount_used);
  // Used beyond the total clamps to zero instead of wrapping the unsigned difference.
  const u128 left = used > total ? 0 : total - used;
  const u128 whole = left / kAmountScale;
  // Keeps nine of the twelve places by dropping the last three. For total "10" and used "2.5",
  // 7.5e12 units are left: the whole part is 7 and 5e11/1000 = 500000000, giving "7.500000000".
  const auto nine = static_cast<std::uint64_t>((left % kAmountScale) / 1000);
  std::string places = std::to_string(nine);
  // Left-pads with zeros, so a remainder of 5000 prints as "000005000".
  places.insert(0, 9 - places.size(), '0');
  return u128_text(whole) + "." + places;
}

}  // namespace vorn_core
