// A JSON-RPC error as the MCP layer answers it: code and message, no data.
#pragma once

#include <string>

namespace vorn_link {

inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kInternalError = -32603;

struct McpError {
  int code = kInternalError;
  std::string message;
  friend bool operator==(const McpError&, const McpError&) = default;
};

}  // namespace vorn_link
