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
// As to_compact, into storage sized before writing (with `spare` bytes more for
// the caller to append): the text never moves while it grows, so a document
// that carries a secret leaves no partial copy behind in freed memory.
std::string to_compact_in_place(const Value& v, std::size_t spare = 0);

// Indented by two spaces per level, "key": value, empty containers as [] and {}.
std::string to_pretty(const Value& v);

// Appends s as a JSON string literal, quotes included.
void append_string(std::string& out, std::string_view s);

// An in-memory JSON value holds its object members sorted by key, byte by byte,
// with one member per key (the last one written wins). This turns a value built in
// declared order into that form, recursively.
void sort_keys(Value& v);

}  // namespace vorn_json
