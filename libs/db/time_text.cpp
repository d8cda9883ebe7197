/*
 * Turns UTC times into the RFC 3339 texts the TEXT time columns hold, and parses such texts back,
 * through the codec's formatter and parser; it also reads the clock as whole Unix seconds.
 */
#include "db/time_text.hpp"

#include <chrono>

namespace vorn_db {

std::string utc_text(vorn_codec::UtcTime t) {
  return vorn_codec::format_rfc3339(t, vorn_codec::Fraction::Auto, vorn_codec::Offset::PlusZeros);
}

std::string now_text() { return utc_text(vorn_codec::utc_now()); }

std::expected<vorn_codec::UtcTime, std::string> parse_utc_text(std::string_view text) {
  return vorn_codec::parse_rfc3339(text);
}

std::int64_t unix_seconds_now() {
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  return secs.count() < 0 ? 0 : static_cast<std::int64_t>(secs.count());
}

}  // namespace vorn_db
