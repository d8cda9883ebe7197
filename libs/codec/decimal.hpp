// Exact decimal amount text <-> integer base units. No floating point: "1.5" with
// 9 decimals is exactly 1500000000.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace vorn_codec {

using u128 = unsigned __int128;

enum class AmountError {
  Empty,          // "" or only whitespace
  NotANumber,     // anything but digits with at most one '.'
  TooPrecise,     // more fraction digits than the unit has
  TooLarge,       // does not fit the integer type
};
std::string_view message(AmountError e);

// Reads plain decimal text ("12", "0.5", ".5", "5.") into base units with `decimals`
// fraction digits. No sign, exponent, spaces, or non-ASCII digits.
std::expected<std::uint64_t, AmountError> parse_units(std::string_view text, unsigned decimals);
std::expected<u128, AmountError> parse_units_u128(std::string_view text, unsigned decimals);

// Writes base units as decimal text with trailing fraction zeros removed
// ("1.5", "0.000000001", "12").
std::string format_units(std::uint64_t units, unsigned decimals);
std::string format_units_u128(u128 units, unsigned decimals);

std::string u128_to_string(u128 v);

}  // namespace vorn_codec
