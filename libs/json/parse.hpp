// Strict JSON text parsing (RFC 8259) with the reader's fixed syntax messages
// and positions: "EOF while parsing a value", "expected value", "trailing characters",
// "recursion limit exceeded" (an array or object opened at nesting level 128), ...
#pragma once

#include <cstddef>
#include <expected>
#include <string_view>

#include "json/error.hpp"
#include "json/value.hpp"

namespace vorn_json {

inline constexpr std::size_t kMaxDepth = 128;

// Parses exactly one value, with optional whitespace around it.
std::expected<Value, Error> parse(std::string_view text);

// Parses one value and returns it with the offset just past it (before any
// trailing whitespace). Used by readers that must report their own errors
// before "trailing characters".
struct Prefix {
  Value value;
  std::size_t end = 0;
};
std::expected<Prefix, Error> parse_prefix(std::string_view text);

// The "trailing characters" check that follows reading a value that ended at `end`.
std::expected<void, Error> check_trailing(std::string_view text, std::size_t end);

}  // namespace vorn_json
