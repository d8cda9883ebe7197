/*
 * Reads a record's fields out of a parsed JSON object or array and reports missing, duplicate,
 * unknown and surplus fields. For an object, read_struct first asks members_in_order which members
 * to visit, then read_fields matches each one to a field by name or alias. For an array,
 * read_items takes the values in declared field order. Both hand each value to the caller's
 * read_field with the field's index, so nothing is stored here. read_struct picks how a too-long
 * array is refused from the source of the value.
 */
#include <algorithm>

#include <fmt/format.h>

#include "json/read.hpp"
#include "json/read_members.hpp"

namespace vorn_json {
namespace detail {

// For Text and Content the members come back untouched in written order. For Value they are sorted
// by key, and only the last of each run of equal keys is kept.
std::vector<const Member*> members_in_order(In object) {
  const auto& members = object.value.members();
  std::vector<const Member*> out;
  out.reserve(members.size());
  for (const auto& m : members) out.push_back(&m);
  if (object.source != Source::Value) return out;
  // Pointers into one vector compare in written order, which keeps equal keys stable.
  std::sort(out.begin(), out.end(), [](const Member* a, const Member* b) {
    int c = a->key.compare(b->key);
    return c != 0 ? c < 0 : a < b;
  });
  std::vector<const Member*> unique;
  unique.reserve(out.size());
  // After sorting, equal keys sit next to each other in written order, so skipping any member
  // whose successor has the same key keeps the last one. For example, keys written b, a, b sort to
  // a, b(first), b(second), and the result is a, b(second).
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i + 1 < out.size() && out[i + 1]->key == out[i]->key) continue;
    unique.push_back(out[i]);
  }
  return unique;
}

namespace {

// The first field in declared order whose name, or whose alias if it has one, equals the key gives
// the index.
std::optional<std::size_t> field_index(const StructSpec& spec, std::string_view key) {
  for (std::size_t i = 0; i < spec.fields.size(); ++i) {
    const Field& f = spec.fields[i];
    if (f.name == key || (!f.alias.empty() && f.alias == key)) return i;
  }
  return std::nullopt;
}

// Builds texts such as "struct X with 1 element" or "struct X with 3 elements".
std::string with_elements(std::string_view expecting, std::size_t n) {
  return fmt::format("{} with {} element{}", expecting, n, n == 1 ? "" : "s");
}

std::string in_sequence(std::size_t n) {
  return fmt::format("{} element{} in sequence", n, n == 1 ? "" : "s");
}

}  // namespace

// `seen` is kept per field index, so a key and its alias both present count as a duplicate and are
// reported under the field's declared name. A failing read_field stops at once, and later members
// are not read. Required fields are checked only after every member has been visited, in declared
// order.
std::expected<void, Error> read_fields(In object, std::span<const Member* const> members,
                                       const StructSpec& spec, const FieldReader& read_field) {
  std::vector<bool> seen(spec.fields.size(), false);
  for (const Member* m : members) {
    auto index = field_index(spec, m->key);
    if (!index) {
      if (spec.deny_unknown) {
        // The unknown-field message lists declared names only; aliases are not included.
        std::vector<std::string_view> names;
        for (const Field& f : spec.fields) names.push_back(f.name);
        return std::unexpected(unknown_field(object, *m, names));
      }
      continue;
    }
    if (seen[*index]) return std::unexpected(duplicate_field(object, *m, spec.fields[*index].name));
    seen[*index] = true;
    if (auto r = read_field(*index, object.at(m->value)); !r) return r;
  }
  for (std::size_t i = 0; i < spec.fields.size(); ++i) {
    if (!seen[i] && spec.fields[i].required) {
      return std::unexpected(missing_field(object, spec.fields[i].name));
    }
  }
  return {};
}

// Walks the declared fields, not the items. A field past the end of `items` must have
// array_default, and the first one without it fails with its index. For fields [req, def, req] and
// one item, index 1 is skipped and index 2 fails: "invalid length 2, expected struct X with 3
// elements".
std::expected<void, Error> read_items(In array, std::span<const Value> items, const StructSpec& spec,
                                      const FieldReader& read_field, TooLong too_long) {
  const std::size_t n = spec.fields.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i < items.size()) {
      if (auto r = read_field(i, array.at(items[i])); !r) return r;
    } else if (!spec.fields[i].array_default) {
      return std::unexpected(invalid_length(array, i, with_elements(spec.expecting, n)));
    }
  }
  if (items.size() <= n) return {};
  // Surplus example: 2 fields and 4 items give "invalid length 4, ..." with the full item count,
  // worded by `too_long`.
  switch (too_long) {
    case TooLong::TrailingCharacters:
      return std::unexpected(
          Error{"trailing characters", position_at(array.text, std::size_t{items[n].begin()} + 1)});
    case TooLong::FewerElements:
      return std::unexpected(invalid_length(array, items.size(), "fewer elements in array"));
    case TooLong::ElementsInSequence:
      return std::unexpected(invalid_length(array, items.size(), in_sequence(n)));
  }
  // Reached only for a `too_long` outside the three enumerators.
  return {};
}

}  // namespace detail

std::expected<void, Error> read_struct(In in, const StructSpec& spec, const FieldReader& read_field) {
  if (in.value.is_object()) {
    auto members = detail::members_in_order(in);
    return detail::read_fields(in, members, spec, read_field);
  }
  if (in.value.is_array()) {
    // Text reports "trailing characters", Value reports "fewer elements in array", and Content
    // reports "N elements in sequence".
    auto too_long = in.source == Source::Text    ? detail::TooLong::TrailingCharacters
                    : in.source == Source::Value ? detail::TooLong::FewerElements
                                                 : detail::TooLong::ElementsInSequence;
    return detail::read_items(in, in.value.items(), spec, read_field, too_long);
  }
  return std::unexpected(invalid_type(in, spec.expecting));
}

}  // namespace vorn_json
