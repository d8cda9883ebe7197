// UTF-8 checks shared by the parser and the readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vorn_json {

// True when `s` is well-formed UTF-8 (no overlongs, surrogates or values above U+10FFFF).
bool is_valid_utf8(std::string_view s);

// The longest start of `s` (valid UTF-8) that has at most `max_bytes` bytes
// and does not cut a character in two.
std::string_view utf8_prefix(std::string_view s, std::size_t max_bytes);

// Decodes the code point at s[i] (which must be valid UTF-8) and advances i.
char32_t next_code_point(std::string_view s, std::size_t& i);

}  // namespace vorn_json
