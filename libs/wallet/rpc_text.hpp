// Small text helpers shared by the RPC, token and swap code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn_wallet {

// Removes Unicode white space (ASCII blanks, NEL, NBSP, the U+2000 block, ...) from both ends.
std::string_view trim_unicode_whitespace(std::string_view text);

// Decimal digits with an optional leading '+', at most 2^64-1; nothing else.
std::optional<std::uint64_t> parse_u64_decimal(std::string_view text);

// Unicode upper case, one code point at a time; invalid UTF-8 bytes pass through.
std::string to_upper_unicode(std::string_view text);

}  // namespace vorn_wallet
