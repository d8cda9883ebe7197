// The approval road of an agent request, with the guards each step needs:
// storing and parking it, the human's decision, and the end of its wait.
// One request id is one request: an id already stored or parked is refused,
// and a decision is taken exactly once.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "db/request_db.hpp"
#include "proto/mcp_request.hpp"
#include "service/pending.hpp"
#include "service/service_state.hpp"

namespace vorn_service {

// The longest a parked request waits for the human.
inline constexpr std::chrono::seconds kApprovalWait{300};

// Stores the request as pending (read guard), then parks it with a reply
// channel (write guard). The receiver resumes on the caller's executor.
// Errors: "Failed to store request: {db}", "Request id already used: {id}".
boost::asio::awaitable<std::expected<ReplyReceiver, std::string>> park_agent_request(StateHandle state,
                                                                                   zere_zover::McpRequest request,
                                                                                   std::string action,
                                                                                   std::string description);

enum class Decision { Approve, Deny };

// Under the write guard: takes the parked request out and records the
// decision on its stored row. A request that nobody waits for any more (its
// agent went away, its wait ended, or an earlier daemon stored it) cannot be
// decided: "Failed to approve request: no pending request with id {id}" (or
// "Failed to deny request: ...").
boost::asio::awaitable<std::expected<PendingAgentRequest, std::string>> decide_agent_request(StateHandle state,
                                                                                         std::string request_id,
                                                                                         Decision decision);

// Under the write guard: takes a parked request out because its wait ended or
// its agent went away, and closes its stored row as denied with the time of
// this decision. None when the human decided first; that decision stands.
boost::asio::awaitable<std::optional<PendingAgentRequest>> withdraw_agent_request(StateHandle state,
                                                                                 std::string request_id);

// At start nobody waits for any stored request: closes every pending row as
// denied with the current time. The number of rows closed.
boost::asio::awaitable<std::expected<std::int64_t, std::string>> close_unwaited_requests(const vorn_db::RequestDb& db);

// Drops expired unlocked wallets (wiping their secrets) every `period` until
// the state's last other holder lets go.
boost::asio::awaitable<void> expire_unlocked_wallets(std::weak_ptr<Shared<ServiceState>> state,
                                                     std::chrono::milliseconds period);

}  // namespace vorn_service
