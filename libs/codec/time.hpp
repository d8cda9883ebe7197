// UTC instants with nanosecond resolution and their RFC 3339 text.
#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

namespace vorn_codec {

using UtcTime = std::chrono::sys_time<std::chrono::nanoseconds>;

UtcTime utc_now();

// Reads RFC 3339 date-time text: "T" or "t" (or " ") between date and time,
// 0 to 9 fraction digits, "Z"/"z" or a numeric offset, converted to UTC.
// The error text is the date-time parser's own message ("input contains invalid
// characters", "premature end of input", "input is out of range", ...).
std::expected<UtcTime, std::string> parse_rfc3339(std::string_view text);

enum class Fraction {
  Auto,    // none when zero, else 3, 6 or 9 digits: the fewest that hold it exactly
  None,    // never (sub-second part dropped)
  Millis,  // always 3 digits
  Micros,  // always 6 digits
  Nanos,   // always 9 digits
};
enum class Offset {
  Z,          // "Z"
  PlusZeros,  // "+00:00"
};
std::string format_rfc3339(UtcTime t, Fraction fraction = Fraction::Auto, Offset offset = Offset::Z);

}  // namespace vorn_codec
