// What the TOML library must never see. toml++ 3.3 reaches undefined
// behaviour (an unreachable branch in its Unicode whitespace test for
// characters such as U+00A1..U+0499, a failed assumption on a table header
// without a name) on text that is not valid TOML anyway, or in one rare valid
// form. This pass over the text finds those places first, so the library only
// ever reads text it handles soundly:
//  - a character beyond ASCII outside strings and comments (never valid TOML;
//    a quote opens a string only where a key or value starts, as the library
//    reads it);
//  - in a multi-line basic string, a character beyond ASCII right after a
//    backslash, or as the first character after a line-ending backslash;
//  - a table header whose name does not start with a key character or quote;
//  - a '}' inside an array (where the library expects a value).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vorn_config {

struct TomlFault {
  std::size_t line = 1;    // counted from 1
  std::size_t column = 1;  // in characters, counted from 1
  std::string description;
};

// The first such place in `text` (valid UTF-8), or none.
std::optional<TomlFault> find_unsafe_toml(std::string_view text);

}  // namespace vorn_config
