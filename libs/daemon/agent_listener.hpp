// The agent socket: one request per line in, one response per line out. A
// request with a key token runs at once when the key allows it; every other
// request waits for the human's decision in the terminal or web interface.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "daemon/event_bus.hpp"
#include "daemon/local_socket.hpp"
#include "proto/mcp_request.hpp"
#include "proto/mcp_response.hpp"
#include "service/approval.hpp"
#include "service/operations.hpp"
#include "service/state_handle.hpp"
#include "service/wait_clock.hpp"

namespace dadur::agent_listener {

using vorn_service::StateHandle;

inline constexpr std::size_t kMaxLineBytes = 1'048'576;  // line feed included
inline constexpr std::string_view kLogTarget = "dadur::agent_listener";

// How often a request whose wait ended looks again while the human's decision
// on it is being recorded.
inline constexpr std::chrono::seconds kDecisionRecheck{1};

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

// Completes once whoever waits for an answer has gone for good (its
// connection closed). Empty: nothing to watch.
using WaiterGone = std::function<boost::asio::awaitable<void>()>;

// The approval route: store, park, announce, wait for the decision. A request
// whose wait ends (time-out, or `gone` completing first) is withdrawn: closed
// as denied, announced as resolved, and no longer approvable.
// `claimed_by_key`: a keyed request whose id the key route recorded already.
boost::asio::awaitable<zere_zover::McpResponse> dispatch_pending(StateHandle state, EventSender events,
                                                                 zere_zover::McpRequest request,
                                                                 AgentOptions options = {}, WaiterGone gone = {},
                                                                 bool claimed_by_key = false);

// The key route: an Active key whose rules allow the request runs it at once and
// records the use; a broken rule is answered, or asked of the human when the key
// falls back to approval.
boost::asio::awaitable<zere_zover::McpResponse> dispatch_with_slk(StateHandle state, EventSender events,
                                                                  std::string token, zere_zover::McpRequest request,
                                                                  AgentOptions options = {}, WaiterGone gone = {});

// The most history entries an agent may ask for at once.
inline constexpr std::uint32_t kMaxHistoryLimit = 1000;

// How an execution ended.
struct Executed {
  zere_zover::McpResponse response;
  // A spending request that failed before anything was sent: its key's
  // reservation is given back.
  bool nothing_sent = false;
  // The key's rule was broken and the key falls back to the human.
  bool ask_human = false;
};

// The key route's last word on a request that is ready to run: none lets it
// run (the use is then recorded); a refusal answers with its response, or,
// without one, hands the request to the human.
struct GateRefusal {
  std::optional<zere_zover::McpResponse> response;
};
using KeyGate = std::function<boost::asio::awaitable<std::optional<GateRefusal>>()>;

// What a key may see of wallets and contacts.
struct ReadScope {
  bool all_wallets = false;
  std::vector<vorn_codec::Uuid> wallet_ids;
  bool all_addresses = false;
  std::vector<std::int64_t> contact_ids;
};

// Runs one request through the operation layer. Spending requests are
// checked (wallet, unlocked key, recipient, amount) before `gate` is asked;
// every other kind asks it first. No state guard is held. `named`, when
// given, is the wallet the request names, already looked up for it.
boost::asio::awaitable<Executed> execute(const vorn_service::Operations& ops, const zere_zover::McpRequest& request,
                                         const KeyGate* gate, const ReadScope* scope,
                                         const vorn_wallet::Wallet* named = nullptr);

// Executes a request that was allowed. The caller holds no guard on the state.
boost::asio::awaitable<zere_zover::McpResponse> dispatch_approved(StateHandle state, zere_zover::McpRequest request);

// One compact response line; false when the write failed.
boost::asio::awaitable<bool> write_response(Socket& socket, const zere_zover::McpResponse& response);

// An "error" response that carries the request's id.
inline zere_zover::McpResponse mcp_error(std::string request_id, std::string message) {
  return zere_zover::error_response(std::optional<std::string>(std::move(request_id)), std::move(message));
}

// The signature a successful transfer or swap response carries.
std::optional<std::string> signature_of(const zere_zover::McpResponse& response);

std::string extract_request_id(const zere_zover::McpRequest& request);
std::string request_action_name(const zere_zover::McpRequest& request);
std::string request_description(const zere_zover::McpRequest& request);

}  // namespace dadur::agent_listener
