// Texts in debug renderings and error messages: in double quotes, with quotes,
// backslashes, control and invisible characters escaped ("\n", "\0", "\u{1b}").
#pragma once

#include <string>
#include <string_view>

namespace vorn_json {

// Bytes that are not UTF-8 show as U+FFFD.
std::string debug_string(std::string_view s);

// Whether a debug string shows the code point escaped: controls, format and
// private-use characters, separators other than the space, unassigned code
// points and combining marks (what a reader cannot see as it is).
bool shown_escaped(char32_t cp);

}  // namespace vorn_json
