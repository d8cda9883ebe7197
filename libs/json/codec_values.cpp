/*
 * Converts the shared codec UUID and UTC time types to and from JSON strings. Readers reject
 * non-strings with an invalid-type error naming the expected form, and wrap parser failures in
 * custom errors tied to the input.
 */
#include "json/codec_values.hpp"

namespace vorn_json {

std::expected<vorn_codec::Uuid, Error> read_uuid(In in) {
  if (!in.value.is_string()) return std::unexpected(invalid_type(in, "a formatted UUID string"));
  auto u = vorn_codec::parse_uuid(in.value.as_string());
  if (!u) return std::unexpected(custom(in, "UUID parsing failed: " + u.error()));
  return *u;
}

std::expected<vorn_codec::UtcTime, Error> read_time(In in) {
  if (!in.value.is_string()) {
    return std::unexpected(invalid_type(in, "an RFC 3339 formatted date and time string"));
  }
  auto t = vorn_codec::parse_rfc3339(in.value.as_string());
  // The date-time parser's message is passed on as it is, with no prefix as in the UUID case.
  if (!t) return std::unexpected(custom(in, std::move(t.error())));
  return *t;
}

Value write_uuid(const vorn_codec::Uuid& u) { return Value(vorn_codec::to_string(u)); }

Value write_time(vorn_codec::UtcTime t) { return Value(vorn_codec::format_rfc3339(t)); }

}  // namespace vorn_json
