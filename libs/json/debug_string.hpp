// Texts in debug renderings and error messages: in double quotes, with quotes,
// backslashes, control and invisible characters escaped ("\n", "\0", "\u{1b}").
#pragma once

#include <string>
#include <string_view>

namespace vorn_json {

// Bytes that are not UTF-8 show as U+FFFD.
std::string debug_string(std::string_view s);

}  // namespace vorn_json
