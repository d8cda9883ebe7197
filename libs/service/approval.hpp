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

// Under the write guard: records the decision on the stored row (only a
// pending row changes) and takes the parked request out. The entry is none
// when its agent stopped waiting; the caller then runs nothing.
boost::asio::awaitable<std::expected<std::optional<PendingAgentRequest>, std::string>> decide_agent_request(
    StateHandle state, std::string request_id, Decision decision);

// Under the write guard: takes a parked request out after its wait ended.
boost::asio::awaitable<std::optional<PendingAgentRequest>> abandon_agent_request(StateHandle state,
                                                                                std::string request_id);

// Drops expired unlocked wallets (wiping their secrets) every `period` until
// the state's last other holder lets go.
boost::asio::awaitable<void> expire_unlocked_wallets(std::weak_ptr<Shared<ServiceState>> state,
                                                     std::chrono::milliseconds period);

}  // namespace vorn_service
