/*
 * Thin wrappers over vorn_json readers. One builds a unit-enum layout from the caller's name and
 * variant texts and returns the index of the matched variant. The other reads a value that is
 * either null or a string.
 */
#include "config/json_forms.hpp"

namespace vorn_config::json_forms {

using vorn_json::Error;
using vorn_json::In;

std::expected<std::size_t, Error> read_text_enum(In in, std::string_view expecting,
                                                 std::span<const std::string_view> variants) {
  vorn_json::UnitEnumSpec layout{expecting, variants, {}};
  return vorn_json::read_unit_enum(in, layout);
}

std::expected<std::optional<std::string>, Error> read_optional_string(In in) {
  return vorn_json::read_optional(in, [](In v) { return vorn_json::read_string(v); });
}

}  // namespace vorn_config::json_forms
