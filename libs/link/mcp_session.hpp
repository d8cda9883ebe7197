// One MCP conversation (a stdio run or an HTTP session): answers initialize,
// ping, tools/list and tools/call, each request on its own so that slow tool
// calls never hold up the others.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "json/value.hpp"
#include "link/tools.hpp"

namespace vorn_link {

// The initialize result: protocol version, {"tools":{}}, server info, instructions.
vorn_json::Value server_info_value();

// One message for the client (none for notifications and client responses),
// and the receipts of the paying calls whose replies it carries: the transport
// tells them whether it reached the client. Untold, they count as not.
struct Answer {
  std::optional<vorn_json::Value> message;
  std::vector<std::shared_ptr<AnswerReceipt>> receipts;

  Answer(std::nullopt_t) {}  // NOLINT: implicit, as the message it stands for
  Answer(std::optional<vorn_json::Value> m) : message(std::move(m)) {}  // NOLINT
  Answer(vorn_json::Value m) : message(std::move(m)) {}                 // NOLINT

  void handed_on(bool reached);
};

class McpSession : public std::enable_shared_from_this<McpSession> {
 public:
  // `executor` must serialise the session's work (a strand or a one-thread context).
  // Tool calls go to the agent socket at `socket_path`.
  explicit McpSession(boost::asio::any_io_executor executor, std::optional<std::string> socket_path = std::nullopt);

  // The response to a request, or none for notifications and client responses.
  using Reply = std::function<void(Answer)>;

  // Handles one message or batch; `done` runs once, on the session's executor
  // (possibly before handle returns).
  void handle(vorn_json::Value message, Reply done);

  // Resumes once no tool call is in flight (every one has handed its reply to
  // its `done`: true), or once `reader_gone`, asked every `every`, says that
  // nobody is left to read the replies (false: the calls still in flight are
  // not waited for). Run on the session's executor.
  boost::asio::awaitable<bool> finish_calls(std::function<bool()> reader_gone = {},
                                            std::chrono::milliseconds every = std::chrono::milliseconds(100));

  // The ids of the requests in a message or batch, for abandon.
  static std::vector<vorn_json::Value> request_ids(const vorn_json::Value& message);
  // Nobody reads the answers to these requests any more: their calls in
  // flight end unanswered, as if the client had cancelled them.
  void abandon(const std::vector<vorn_json::Value>& ids);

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
  void cancel_request(const vorn_json::Value& request_id);

  boost::asio::any_io_executor executor_;
  std::shared_ptr<const VornTools> tools_;
  std::set<std::shared_ptr<Call>> calls_;
  boost::asio::steady_timer call_ended_;  // woken whenever a call leaves calls_
  bool closed_ = false;
};

}  // namespace vorn_link
