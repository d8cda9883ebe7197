// Base58 (Bitcoin alphabet), base64 (standard alphabet with padding, and URL-safe
// without padding) and hex.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorn_codec {

using Bytes = std::vector<std::uint8_t>;

std::string base58_encode(std::span<const std::uint8_t> data);
std::optional<Bytes> base58_decode(std::string_view text);
// Whether `c` is one of the 58 characters of the alphabet.
bool is_base58_char(char c);

std::string base64_encode(std::span<const std::uint8_t> data);
std::optional<Bytes> base64_decode(std::string_view text);
std::string base64url_encode(std::span<const std::uint8_t> data);  // no padding
std::optional<Bytes> base64url_decode(std::string_view text);      // padding optional

std::string hex_encode(std::span<const std::uint8_t> data);        // lower case
std::optional<Bytes> hex_decode(std::string_view text);            // either case, even length
// 0-15 for a hex digit in either case, else -1.
int hex_digit_value(char c);

inline std::span<const std::uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace vorn_codec
