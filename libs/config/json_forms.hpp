// Reading and writing helpers shared by the configuration records' JSON forms.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "json/read.hpp"
#include "json/value.hpp"

namespace vorn_config::json_forms {

// An enumeration written as its lower-case text form. Also takes the object form
// with one key naming the variant and the value null ({"info":null}).
std::expected<std::size_t, vorn_json::Error> read_text_enum(vorn_json::In in, std::string_view expecting,
                                                            std::span<const std::string_view> variants);

// null means not set; anything else must be a string.
std::expected<std::optional<std::string>, vorn_json::Error> read_optional_string(vorn_json::In in);

// Turns a record's field-by-field reader result into the record.
template <class T>
std::expected<T, vorn_json::Error> finish(std::expected<void, vorn_json::Error> r, T&& value) {
  if (!r) return std::unexpected(std::move(r.error()));
  return std::forward<T>(value);
}

}  // namespace vorn_config::json_forms
