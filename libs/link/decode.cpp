/*
 * Prepares tool-call arguments for decoding, with an absent value treated as the empty object, and
 * wraps decode errors as invalid-params failures.
 */
#include "link/decode.hpp"

#include "json/write.hpp"

namespace vorn_link {

vorn_json::Value normalized_arguments(const std::optional<vorn_json::Value>& arguments) {
  vorn_json::Value args = arguments ? *arguments : vorn_json::Value::object();
  vorn_json::sort_keys(args);
  return args;
}

McpError decode_failure(const vorn_json::Error& e) {
  return McpError{kInvalidParams, std::string(kDecodeFailurePrefix) + e.message};
}

}  // namespace vorn_link
