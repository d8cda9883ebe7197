// Unit enums written as strings and internally tagged enums.
#include <fmt/format.h>

#include "json/read.hpp"
#include "json/read_members.hpp"

namespace vorn_json {
namespace {

// Exact variant names are searched before aliases, so a name that is both a variant and an alias
// gives the variant's own index.
std::optional<std::size_t> unit_variant_index(const UnitEnumSpec& spec, std::string_view name) {
  for (std::size_t i = 0; i < spec.variants.size(); ++i) {
    if (spec.variants[i] == name) return i;
  }
  for (const auto& [alias, index] : spec.aliases) {
    if (alias == name) return index;
  }
  return std::nullopt;
}

bool is_ws(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

// Builds the parser's syntax message at a byte offset of the document.
Error expected_value_at(std::string_view text, std::size_t offset) {
  return Error{"expected value", position_at(text, offset)};
}

// {"variant": null} in JSON text: the key names the variant, the value must be
// null and nothing may follow it.
std::expected<std::size_t, Error> unit_enum_object_in_text(In in, const UnitEnumSpec& spec) {
  const auto& members = in.value.members();
  // `{}` has no key to name a variant, so the error is placed at the object's end offset.
  if (members.empty()) return std::unexpected(expected_value_at(in.text, in.value.end()));
  const Member& first = members.front();
  auto index = unit_variant_index(spec, first.key);
  if (!index) {
    // Keeps unknown_variant's wording but places it after the key's closing quote instead of after
    // the whole object.
    return std::unexpected(Error{unknown_variant(in, first.key, spec.variants).message,
                                 position_at(in.text, first.key_end)});
  }
  In value = in.at(first.value);
  // For example, `{"info": 1}` fails with "invalid type: integer `1`, expected unit", placed after
  // the 1.
  if (!first.value.is_null()) return std::unexpected(invalid_type(value, "unit"));
  // A second member is refused at the first non-whitespace character after the first value, which
  // is the comma in `{"info":null,"x":1}`.
  if (members.size() > 1) {
    std::size_t i = first.value.end();
    while (i < in.text.size() && is_ws(in.text[i])) ++i;
    return std::unexpected(expected_value_at(in.text, i));
  }
  return *index;
}

// A string tag is matched against variant names only; unit-enum aliases play no part here.
std::expected<std::size_t, Error> tag_index(In tag, const TaggedSpec& spec) {
  const Value& v = tag.value;
  if (v.is_string()) {
    for (std::size_t i = 0; i < spec.variants.size(); ++i) {
      if (spec.variants[i] == v.as_string()) return i;
    }
    return std::unexpected(unknown_variant(tag, v.as_string(), spec.variants));
  }
  // A parsed or buffered value may give the variant's index instead of its name.
  if (v.kind() == Kind::UInt && tag.source != Source::Text) {
    // With 3 variants, a tag of 5 gives "invalid value: integer `5`, expected variant index 0 <= i
    // < 3". The index is accepted for Value and Content, never for Text.
    if (v.as_uint() < spec.variants.size()) return static_cast<std::size_t>(v.as_uint());
    return std::unexpected(
        invalid_value(tag, fmt::format("variant index 0 <= i < {}", spec.variants.size())));
  }
  // Any other kind, such as a boolean or a float, is refused as a "variant identifier".
  return std::unexpected(invalid_type(tag, "variant identifier"));
}

}  // namespace

std::expected<std::size_t, Error> read_unit_enum(In in, const UnitEnumSpec& spec) {
  const Value& v = in.value;
  if (v.is_string()) {
    if (auto index = unit_variant_index(spec, v.as_string())) return *index;
    return std::unexpected(unknown_variant(in, v.as_string(), spec.variants));
  }
  // In text a unit enum is only a string or a one-key object. Anything else gets the syntax error
  // "expected value" one past the value's first character.
  if (in.source == Source::Text) {
    if (v.is_object()) return unit_enum_object_in_text(in, spec);
    return std::unexpected(expected_value_at(in.text, std::size_t{v.begin()} + 1));
  }
  if (v.is_object()) {
    auto members = detail::members_in_order(in);
    // members_in_order collapses repeated keys for Source::Value, so `{"a":null,"a":null}` counts
    // as a single key there but as two for Content.
    if (members.size() != 1) return std::unexpected(invalid_value(in, "map with a single key"));
    auto index = unit_variant_index(spec, members[0]->key);
    if (!index) return std::unexpected(unknown_variant(in, members[0]->key, spec.variants));
    if (!members[0]->value.is_null()) return std::unexpected(invalid_type(in.at(members[0]->value), "unit"));
    return *index;
  }
  return std::unexpected(invalid_type(in, "string or map"));
}

// Object: every member named like the tag is checked wherever it sits. A second one is a
// duplicate, and a bad tag value stops the scan at once. Array: only the first element is the tag.
// An empty object or empty array fails with "missing field" for the tag.
std::expected<std::size_t, Error> read_tag(In in, const TaggedSpec& spec) {
  if (in.value.is_object()) {
    std::optional<std::size_t> index;
    for (const Member* m : detail::members_in_order(in)) {
      if (m->key != spec.tag) continue;
      if (index) return std::unexpected(duplicate_field(in, *m, spec.tag));
      auto found = tag_index(in.at(m->value), spec);
      if (!found) return found;
      index = *found;
    }
    if (!index) return std::unexpected(missing_field(in, spec.tag));
    return *index;
  }
  if (in.value.is_array()) {
    const auto& items = in.value.items();
    if (items.empty()) return std::unexpected(missing_field(in, spec.tag));
    return tag_index(in.at(items.front()), spec);
  }
  return std::unexpected(invalid_type(in, spec.expecting));
}

// Object: the members named like the tag are dropped and the rest go to read_fields. Array:
// element 0 is skipped, and a surplus is always worded as "elements in sequence" and counted
// without the tag. For 2 fields, ["T", 1, 2, 3] gives "invalid length 3, expected 2 elements in
// sequence".
std::expected<void, Error> read_variant(In in, const TaggedSpec& tagged, const StructSpec& variant,
                                        const FieldReader& read_field) {
  // The variant's fields were buffered while the tag was looked for, so they are
  // read without positions; a parsed value keeps its own rules.
  In body = in.as(in.source == Source::Value ? Source::Value : Source::Content);
  if (in.value.is_object()) {
    std::vector<const Member*> members;
    for (const Member* m : detail::members_in_order(in)) {
      if (m->key != tagged.tag) members.push_back(m);
    }
    return detail::read_fields(body, members, variant, read_field);
  }
  if (in.value.is_array() && !in.value.items().empty()) {
    std::span<const Value> rest(in.value.items());
    return detail::read_items(body, rest.subspan(1), variant, read_field,
                              detail::TooLong::ElementsInSequence);
  }
  // An empty array, or any kind other than array or object, fails with the enum's own expecting
  // text.
  return std::unexpected(invalid_type(in, tagged.expecting));
}

}  // namespace vorn_json
