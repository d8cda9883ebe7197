// Turning a tool call's arguments into the tool's input record. Only the JSON
// kind of each value and the range of integers are checked; texts pass as given.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "core/json_binding.hpp"
#include "json/value.hpp"
#include "link/mcp_error.hpp"

namespace vorn_link {

inline constexpr std::string_view kDecodeFailurePrefix = "failed to deserialize parameters: ";

// Members in byte order of their keys, one per key (the last one written wins),
// at every depth: the order in which decoding meets them.
vorn_json::Value normalized_arguments(const std::optional<vorn_json::Value>& arguments);

McpError decode_failure(const vorn_json::Error& e);

// An absent `arguments` is the empty object. A failure is the invalid-params error
// "failed to deserialize parameters: <reader text>".
template <class Input>
std::expected<Input, McpError> decode_tool_arguments(const std::optional<vorn_json::Value>& arguments) {
  const vorn_json::Value args = normalized_arguments(arguments);
  auto record = vorn_json::from_value(args, [](vorn_json::In in) { return vorn_core::json::Codec<Input>::read(in); });
  if (!record) return std::unexpected(decode_failure(record.error()));
  return std::move(*record);
}

}  // namespace vorn_link
