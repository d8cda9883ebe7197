// The agent socket: one request per line in, one response per line out. A
// request with a key token is handed to the service's key route
// (service/keyed_request.hpp); every other request, and a keyed one the key
// leaves to the human, takes the service's approval road (service/approval.hpp).
// This file reads, hands over and writes back.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <boost/asio/awaitable.hpp>

#include "daemon/event_bus.hpp"
#include "daemon/local_socket.hpp"
#include "proto/mcp_request.hpp"
#include "proto/mcp_response.hpp"
#include "service/agent_executor.hpp"
#include "service/approval.hpp"
#include "service/keyed_request.hpp"
#include "service/state_handle.hpp"
#include "service/wait_clock.hpp"

namespace dadur::agent_listener {

using vorn_service::StateHandle;

inline constexpr std::size_t kMaxLineBytes = 1'048'576;  // line feed included
inline constexpr std::string_view kLogTarget = "dadur::agent_listener";

// Descriptors that agents can never take: the client socket's connections, the
// database, the relay and WalletConnect connections and the daemon's own.
inline constexpr std::size_t kReservedDescriptors = 96;

struct AgentOptions {
  // How long a request without a key waits for the human (tests shorten it),
  // on this clock (tests move theirs by hand; it must outlive the daemon).
  // Plain values only: options are often built inside a co_await, where g++ 12
  // may destroy a temporary twice.
  std::chrono::steady_clock::duration approval_wait = vorn_service::kApprovalWait;
  const vorn_service::WaitClock* clock = vorn_service::steady_wait_clock();
  // Agent connections open at once; fewer when the descriptor limit is lower
  // (see agent_connection_cap). Connections beyond get one error line.
  std::size_t max_connections = 512;
  // Bytes of unfinished lines that all agent connections may hold together
  // (real requests are a few KiB; a whole line is 1 MiB at most).
  std::size_t max_buffered_bytes = 32u << 20;
  // A connection that sends nothing for this long is closed; its place goes back.
  std::optional<std::chrono::milliseconds> first_input_timeout = std::chrono::seconds(30);
};

// `wanted`, lowered so that kReservedDescriptors stay free under the process's
// open-files limit (at least 1).
std::size_t agent_connection_cap(std::size_t wanted);

// Serves an already bound listener until it is closed.
boost::asio::awaitable<void> serve(std::shared_ptr<Acceptor> acceptor, StateHandle state, EventSender events,
                                   AgentOptions options = {});

// Binds `socket_path` and serves connections until cancelled. Returns only when
// binding fails.
boost::asio::awaitable<void> run(std::filesystem::path socket_path, StateHandle state, EventSender events,
                                 AgentOptions options = {});

// Serves one connection until end of input or an I/O error (the error text).
// With a ticket, its unfinished input is charged to the listener's budget.
boost::asio::awaitable<std::expected<void, std::string>> handle_agent_connection(
    Socket stream, StateHandle state, EventSender events, AgentOptions options = {},
    ziza_dodezi::ConnectionTicket* ticket = nullptr);

using vorn_service::WaiterGone;

// The approval road up to the wait for the human: a request that needs no
// human, or that cannot be parked, has its answer at once; any other is
// parked, announced on `events`, and waits in finish_pending.
using PendingStart = std::variant<zere_zover::McpResponse, vorn_service::ParkedRequest>;
boost::asio::awaitable<PendingStart> start_pending(
    StateHandle state, EventSender events, zere_zover::McpRequest request, AgentOptions options = {},
    std::optional<vorn_service::KeyReferral> sent_by_key = std::nullopt);
// The key route up to the wait: the service decides (vorn_service::decide_keyed_request);
// a request the key leaves to the human goes on as in start_pending.
boost::asio::awaitable<PendingStart> start_with_slk(StateHandle state, EventSender events, std::string token,
                                                    zere_zover::McpRequest request, AgentOptions options = {});
// The same, leaving the outcome in `out`: the request (and the token) are
// moved from, and a request in flight keeps one copy of each, in its caller.
// `sent_by_key` as in start_pending; none when null.
boost::asio::awaitable<void> begin_pending(PendingStart& out, const StateHandle& state, const EventSender& events,
                                           zere_zover::McpRequest& request, const AgentOptions& options,
                                           const vorn_service::KeyReferral* sent_by_key);
boost::asio::awaitable<void> begin_with_slk(PendingStart& out, const StateHandle& state, const EventSender& events,
                                            std::string& token, zere_zover::McpRequest& request,
                                            const AgentOptions& options);
// The answer: at once, or once the human decided (see vorn_service::wait_for_human).
boost::asio::awaitable<zere_zover::McpResponse> finish_pending(StateHandle state, EventSender events,
                                                               PendingStart start, WaiterGone gone = {});

// The approval road, announced on `events`; see vorn_service::await_human_decision.
// `sent_by_key`: a keyed request that its key sent to the human, whose id the
// key route recorded already; its details name the key and the broken rule.
boost::asio::awaitable<zere_zover::McpResponse> dispatch_pending(
    StateHandle state, EventSender events, zere_zover::McpRequest request, AgentOptions options = {},
    WaiterGone gone = {}, std::optional<vorn_service::KeyReferral> sent_by_key = std::nullopt);

// The key route: the service decides (vorn_service::decide_keyed_request); a
// request the key leaves to the human then takes the approval road.
boost::asio::awaitable<zere_zover::McpResponse> dispatch_with_slk(StateHandle state, EventSender events,
                                                                  std::string token, zere_zover::McpRequest request,
                                                                  AgentOptions options = {}, WaiterGone gone = {});

// Executes a request that the human allowed. The caller holds no guard on the state.
inline boost::asio::awaitable<zere_zover::McpResponse> dispatch_approved(StateHandle state,
                                                                        zere_zover::McpRequest request,
                                                                        vorn_service::HoldSeen card = {}) {
  return vorn_service::run_approved(std::move(state), std::move(request), std::move(card));
}

// One compact response line; false when the write failed.
boost::asio::awaitable<bool> write_response(Socket& socket, const zere_zover::McpResponse& response);

using vorn_service::mcp_error;
using vorn_service::signature_of;

// The payment `signature` made was never heard by its agent: a repeat of it is
// held as one whose sender was told it may have landed.
boost::asio::awaitable<void> keep_answer_unheard(const StateHandle& state, std::string signature);

std::string extract_request_id(const zere_zover::McpRequest& request);
std::string request_action_name(const zere_zover::McpRequest& request);
std::string request_description(const zere_zover::McpRequest& request);

}  // namespace dadur::agent_listener
