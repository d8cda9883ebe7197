// The approval road of an agent request, with the guards each step needs:
// storing and parking it, the wait for the human, the human's decision, and
// the end of its wait. One request id is one request: an id already stored or
// parked is refused, and a decision is taken exactly once.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "db/request_db.hpp"
#include "json/value.hpp"
#include "proto/mcp_request.hpp"
#include "proto/mcp_response.hpp"
#include "service/pending.hpp"
#include "service/service_error.hpp"
#include "service/state_handle.hpp"
#include "service/wait_clock.hpp"

namespace zere_zover {
struct DaemonEvent;
}

namespace vorn_service {

// The longest a parked request waits for the human.
inline constexpr std::chrono::seconds kApprovalWait{300};
// Requests waiting for the human at once, from every route together: twice
// what the agent socket's connections can park, so that the relay cannot
// crowd them out.
inline constexpr std::size_t kMaxParkedRequests = 1024;

// How often a request whose wait ended looks again while the human's decision
// on it is being recorded.
inline constexpr std::chrono::seconds kDecisionRecheck{1};

// Hands an event to the interfaces; empty: nobody listens.
using AnnounceEvent = std::function<void(zere_zover::DaemonEvent)>;

// How long the human has, on which clock (tests move theirs by hand; it must
// outlive the wait).
struct ApprovalWait {
  std::chrono::steady_clock::duration limit = kApprovalWait;
  const WaitClock* clock = steady_wait_clock();
};

// What the human is shown of a request while it waits.
struct ShownRequest {
  std::string action;
  std::string description;
  vorn_json::Value details;  // the request's facts; null: drawn from the request
  // When the details looked for earlier same payments (a time text); empty:
  // as the request is parked.
  std::string earlier_sends_looked_at = {};
};

// The wallet a request for the human names, resolved once, as it is parked:
// the request is pinned to that wallet's full id, so that approving runs
// against it alone. What the human is shown: `shown` in the description
// ("name (address)", or that no wallet has the name), and the facts.
struct PinnedWallet {
  std::string shown;
  std::string name;  // the wallet's name; the name asked for when none has it
  std::optional<std::string> id;
  std::optional<std::string> address;
};
// None when the request names no wallet. A name several wallets carry names
// none of them: refused (AmbiguousWalletName), never put before the human.
boost::asio::awaitable<std::expected<std::optional<PinnedWallet>, ServiceError>> pin_named_wallet(
    StateHandle state, zere_zover::McpRequest& request);

// The whole approval road: store, park, announce, wait for the decision, and
// the answer for the agent. A request whose wait ends (time-out, or `gone`
// completing first) is withdrawn: closed as denied with why, announced as
// resolved, and no longer approvable; a decision the human took first stands.
// `claimed_by_key`: a keyed request whose id the key's route claimed already.
boost::asio::awaitable<zere_zover::McpResponse> await_human_decision(StateHandle state,
                                                                     zere_zover::McpRequest request,
                                                                     ShownRequest shown, ApprovalWait wait,
                                                                     AnnounceEvent announce, WaiterGone gone = {},
                                                                     bool claimed_by_key = false);

// The same road in three steps, for a waiter that keeps little while the
// human decides: park_for_human does everything up to the wait (its room is
// given back before the wait starts), wait_for_human waits and withdraws a
// request whose wait ended, and human_answer is what the agent is told.

// A request handed to the human: parked with the channel its answer comes
// on, or refused with why (then nothing waits).
struct ParkedRequest {
  std::string id;
  std::optional<std::string> refusal;
  ReplyReceiver reply;
  WaitClock::time_point deadline{};
  const WaitClock* clock = nullptr;
};

// How a parked request's wait ended: the human's answer arrived, its channel
// closed unanswered, it timed out and was withdrawn, or its waiter left and it
// was withdrawn.
enum class WaitEnd { Answered, ChannelClosed, TimedOut, WaiterLeft };

// `request` and `shown` are moved from. Its waiting requests in flight hold
// one copy of each, in the caller.
boost::asio::awaitable<ParkedRequest> park_for_human(const StateHandle& state, zere_zover::McpRequest& request,
                                                     ShownRequest& shown, ApprovalWait wait,
                                                     const AnnounceEvent& announce, bool claimed_by_key = false);
// `parked` must not be refused, and outlives the wait.
boost::asio::awaitable<WaitEnd> wait_for_human(StateHandle state, ParkedRequest& parked, AnnounceEvent announce,
                                               WaiterGone gone = {});
// The agent's answer: a refusal, or how the wait ended (the human's answer taken from the channel).
zere_zover::McpResponse human_answer(ParkedRequest& parked, std::optional<WaitEnd> end);

// A request whose agent left before it ran: nothing runs; it is stored
// closed as denied with the reason "Withdrawn: the agent disconnected" and
// announced as resolved, so the human sees that it came and went.
boost::asio::awaitable<void> record_withdrawn_request(StateHandle state, zere_zover::McpRequest request,
                                                      ShownRequest shown, AnnounceEvent announce);

// Stores the request as pending (no guard), then parks it with a reply
// channel (short write guard). The receiver resumes on the caller's executor.
// Errors: "Failed to store request: {db}", "Request id already used: {id}",
// "Too many requests waiting for approval (max N); try again later" (nothing
// is stored).
// `claimed_by_key`: a keyed request handed to the human, whose id is its own.
boost::asio::awaitable<std::expected<ReplyReceiver, ServiceError>> park_agent_request(
    StateHandle state, zere_zover::McpRequest request, std::string action, std::string description,
    bool claimed_by_key = false, vorn_json::Value details = {});

enum class Decision { Approve, Deny };

// Takes the parked request out under a short write guard (whoever takes it
// out owns its decision), then records the decision on its stored row with no
// guard held. A request that nobody waits for any more (its agent went away,
// its wait ended, or an earlier daemon stored it) cannot be decided: "Failed to
// approve request: no pending request with id {id}" (or "Failed to deny
// request: ..."). A failed record parks the request again, so the human can
// try again.
boost::asio::awaitable<std::expected<PendingAgentRequest, ServiceError>> decide_agent_request(StateHandle state,
                                                                                          std::string request_id,
                                                                                          Decision decision);

// Deletes a stored request for the human. A parked one is withdrawn first: it
// is taken out of the table (whoever takes it out owns it), its agent is
// answered "Request denied by user", and its id stays used. True when a
// waiting agent was answered. A failed delete parks it again, unanswered.
boost::asio::awaitable<std::expected<bool, ServiceError>> delete_agent_request(StateHandle state,
                                                                               std::string request_id);

// Takes a parked request out under a short write guard because its wait ended
// or its agent went away, then closes its stored row as denied with the time of
// this decision. None when the human decided first; that decision stands.
boost::asio::awaitable<std::optional<PendingAgentRequest>> withdraw_agent_request(StateHandle state,
                                                                                 std::string request_id);

// What each request that waits for the human would do (request_details), by
// its id, read under a short read guard.
boost::asio::awaitable<std::map<std::string, vorn_json::Value>> parked_request_details(StateHandle state);

// At start nobody waits for any stored request: closes every pending row as
// denied with the current time. The number of rows closed.
boost::asio::awaitable<std::expected<std::int64_t, ServiceError>> close_unwaited_requests(const vorn_db::RequestDb& db);

// Drops expired unlocked wallets (wiping their secrets) every `period` until
// the state's last other holder lets go.
boost::asio::awaitable<void> expire_unlocked_wallets(std::weak_ptr<Shared<ServiceState>> state,
                                                     std::chrono::milliseconds period);

}  // namespace vorn_service
