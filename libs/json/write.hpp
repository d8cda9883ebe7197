// Writing JSON text. Strings escape '"', '\\' and every control character below
// U+0020 (\n \r \t \b \f, others as \u00xx in lower case); everything else,
// '/' and U+007F included, is written as it stands, UTF-8 unchanged. Floats are
// written in the shortest form that reads back exactly (1.0, 1e21); non-finite as null.
#pragma once

#include <string>
#include <string_view>

#include "json/value.hpp"

namespace vorn_json {

// One line, no whitespace between tokens.
std::string to_compact(const Value& v);
void append_compact(std::string& out, const Value& v);

// Indented by two spaces per level, "key": value, empty containers as [] and {}.
std::string to_pretty(const Value& v);

// Appends s as a JSON string literal, quotes included.
void append_string(std::string& out, std::string_view s);

// An in-memory JSON value holds its object members sorted by key, byte by byte,
// with one member per key (the last one written wins). This turns a value built in
// declared order into that form, recursively.
void sort_keys(Value& v);

}  // namespace vorn_json
