/*
 * Runs the MCP method set for one session. handle takes a message or batch and answers the fixed
 * methods at once. tools/call starts a coroutine on the executor, and its completion delivers the
 * reply through the Reply callback. Running calls sit in calls_, each with its own cancellation
 * signal, so a cancelled notification, abandon or close can stop them. Each call that ends cancels
 * call_ended_, which wakes finish_calls. Answers carry receipts, and handed_on tells each receipt
 * whether the answer reached the client.
 */
#include "link/mcp_session.hpp"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <exception>
#include <utility>
#include <vector>

#include "json/write.hpp"
#include "link/jsonrpc.hpp"
#include "link/server_info.hpp"

namespace vorn_link {
namespace {

namespace asio = boost::asio;
using vorn_json::Value;

// A failed tool call is a tool result all the same, flagged so that clients
// do not read it as a success.
Value tool_result(const ToolReply& reply) {
  // The reply becomes a single text content item, and isError carries reply.is_error.
  Value content = Value::array().push(Value::object().set("type", "text").set("text", reply.text));
  return Value::object().set("content", std::move(content)).set("isError", reply.is_error);
}

Value tools_list_value(const VornTools& tools) {
  Value list = Value::array();
  for (const auto& entry : tools.list_tools()) list.push(to_value(entry));
  return Value::object().set("tools", std::move(list));
}

}  // namespace

// Clearing after telling means a later handed_on call finds no receipts, so each receipt is told
// at most once.
void Answer::handed_on(bool reached) {
  for (const auto& r : receipts) r->tell(reached);
  receipts.clear();
}

Value server_info_value() {
  return Value::object()
      .set("protocolVersion", std::string(kProtocolVersion))
      .set("capabilities", Value::object().set("tools", Value::object()))
      .set("serverInfo",
           Value::object().set("name", std::string(kServerName)).set("version", std::string(kServerVersion)))
      .set("instructions", std::string(kInstructions));
}

McpSession::McpSession(asio::any_io_executor executor, std::optional<std::string> socket_path)
    : executor_(std::move(executor)),
      tools_(std::make_shared<const VornTools>(std::move(socket_path))),
      call_ended_(executor_) {}

void McpSession::handle(Value message, Reply done) {
  if (!message.is_array()) {
    handle_one(message, std::move(done));
    return;
  }
  if (message.items().empty()) {
    done(jsonrpc::error(Value(), McpError{kInvalidRequest, "Invalid request: empty batch"}));
    return;
  }
  // A batch: answer once every member is done, with the responses in one array.
  struct Batch {
    std::size_t pending = 0;
    std::vector<std::optional<Value>> answers;
    std::vector<std::shared_ptr<AnswerReceipt>> receipts;  // of every member: they reach the client together
    Reply done;
  };
  auto batch = std::make_shared<Batch>();
  batch->pending = message.items().size();
  batch->answers.resize(batch->pending);
  batch->done = std::move(done);
  for (std::size_t i = 0; i < message.items().size(); ++i) {
    handle_one(message.items()[i], [batch, i](Answer answer) {
      batch->answers[i] = std::move(answer.message);
      for (auto& r : answer.receipts) batch->receipts.push_back(std::move(r));
      // Only the last member to finish builds the reply. For example, a batch of two requests and
      // one notification fills two slots and leaves one nullopt, so the array holds 2 responses.
      if (--batch->pending != 0) return;
      Value out = Value::array();
      for (auto& a : batch->answers) {
        if (a) out.push(std::move(*a));
      }
      // A batch of only notifications and responses gives an empty array, which becomes no answer
      // at all.
      Answer whole = out.items().empty() ? Answer(std::nullopt) : Answer(std::move(out));
      whole.receipts = std::move(batch->receipts);
      batch->done(std::move(whole));
    });
  }
}

void McpSession::handle_one(const Value& message, Reply done) {
  const jsonrpc::Message m = jsonrpc::classify(message);
  switch (m.shape) {
    case jsonrpc::Shape::Invalid: {
      // For an invalid message, the id is echoed whatever its type if the message is an object
      // that has one; otherwise the error carries a null id.
      const Value* id = message.is_object() ? message.find("id") : nullptr;
      done(jsonrpc::error(id ? *id : Value(), McpError{kInvalidRequest, "Invalid request"}));
      return;
    }
    case jsonrpc::Shape::Notification:
      // Cancellation is the only notification acted on; every other notification is acknowledged
      // silently.
      if (m.method == "notifications/cancelled") cancel_call(m.params);
      // Notifications need no reply.
      done(std::nullopt);
      return;
    case jsonrpc::Shape::Response:
      // Answers to requests we never send need no reply.
      done(std::nullopt);
      return;
    case jsonrpc::Shape::Request:
      break;
  }
  const Value empty_object = Value::object();
  if (m.method == "initialize") {
    // Absent params are accepted; only params that are present but not an object are refused.
    if (m.params != nullptr && !m.params->is_object()) {
      done(jsonrpc::error(m.id, McpError{kInvalidParams, "Invalid params: expected an object"}));
      return;
    }
    done(jsonrpc::result(m.id, server_info_value()));
  } else if (m.method == "ping") {
    done(jsonrpc::result(m.id, Value::object()));
  } else if (m.method == "tools/list") {
    done(jsonrpc::result(m.id, tools_list_value(*tools_)));
  } else if (m.method == "tools/call") {
    call_tool(m.id, m.params, std::move(done));
  } else if (m.method == "prompts/list") {
    done(jsonrpc::result(m.id, Value::object().set("prompts", Value::array())));
  } else if (m.method == "resources/list") {
    done(jsonrpc::result(m.id, Value::object().set("resources", Value::array())));
  } else if (m.method == "resources/templates/list") {
    done(jsonrpc::result(m.id, Value::object().set("resourceTemplates", Value::array())));
  } else if (m.method == "completion/complete") {
    done(jsonrpc::result(m.id, Value::object().set("completion", Value::object().set("values", Value::array()))));
  } else {
    done(jsonrpc::error(m.id, McpError{kMethodNotFound, "Method not found"}));
  }
}

// Malformed params are answered at once. A well-formed call on a closed session gets no answer at
// all rather than an error.
void McpSession::call_tool(Value id, const Value* params, Reply done) {
  if (params == nullptr || !params->is_object()) {
    done(jsonrpc::error(id, McpError{kInvalidParams, "Invalid params: expected an object"}));
    return;
  }
  const Value* name = params->find("name");
  if (name == nullptr || !name->is_string()) {
    done(jsonrpc::error(id, McpError{kInvalidParams, "Invalid params: missing tool name"}));
    return;
  }
  std::optional<Value> arguments;
  if (const Value* a = params->find("arguments"); a != nullptr && !a->is_null()) {
    if (!a->is_object()) {
      done(jsonrpc::error(id, McpError{kInvalidParams, "Invalid params: arguments must be an object"}));
      return;
    }
    arguments = *a;
  }
  // Any "task" member, whatever its value, asks for the call as a task.
  const bool as_task = params->find("task") != nullptr;
  if (closed_) {
    done(std::nullopt);
    return;
  }

  auto call = std::make_shared<Call>();
  // Calls are matched by the compact JSON text of their id, so the string "1" (key "\"1\"") and
  // the integer 1 (key "1") never match each other.
  call->id_key = vorn_json::to_compact(id);
  // Registered before spawning, so a cancel that arrives before the coroutine runs still finds the
  // call.
  calls_.insert(call);
  // self keeps the session alive until the completion handler runs, and the coroutine holds its
  // own reference to the tools.
  auto self = shared_from_this();
  auto tools = tools_;
  asio::co_spawn(
      executor_,
      [tools, tool = name->as_string(), args = std::move(arguments), as_task]() -> asio::awaitable<ToolCallResult> {
        ToolCallResult r = co_await tools->call_tool(tool, args, as_task);
        co_return r;
      },
      asio::bind_cancellation_slot(call->signal.slot(), [self, call, id = std::move(id), done = std::move(done)](
                                                            std::exception_ptr e, ToolCallResult r) {
        self->calls_.erase(call);
        // On a closed session, or for a cancelled call, even a finished result is dropped, so a
        // cancelled request never gets a response.
        if (self->closed_ || call->cancelled) {
          done(std::nullopt);
        } else if (e) {
          done(jsonrpc::error(id, McpError{kInternalError, "Internal error"}));
        } else if (!r) {
          done(jsonrpc::error(id, r.error()));
        } else {
          Answer answer(jsonrpc::result(id, tool_result(*r)));
          if (r->receipt) answer.receipts.push_back(std::move(r->receipt));
          done(std::move(answer));
        }
        // The timer's cancellation, not its expiry, is what tells finish_calls to check calls_
        // again.
        self->call_ended_.cancel();
      }));
}

// Returns true once no call is running, or false as soon as reader_gone reports true. With
// reader_gone set it checks again every `every`; without it, it waits until a call ends. Wait
// errors, including the abort from call_ended_.cancel(), are absorbed by redirect_error.
asio::awaitable<bool> McpSession::finish_calls(std::function<bool()> reader_gone, std::chrono::milliseconds every) {
  while (!calls_.empty()) {
    if (reader_gone && reader_gone()) co_return false;
    boost::system::error_code ec;
    if (reader_gone)
      call_ended_.expires_after(every);
    else
      call_ended_.expires_at(asio::steady_timer::time_point::max());
    co_await call_ended_.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  }
  co_return true;
}

void McpSession::close() {
  // Set first, so every call ended by the signals below answers nothing.
  closed_ = true;
  // Taken out before the signals fire, so completion handlers that erase from calls_ find it
  // already empty.
  auto calls = std::move(calls_);
  calls_.clear();
  for (const auto& c : calls) c->signal.emit(asio::cancellation_type::terminal);
}

// Collects only request ids; notifications, responses and invalid members add nothing. For
// example, a batch of a request with id 7 and a notification gives [7].
std::vector<Value> McpSession::request_ids(const Value& message) {
  std::vector<Value> ids;
  auto add = [&ids](const Value& one) {
    const jsonrpc::Message m = jsonrpc::classify(one);
    if (m.shape == jsonrpc::Shape::Request) ids.push_back(m.id);
  };
  if (message.is_array()) {
    for (const auto& one : message.items()) add(one);
  } else {
    add(message);
  }
  return ids;
}

// Only calls still running are cancelled; the ids of requests already answered match no entry.
void McpSession::abandon(const std::vector<Value>& ids) {
  for (const auto& id : ids) cancel_request(id);
}

void McpSession::cancel_call(const Value* params) {
  const Value* request_id = params != nullptr && params->is_object() ? params->find("requestId") : nullptr;
  // Null, boolean and object requestIds are ignored. Any number passes here, but only keys from
  // string or integer ids were ever registered.
  if (request_id == nullptr || !(request_id->is_string() || request_id->is_number())) return;
  cancel_request(*request_id);
}

void McpSession::cancel_request(const Value& request_id) {
  const std::string key = vorn_json::to_compact(request_id);
  for (const auto& c : calls_) {
    // Entries already cancelled are skipped, and only the first live match is cancelled, so with
    // two calls sharing an id, a second cancel stops the other one.
    if (c->id_key != key || c->cancelled) continue;
    c->cancelled = true;
    c->signal.emit(asio::cancellation_type::terminal);
    return;
  }
}

}  // namespace vorn_link
