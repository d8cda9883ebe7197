// JSON forms of the shared codec types: UUIDs as hyphenated lower-case strings,
// UTC times as RFC 3339 text.
#pragma once

#include <expected>

#include "codec/time.hpp"
#include "codec/uuid.hpp"
#include "json/read.hpp"

namespace vorn_json {

// A string in any standard UUID form; expects "a formatted UUID string"; a bad
// text fails with "UUID parsing failed: <parser message>".
std::expected<vorn_codec::Uuid, Error> read_uuid(In in);
// A string of RFC 3339 text with any offset; expects "an RFC 3339 formatted date
// and time string"; a bad text fails with the date-time parser's message.
std::expected<vorn_codec::UtcTime, Error> read_time(In in);

Value write_uuid(const vorn_codec::Uuid& u);
// "Z" and the fewest of 0/3/6/9 fraction digits.
Value write_time(vorn_codec::UtcTime t);

}  // namespace vorn_json
