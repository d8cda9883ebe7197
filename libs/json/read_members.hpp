// Shared steps of the record and tagged-enum readers.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "json/read.hpp"

namespace vorn_json::detail {

// The members a reader visits: all of them in written order for Text and
// Content; for Value one per key (the last), in byte order of the keys.
std::vector<const Member*> members_in_order(In object);

// Matches members to fields by name or alias and reads them through `read_field`,
// then reports the first required field missing in declared order.
std::expected<void, Error> read_fields(In object, std::span<const Member* const> members,
                                       const StructSpec& spec, const FieldReader& read_field);

// How a value list that is longer than the record is refused.
enum class TooLong { TrailingCharacters, FewerElements, ElementsInSequence };

// The array form: values in declared order, trailing defaults allowed.
std::expected<void, Error> read_items(In array, std::span<const Value> items, const StructSpec& spec,
                                      const FieldReader& read_field, TooLong too_long);

}  // namespace vorn_json::detail
