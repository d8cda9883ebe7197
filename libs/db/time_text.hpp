// The time texts of the TEXT time columns: RFC 3339 in UTC, seconds, a
// fraction only when not zero (3, 6 or 9 digits, the fewest that hold it), and
// the offset +00:00. One form and one offset, so text order is time order.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "codec/time.hpp"

namespace vorn_db {

std::string utc_text(vorn_codec::UtcTime t);
std::string now_text();
// Any offset, converted to UTC; the error is the date-time parser's text.
std::expected<vorn_codec::UtcTime, std::string> parse_utc_text(std::string_view text);

// Whole seconds since 1970 (0 for a clock before 1970), as the INTEGER time
// columns hold them.
std::int64_t unix_seconds_now();

}  // namespace vorn_db
