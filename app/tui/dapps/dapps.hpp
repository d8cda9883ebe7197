// Small texts of the DApps tab shared by its handlers and its view.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::tui {

// The first 8 bytes of a topic, cut back to a character boundary.
std::string short_topic(std::string_view topic);
// Seconds since 1970 by the system clock; none when it reads earlier.
std::optional<std::uint64_t> unix_now();
// "unknown" for 0; "in 2h", "in 1d 6h", "just now", "3h ago", "1d 1h ago" relative to `now`.
std::string format_unix_timestamp(std::uint64_t t, std::optional<std::uint64_t> now);

}  // namespace vorn::tui
