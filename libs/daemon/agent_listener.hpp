// The agent socket: one request per line in, one response per line out. A
// request with a key token runs at once when the key allows it; every other
// request waits for the human's decision in the terminal or web interface.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "daemon/event_bus.hpp"
#include "daemon/local_socket.hpp"
#include "proto/mcp_request.hpp"
#include "proto/mcp_response.hpp"
#include "service/approval.hpp"
#include "service/service_state.hpp"

namespace dadur::agent_listener {

using vorn_service::StateHandle;

inline constexpr std::size_t kMaxLineBytes = 1'048'576;  // line feed included
inline constexpr std::string_view kLogTarget = "dadur::agent_listener";

// How long a request without a key waits for the human (tests shorten it).
struct AgentOptions {
  std::chrono::steady_clock::duration approval_wait = vorn_service::kApprovalWait;
};

// Serves an already bound listener until it is closed.
boost::asio::awaitable<void> serve(std::shared_ptr<Acceptor> acceptor, StateHandle state, EventSender events,
                                   AgentOptions options = {});

// Binds `socket_path` and serves connections until cancelled. Returns only when
// binding fails.
boost::asio::awaitable<void> run(std::filesystem::path socket_path, StateHandle state, EventSender events,
                                 AgentOptions options = {});

// Serves one connection until end of input or an I/O error (the error text).
boost::asio::awaitable<std::expected<void, std::string>> handle_agent_connection(Socket stream, StateHandle state,
                                                                                EventSender events,
                                                                                AgentOptions options = {});

// The approval route: store, park, announce, wait for the decision.
boost::asio::awaitable<zere_zover::McpResponse> dispatch_pending(StateHandle state, EventSender events,
                                                                 zere_zover::McpRequest request,
                                                                 AgentOptions options = {});

// The key route: an Active key whose rules allow the request runs it at once and
// records the use; a broken rule is answered, or asked of the human when the key
// falls back to approval.
boost::asio::awaitable<zere_zover::McpResponse> dispatch_with_slk(StateHandle state, EventSender events,
                                                                  std::string token, zere_zover::McpRequest request,
                                                                  AgentOptions options = {});

// Executes a request that was allowed. The caller holds no guard on the state.
boost::asio::awaitable<zere_zover::McpResponse> dispatch_approved(StateHandle state, zere_zover::McpRequest request);

// One compact response line; false when the write failed.
boost::asio::awaitable<bool> write_response(Socket& socket, const zere_zover::McpResponse& response);

// An "error" response that carries the request's id.
inline zere_zover::McpResponse mcp_error(std::string request_id, std::string message) {
  return zere_zover::error_response(std::optional<std::string>(std::move(request_id)), std::move(message));
}

std::string extract_request_id(const zere_zover::McpRequest& request);
std::string request_action_name(const zere_zover::McpRequest& request);
std::string request_description(const zere_zover::McpRequest& request);

}  // namespace dadur::agent_listener
