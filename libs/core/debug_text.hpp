// Building blocks of the one-line debug renderings used in diagnostic logs.
#pragma once

#include <string>
#include <string_view>

namespace vorn_core {

// Stands in for a credential (key token, relay secret) in any debug text or log line.
inline constexpr std::string_view kRedacted = "[REDACTED]";

// The text in double quotes, with '"', '\\' and control characters escaped
// ("\n", "\r", "\t", "\0", others as "\u{1b}").
std::string debug_quote(std::string_view text);

}  // namespace vorn_core
