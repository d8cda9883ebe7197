/*
 * Splits a request target at its first "?" and decodes query text. parse_query cuts the pairs,
 * turns "+" into spaces and then hands each key and value to percent_decode; parse_u32_text reads
 * a bounded decimal.
 */
#include "web/url.hpp"

#include "codec/bytes.hpp"

#include <cstdint>

namespace vorn_web {

Target split_target(std::string_view target) {
  auto q = target.find('?');
  if (q == std::string_view::npos) return {target, {}};
  return {target.substr(0, q), target.substr(q + 1)};
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs both digits present: for "%41", i=0 and 2 < 3, so it becomes the single byte
    // 0x41, while a trailing "%4" is copied as written.
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = vorn_codec::hex_digit_value(text[i + 1]);
      int lo = vorn_codec::hex_digit_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::map<std::string, std::string> parse_query(std::string_view query) {
  std::map<std::string, std::string> out;
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (pair.empty()) continue;
    auto eq = pair.find('=');
    std::string key(pair.substr(0, eq));
    std::string value(eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1));
    // Plus signs are replaced before decoding, so an escaped "%2B" still yields a literal "+".
    for (auto& c : key) if (c == '+') c = ' ';
    for (auto& c : value) if (c == '+') c = ' ';
    out.insert_or_assign(percent_decode(key), percent_decode(value));
  }
  return out;
}

std::optional<std::uint32_t> parse_u32_text(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
    // Checking after every digit keeps n below 2^32 times 10, so it cannot wrap; "4294967296" is
    // refused at its last digit.
    if (n > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(n);
}

}  // namespace vorn_web
