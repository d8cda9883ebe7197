// What the human sees of an agent request: the fields that say what it does,
// and, once approved, whether its execution succeeded.
#pragma once

#include <optional>
#include <string>

#include "core/execution_outcome.hpp"
#include "json/value.hpp"
#include "proto/daemon_messages.hpp"
#include "proto/mcp_request.hpp"
#include "proto/mcp_response.hpp"

namespace zere_zover {

// The outcome of executing a request, as its agent was answered.
using ExecutionOutcome = vorn_core::ExecutionOutcome;

// Failure for error replies and transfers, swaps or connections that report
// success false; success with the signature otherwise (a swap's with what it
// cost beyond its quote, when it cost anything, as its `error` text).
ExecutionOutcome execution_outcome(const McpResponse& response);

// {"error": text or null, "signature": text or null, "success": bool}
vorn_json::Value to_value(const ExecutionOutcome& outcome);

// The request's own fields that decide what it does (wallet, amount,
// recipient, mints, slippage, a key's grants), keys in byte order. Key tokens
// and pairing URIs are secrets and never appear.
vorn_json::Value request_details(const McpRequest& request);

// The one event of a decided or closed request: {"outcome": outcome or null,
// "reason" (only for a request closed without a decision), "request_id",
// "status": "Approved" or "Denied"}; the outcome only for an approved request
// that was executed.
DaemonEvent request_resolved_event(std::string request_id, std::string status,
                                   std::optional<ExecutionOutcome> outcome,
                                   std::optional<std::string> reason = std::nullopt);

}  // namespace zere_zover
