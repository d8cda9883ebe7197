// One MCP conversation (a stdio run or an HTTP session): answers initialize,
// ping, tools/list and tools/call, each request on its own so that slow tool
// calls never hold up the others.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/steady_timer.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "json/value.hpp"
#include "link/tools.hpp"

namespace vorn_link {

// The initialize result: protocol version, {"tools":{}}, server info, instructions.
vorn_json::Value server_info_value();

class McpSession : public std::enable_shared_from_this<McpSession> {
 public:
  // `executor` must serialise the session's work (a strand or a one-thread context).
  // Tool calls go to the agent socket at `socket_path`.
  explicit McpSession(boost::asio::any_io_executor executor, std::optional<std::string> socket_path = std::nullopt);

  // The response to a request, or none for notifications and client responses.
  using Reply = std::function<void(std::optional<vorn_json::Value>)>;

  // Handles one message or batch; `done` runs once, on the session's executor
  // (possibly before handle returns).
  void handle(vorn_json::Value message, Reply done);

  // Resumes once no tool call is in flight: every one has handed its reply to
  // its `done`. Run on the session's executor.
  boost::asio::awaitable<void> finish_calls();

  // Cancels the tool calls in flight; their replies are dropped.
  void close();
  bool closed() const { return closed_; }

 private:
  // A tool call in flight. Cancelling it closes its agent-socket connection,
  // so the daemon withdraws a request that waits for the human.
  struct Call {
    boost::asio::cancellation_signal signal;
    std::string id_key;  // the request's id as compact JSON
    bool cancelled = false;  // the client gave up: no reply is sent
  };

  void handle_one(const vorn_json::Value& message, Reply done);
  void call_tool(vorn_json::Value id, const vorn_json::Value* params, Reply done);
  // notifications/cancelled: the call with that request id, if any, ends unanswered.
  void cancel_call(const vorn_json::Value* params);

  boost::asio::any_io_executor executor_;
  std::shared_ptr<const VornTools> tools_;
  std::set<std::shared_ptr<Call>> calls_;
  boost::asio::steady_timer call_ended_;  // woken whenever a call leaves calls_
  bool closed_ = false;
};

}  // namespace vorn_link
