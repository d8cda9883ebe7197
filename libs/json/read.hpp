// Reading records out of JSON with the reader's exact failure texts.
//
// A record reader is a function `std::expected<T, Error> read_x(In in)`. The same
// reader serves three sources, which differ the way the system's peers expect:
//  - Source::Text: read straight from JSON text. Repeated keys are seen (and
//    refused for record fields); every error carries a position.
//  - Source::Value: read from an already parsed in-memory value. Repeated keys
//    count once (the last one), members are visited in byte order of their keys,
//    errors carry no position, a too-long array form says "fewer elements in array",
//    and an internally tagged enum also takes its variant index as the tag.
//  - Source::Content: a value buffered while an internally tagged enum looked for
//    its tag. Repeated keys are seen, errors carry no position, a too-long array
//    form says "N elements in sequence".
//
// What-came vocabulary (in "invalid type: <what came>, expected <what>"):
//   null | boolean `true` | integer `5` | integer `-5` | floating point `1.5` |
//   string "text" (escaped as a debug string) | sequence | map
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/error.hpp"
#include "json/parse.hpp"
#include "json/value.hpp"

namespace vorn_json {

enum class Source : std::uint8_t { Text, Value, Content };

// A value being read, with where it came from.
struct In {
  const Value& value;
  Source source = Source::Value;
  std::string_view text = {};  // the whole document, for Source::Text positions

  In at(const Value& child) const { return In{child, source, text}; }
  In as(Source s) const { return In{value, s, text}; }
};

// ---- Error builders (each places the position the way the reader would) ----

// "null", "boolean `true`", "integer `5`", "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string what_came(const Value& v);
// Rust-style shortest float text as the reader prints it (1.0, 1e21, 0.001, -0.0).
std::string float_text(double f);

Error invalid_type(In in, std::string_view expected);
Error invalid_value(In in, std::string_view expected);
Error invalid_length(In in, std::size_t n, std::string_view expected);
Error missing_field(In object, std::string_view name);
Error duplicate_field(In object, const Member& member, std::string_view name);
Error unknown_field(In object, const Member& member, std::span<const std::string_view> expected);
Error unknown_variant(In tag, std::string_view text, std::span<const std::string_view> variants);
// A message of a value's own parser (UUID, date-time, ...), placed after the value.
Error custom(In in, std::string message);
// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string one_of(std::span<const std::string_view> names);

// ---- Scalars ----

std::expected<bool, Error> read_bool(In in);             // expects "a boolean"
std::expected<std::string, Error> read_string(In in);    // expects "a string"
std::expected<std::uint8_t, Error> read_u8(In in);       // "u8"; out of range: invalid value
std::expected<std::uint16_t, Error> read_u16(In in);     // "u16"
std::expected<std::uint32_t, Error> read_u32(In in);     // "u32"
std::expected<std::uint64_t, Error> read_u64(In in);     // "u64"
std::expected<std::int32_t, Error> read_i32(In in);      // "i32"
std::expected<std::int64_t, Error> read_i64(In in);      // "i64"
std::expected<double, Error> read_f64(In in);            // "f64"; any number

// ---- Containers ----

template <class F>
using ReadResult = std::invoke_result_t<F, In>;
template <class F>
using ReadType = typename ReadResult<F>::value_type;

// Puts what a reader gave into `dst`, or passes its failure on.
template <class M>
std::expected<void, Error> store(M& dst, std::expected<M, Error> got) {
  if (!got) return std::unexpected(std::move(got.error()));
  dst = std::move(*got);
  return {};
}

// null gives nullopt; anything else is read by `read`.
template <class F>
std::expected<std::optional<ReadType<F>>, Error> read_optional(In in, F&& read) {
  if (in.value.is_null()) return std::optional<ReadType<F>>{};
  auto v = read(in);
  if (!v) return std::unexpected(std::move(v.error()));
  return std::optional<ReadType<F>>{std::move(*v)};
}

// A JSON array, each element by `read`; expects "a sequence".
template <class F>
std::expected<std::vector<ReadType<F>>, Error> read_vec(In in, F&& read) {
  if (!in.value.is_array()) return std::unexpected(invalid_type(in, "a sequence"));
  std::vector<ReadType<F>> out;
  out.reserve(in.value.items().size());
  for (const auto& item : in.value.items()) {
    auto v = read(in.at(item));
    if (!v) return std::unexpected(std::move(v.error()));
    out.push_back(std::move(*v));
  }
  return out;
}

// A JSON object of string keys, each value by `read`; expects "a map". A key that
// comes twice keeps the later value.
template <class F>
std::expected<std::map<std::string, ReadType<F>>, Error> read_map(In in, F&& read) {
  if (!in.value.is_object()) return std::unexpected(invalid_type(in, "a map"));
  std::map<std::string, ReadType<F>> out;
  for (const auto& m : in.value.members()) {
    auto v = read(in.at(m.value));
    if (!v) return std::unexpected(std::move(v.error()));
    out.insert_or_assign(m.key, std::move(*v));
  }
  return out;
}

// ---- Records ----
// The engine under the field tables of json/binding.hpp, through which records are read.

struct Field {
  std::string_view name;
  bool required = true;        // object form: a missing key fails with "missing field"
  bool array_default = false;  // array form: may be left off the end, takes its default
  std::string_view alias = {}; // another key that names the same field
};

struct StructSpec {
  std::string_view expecting;   // "struct SlkPermissions", "struct variant McpResponse::Error"
  std::span<const Field> fields;
  bool deny_unknown = false;    // unknown keys fail with "unknown field" instead of being skipped
};

// Called once per field present, with the field's index in `spec.fields`.
using FieldReader = std::function<std::expected<void, Error>(std::size_t index, In value)>;

// Reads an object (or the array form: the field values in declared order) by
// calling `read_field` for each field present. Unknown keys are skipped, a field
// key that comes twice fails with "duplicate field", and after the whole value
// the first required field missing in declared order fails with "missing field".
// Array form: too few values fails with "invalid length <i>, expected <expecting>
// with <N> elements" (i = index of the first missing field without array default),
// too many as the source dictates. Anything else fails with invalid type expecting
// `spec.expecting`. Fields not present keep whatever the caller initialised them to.
std::expected<void, Error> read_struct(In in, const StructSpec& spec, const FieldReader& read_field);

// ---- Enumerations ----

// A unit variant written as a string ("devnet", "info", ...), matched exactly or
// through `aliases` (pairs of alias and variant index).
struct UnitEnumSpec {
  std::string_view expecting;  // "enum Network"
  std::span<const std::string_view> variants;
  std::span<const std::pair<std::string_view, std::size_t>> aliases = {};
};
std::expected<std::size_t, Error> read_unit_enum(In in, const UnitEnumSpec& spec);

// An internally tagged enum: an object with a tag member (anywhere among its
// members), or an array whose first element is the tag.
struct TaggedSpec {
  std::string_view expecting;  // "internally tagged enum McpResponse"
  std::string_view tag;        // "type"
  std::span<const std::string_view> variants;
};
// Finds the variant. Tag texts that match no variant fail with "unknown variant";
// Source::Value also takes an unsigned variant index.
std::expected<std::size_t, Error> read_tag(In in, const TaggedSpec& spec);
// Reads the chosen variant's fields out of the same object (tag skipped) or array
// (tag element skipped), as Source::Content (or Source::Value when in.source is Value).
std::expected<void, Error> read_variant(In in, const TaggedSpec& tagged, const StructSpec& variant,
                                        const FieldReader& read_field);

// ---- Entry points ----

// Reads a T from JSON text: parse, read with Source::Text, then the trailing check.
template <class F>
std::expected<ReadType<F>, Error> from_text(std::string_view text, F&& read) {
  auto parsed = parse_prefix(text);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  auto v = read(In{parsed->value, Source::Text, text});
  if (!v) return std::unexpected(std::move(v.error()));
  if (auto t = check_trailing(text, parsed->end); !t) return std::unexpected(std::move(t.error()));
  return v;
}

// As from_text, for text that may carry a password, a seed or a key token: the
// parsed document's strings are wiped however reading ends (the caller wipes
// the text and, once used, the secret fields of what it read).
template <class F>
std::expected<ReadType<F>, Error> from_secret_text(std::string_view text, F&& read) {
  auto parsed = parse_prefix(text);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  struct WipeDocument {
    Value& document;
    ~WipeDocument() { document.wipe_strings(); }
  } wipe{parsed->value};
  auto v = read(In{parsed->value, Source::Text, text});
  if (!v) return std::unexpected(std::move(v.error()));
  if (auto t = check_trailing(text, parsed->end); !t) return std::unexpected(std::move(t.error()));
  return v;
}

// Reads a T from an in-memory value (Source::Value).
template <class F>
std::expected<ReadType<F>, Error> from_value(const Value& value, F&& read) {
  return read(In{value, Source::Value, {}});
}

}  // namespace vorn_json
