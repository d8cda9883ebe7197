// Splitting a request target and decoding its parts.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vorn_web {

struct Target {
  std::string_view path;
  std::string_view query;  // without the "?"
};
Target split_target(std::string_view target);

// %XX escapes resolved; a malformed escape stays as written.
std::string percent_decode(std::string_view text);
// The form encoding of a query: pairs split at "&" and "=", "+" read as a space,
// then percent escapes resolved. A key given twice keeps the later value.
std::map<std::string, std::string> parse_query(std::string_view query);
// An unsigned 32-bit decimal with at most one leading "+"; none otherwise.
std::optional<std::uint32_t> parse_u32_text(std::string_view text);

}  // namespace vorn_web
