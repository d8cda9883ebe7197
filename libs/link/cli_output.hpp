// How an agent command shows its outcome: the reply as text or as indented
// JSON on standard output, failure lines on standard error, and the exit status.
#pragma once

#include <string>
#include <string_view>

#include "link/socket.hpp"
#include "proto/mcp_response.hpp"

namespace vorn_link::cli {

// Text for the two streams and the exit status (0 or 1).
struct Printed {
  int status = 0;
  std::string out;
  std::string err;
  bool operator==(const Printed&) const = default;
};

inline constexpr std::string_view kConnErrorPrefix = "ERROR: Could not reach VORN TUI: ";

// The reply's JSON, two-space indented, and a line feed, on standard output.
// Status 0: the caller decides the status.
Printed print_json(const zere_zover::McpResponse& reply);

// "ERROR: Could not reach VORN TUI: <why>", status 1.
Printed print_conn_error(const SocketError& error);

// A reply the command did not expect: its JSON in JSON mode, else "ERROR: ...",
// "SLK ERROR: ..." or "ERROR: Unexpected response type" on standard error; status 1.
Printed print_error_response(const zere_zover::McpResponse& reply, bool json);

// The whole outcome of a command that expects replies of type `expected`.
Printed render_outcome(std::string_view expected, const SocketResult& outcome, bool json);

}  // namespace vorn_link::cli
