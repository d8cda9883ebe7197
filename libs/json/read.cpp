// Error builders, the what-came vocabulary and the scalar readers.
#include "json/read.hpp"

#include <limits>

#include <fmt/format.h>
#include <utf8proc.h>

#include "json/debug_string.hpp"
#include "json/float_text.hpp"
#include "json/utf8.hpp"

namespace vorn_json {
namespace {

// Only Source::Text has a document to point into; Value and Content errors get no position.
bool is_text(In in) { return in.source == Source::Text; }

// The position is taken at the value's end offset, just past its last character.
std::optional<Position> after_value(In in) {
  if (!is_text(in)) return std::nullopt;
  return position_at(in.text, in.value.end());
}

// A wrongly typed scalar is reported after it; an array or object at its start.
std::optional<Position> type_position(In in) {
  if (!is_text(in)) return std::nullopt;
  bool container = in.value.is_array() || in.value.is_object();
  return position_at(in.text, container ? in.value.begin() : in.value.end());
}

// After a key's closing quote and the white space that follows it.
std::optional<Position> after_key(In object, const Member& member) {
  if (!is_text(object)) return std::nullopt;
  std::size_t i = member.key_end;
  const auto& t = object.text;
  while (i < t.size() && (t[i] == ' ' || t[i] == '\n' || t[i] == '\t' || t[i] == '\r')) ++i;
  return position_at(t, i);
}

// Builds for example "invalid type: integer `5`, expected a string".
std::string message_with(std::string_view head, const Value& v, std::string_view expected) {
  std::string m(head);
  m += what_came(v);
  m += ", expected ";
  m += expected;
  return m;
}

// A UInt within T's range is cast. A UInt above T's max, or an Int-kind value such as -5, is a
// number of the wrong range and so gives "invalid value". Every other kind gives "invalid type".
// For u8, 300 gives "invalid value: integer `300`, expected u8", placed after the 300.
template <class T>
std::expected<T, Error> read_unsigned(In in, std::string_view name) {
  const Value& v = in.value;
  if (v.kind() == Kind::UInt) {
    if (v.as_uint() > std::numeric_limits<T>::max()) return std::unexpected(invalid_value(in, name));
    return static_cast<T>(v.as_uint());
  }
  if (v.kind() == Kind::Int) return std::unexpected(invalid_value(in, name));
  return std::unexpected(invalid_type(in, name));
}

// A UInt is compared with T's max, and an Int-kind value with T's min. For i32, 3000000000 is a
// UInt above 2147483647 and fails with "invalid value ... expected i32".
template <class T>
std::expected<T, Error> read_signed(In in, std::string_view name) {
  const Value& v = in.value;
  if (v.kind() == Kind::UInt) {
    if (v.as_uint() > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
      return std::unexpected(invalid_value(in, name));
    }
    return static_cast<T>(v.as_uint());
  }
  if (v.kind() == Kind::Int) {
    if (v.as_int() < std::numeric_limits<T>::min()) return std::unexpected(invalid_value(in, name));
    return static_cast<T>(v.as_int());
  }
  return std::unexpected(invalid_type(in, name));
}

}  // namespace

// Gives the "what came" words placed between "invalid type: " or "invalid value: " and ",
// expected".
std::string what_came(const Value& v) {
  switch (v.kind()) {
    case Kind::Null: return "null";
    case Kind::Bool: return v.as_bool() ? "boolean `true`" : "boolean `false`";
    case Kind::UInt: return fmt::format("integer `{}`", v.as_uint());
    case Kind::Int: return fmt::format("integer `{}`", v.as_int());
    case Kind::Float: return "floating point `" + float_text(v.as_float()) + "`";
    case Kind::String: return "string " + debug_string(v.as_string());
    case Kind::Array: return "sequence";
    case Kind::Object: return "map";
  }
  // Reached only if kind() returns a value outside the listed enumerators.
  return "null";
}

// Uses type_position, so a wrongly typed array or object is marked at its opening bracket and a
// scalar just after it.
Error invalid_type(In in, std::string_view expected) {
  return Error{message_with("invalid type: ", in.value, expected), type_position(in)};
}

Error invalid_value(In in, std::string_view expected) {
  return Error{message_with("invalid value: ", in.value, expected), after_value(in)};
}

// Example text: "invalid length 2, expected struct X with 3 elements".
Error invalid_length(In in, std::size_t n, std::string_view expected) {
  return Error{fmt::format("invalid length {}, expected {}", n, expected), after_value(in)};
}

// Placed after the whole object, because a field's absence is known only at its end.
Error missing_field(In object, std::string_view name) {
  return Error{fmt::format("missing field `{}`", name), after_value(object)};
}

// Placed after the repeated key rather than after its value, so the position marks which
// occurrence was refused.
Error duplicate_field(In object, const Member& member, std::string_view name) {
  return Error{fmt::format("duplicate field `{}`", name), after_key(object, member)};
}

Error unknown_field(In object, const Member& member, std::span<const std::string_view> expected) {
  // An empty list gets its own wording, because one_of gives an empty string for zero names.
  std::string m = expected.empty()
                      ? fmt::format("unknown field `{}`, there are no fields", member.key)
                      : fmt::format("unknown field `{}`, expected {}", member.key, one_of(expected));
  return Error{std::move(m), after_key(object, member)};
}

Error unknown_variant(In tag, std::string_view text, std::span<const std::string_view> variants) {
  std::string m = variants.empty()
                      ? fmt::format("unknown variant `{}`, there are no variants", text)
                      : fmt::format("unknown variant `{}`, expected {}", text, one_of(variants));
  // Placed after the tag value that named the unknown variant.
  return Error{std::move(m), after_value(tag)};
}

Error custom(In in, std::string message) { return Error{std::move(message), after_value(in)}; }

// Two names are joined with "or". Three or more become "one of `a`, `b`, `c`", with no "or" before
// the last.
std::string one_of(std::span<const std::string_view> names) {
  switch (names.size()) {
    case 0: return "";
    case 1: return fmt::format("`{}`", names[0]);
    case 2: return fmt::format("`{}` or `{}`", names[0], names[1]);
    default: {
      std::string out = "one of ";
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out += ", ";
        out += fmt::format("`{}`", names[i]);
      }
      return out;
    }
  }
}

std::expected<bool, Error> read_bool(In in) {
  if (!in.value.is_bool()) return std::unexpected(invalid_type(in, "a boolean"));
  return in.value.as_bool();
}

std::expected<std::string, Error> read_string(In in) {
  if (!in.value.is_string()) return std::unexpected(invalid_type(in, "a string"));
  // Returns a copy of the parsed string; the Value keeps its own.
  return in.value.as_string();
}

std::expected<std::uint8_t, Error> read_u8(In in) { return read_unsigned<std::uint8_t>(in, "u8"); }
std::expected<std::uint16_t, Error> read_u16(In in) { return read_unsigned<std::uint16_t>(in, "u16"); }
std::expected<std::uint32_t, Error> read_u32(In in) { return read_unsigned<std::uint32_t>(in, "u32"); }
std::expected<std::uint64_t, Error> read_u64(In in) { return read_unsigned<std::uint64_t>(in, "u64"); }
std::expected<std::int32_t, Error> read_i32(In in) { return read_signed<std::int32_t>(in, "i32"); }
std::expected<std::int64_t, Error> read_i64(In in) { return read_signed<std::int64_t>(in, "i64"); }

// Accepts every numeric kind. Integers above 2^53 are rounded to the nearest double by the cast.
std::expected<double, Error> read_f64(In in) {
  switch (in.value.kind()) {
    case Kind::UInt: return static_cast<double>(in.value.as_uint());
    case Kind::Int: return static_cast<double>(in.value.as_int());
    case Kind::Float: return in.value.as_float();
    default: return std::unexpected(invalid_type(in, "f64"));
  }
}

}  // namespace vorn_json
