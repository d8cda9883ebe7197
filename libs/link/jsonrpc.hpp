// JSON-RPC 2.0 message shapes as the MCP layer exchanges them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "json/value.hpp"
#include "link/mcp_error.hpp"

namespace vorn_link::jsonrpc {

enum class Shape { Request, Notification, Response, Invalid };

struct Message {
  Shape shape = Shape::Invalid;
  std::string method;                        // requests and notifications
  vorn_json::Value id;                       // requests (string or integer); null otherwise
  const vorn_json::Value* params = nullptr;  // points into the classified value
};

// What one JSON value is. "jsonrpc" must be "2.0"; an id must be a string or an integer.
Message classify(const vorn_json::Value& v);

vorn_json::Value result(const vorn_json::Value& id, vorn_json::Value result);
vorn_json::Value error(const vorn_json::Value& id, const McpError& e);

bool is_initialize_request(const vorn_json::Value& v);

// Whether the value is a JSON-RPC message: one request, notification or
// response, or a non-empty batch of them.
bool is_message(const vorn_json::Value& v);

}  // namespace vorn_link::jsonrpc
