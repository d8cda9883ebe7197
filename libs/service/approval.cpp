#include "service/approval.hpp"

#include <string_view>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "db/request_record.hpp"
#include "db/time_text.hpp"
#include "json/write.hpp"
#include "proto/daemon_messages.hpp"
#include "proto/request_outcome.hpp"
#include "proto/swap_cost.hpp"
#include "service/agent_executor.hpp"
#include "service/operations.hpp"
#include "service/service_state.hpp"
#include "telemetry/subscriber.hpp"
#include "wallet/swap_check.hpp"

namespace vorn_service {

namespace {

constexpr std::string_view kLogTarget = "vorn_service::approval";
constexpr std::string_view kAgentLeft = "Withdrawn: the agent disconnected";
constexpr std::string_view kWaitEnded = "Timed out: no decision within 5 minutes";

// Closes a request whose wait ended and tells the interfaces; false when the
// human decided first (that decision stands and is running). The reason stays
// with the stored request, so its history does not read as the human's denial.
boost::asio::awaitable<void> keep_closed_reason(const StateHandle& state, const AnnounceEvent& announce,
                                                const std::string& id, std::string_view reason) {
  {
    auto ops = co_await Operations::open(state);
    std::string request_id = id, text(reason);
    if (auto kept = co_await ops.request_db().record_closed_reason(std::move(request_id), std::move(text)); !kept)
      vorn_telemetry::warn(kLogTarget, "Could not keep why a request closed: " + kept.error().to_string());
  }
  // Lists refresh; the request is closed, denied, with why.
  if (announce) announce(zere_zover::request_resolved_event(id, "Denied", std::nullopt, std::string(reason)));
}

boost::asio::awaitable<bool> withdraw(const StateHandle& state, const AnnounceEvent& announce, const std::string& id,
                                      std::string_view reason) {
  auto withdrawn = co_await withdraw_agent_request(state, id);
  if (!withdrawn) co_return false;
  co_await keep_closed_reason(state, announce, id, reason);
  co_return true;
}

// The request store, read under a short read guard: the parking road needs
// nothing else of the state, and a request that waits for the writer then
// holds a handle instead of every store's.
boost::asio::awaitable<vorn_db::RequestDb> request_store(const StateHandle& state) {
  auto guard = co_await state->read();
  co_return guard->request_db;
}

// What the human is shown while the request waits stays with it afterwards.
boost::asio::awaitable<void> keep_details(const StateHandle& state, std::string id, std::string details_json) {
  const vorn_db::RequestDb db = co_await request_store(state);
  if (auto kept = co_await db.record_details(std::move(id), std::move(details_json)); !kept)
    vorn_telemetry::warn(kLogTarget, "Could not keep a request's details: " + kept.error().to_string());
}

// Stores the entry as pending (no guard), then parks it with a reply channel
// (short write guard); see park_agent_request. The entry is moved from once parked.
boost::asio::awaitable<std::expected<ReplyReceiver, ServiceError>> park_entry(const StateHandle& state,
                                                                              PendingAgentRequest& entry,
                                                                              bool claimed_by_key) {
  std::optional<vorn_db::RequestDb> db;
  {
    auto guard = co_await state->read();
    if (guard->pending_requests.size() >= kMaxParkedRequests)
      co_return std::unexpected(ServiceError(ServiceErrorKind::TooManyWaiting,
                                             "(max " + std::to_string(kMaxParkedRequests) + "); try again later"));
    db = guard->request_db;
  }
  auto stored = co_await store_pending_request(*db, entry.id, entry.action, entry.description, claimed_by_key);
  if (!stored) co_return std::unexpected(std::move(stored.error()));
  auto channel = ReplyChannel::make(co_await boost::asio::this_coro::executor);
  entry.reply = std::move(channel.sender);
  auto guard = co_await state->write();
  if (!guard->pending_requests.insert(std::move(entry)))
    co_return std::unexpected(ServiceError(ServiceErrorKind::RequestIdUsed, entry.id));
  co_return std::move(channel.receiver);
}

// Approved by the human, a swap may cost a little beyond its quote (a
// priority fee, a tip): what the human sees before deciding says how much.
void note_swap_extra_cost_limit(const zere_zover::McpRequest& request, vorn_json::Value& details) {
  if (!std::holds_alternative<zere_zover::McpRequest::WalletSwap>(request.kind) || !details.is_object()) return;
  details.set("extra_cost_limit", zere_zover::sol_short_text(vorn_wallet::kHumanSwapSpareLamports));
  vorn_json::sort_keys(details);
}

// The table's entry for a request, with what the human is shown of it.
PendingAgentRequest pending_entry(zere_zover::McpRequest& request, std::string action, std::string description,
                                  vorn_json::Value details, std::string earlier_sends_looked_at = {}) {
  PendingAgentRequest entry;
  entry.earlier_sends_looked_at =
      earlier_sends_looked_at.empty() ? vorn_db::now_text() : std::move(earlier_sends_looked_at);
  entry.id = zere_zover::request_id(request).value_or(std::string());
  entry.action = std::move(action);
  entry.description = std::move(description);
  if (details.is_null()) details = zere_zover::request_details(request);
  note_swap_extra_cost_limit(request, details);
  entry.details = std::move(details);
  entry.request = std::move(request);
  return entry;
}

}  // namespace

boost::asio::awaitable<ParkedRequest> park_for_human(const StateHandle& state, zere_zover::McpRequest& request,
                                                     ShownRequest& shown, ApprovalWait wait,
                                                     const AnnounceEvent& announce, bool claimed_by_key) {
  ParkedRequest parked;
  // The wait is counted from the request's arrival, before it is parked: a
  // clock read after parking could fall behind a time-out already due.
  parked.clock = wait.clock;
  parked.deadline = wait.clock->now() + wait.limit;
  PendingAgentRequest entry = pending_entry(request, shown.action, shown.description, std::move(shown.details),
                                            std::move(shown.earlier_sends_looked_at));
  parked.id = entry.id;
  std::string details_json = vorn_json::to_compact(entry.details);
  auto receiver = co_await park_entry(state, entry, claimed_by_key);
  if (!receiver) {
    parked.refusal = receiver.error().to_string();
    co_return parked;
  }
  parked.reply = std::move(*receiver);
  co_await keep_details(state, parked.id, std::move(details_json));
  if (announce)
    announce(zere_zover::request_received_event(parked.id, std::move(shown.action), std::move(shown.description)));
  co_return parked;
}

boost::asio::awaitable<WaitEnd> wait_for_human(StateHandle state, ParkedRequest& parked, AnnounceEvent announce,
                                               WaiterGone gone) {
  const WaitClock& clock = *parked.clock;
  auto deadline = parked.deadline;
  // The wait's end decides nothing by itself: the time-out wins only if it
  // takes the request out of the table before the human does.
  for (;;) {
    const ReplyWait kind = co_await parked.reply.wait_until(clock, deadline, gone);
    switch (kind) {
      case ReplyWait::Received:
        co_return WaitEnd::Answered;
      case ReplyWait::Closed:
        co_return WaitEnd::ChannelClosed;
      case ReplyWait::WaiterLeft:
        // The agent went away: its request goes with it, unless the human
        // approved it first, in which case the execution goes on without it.
        if (co_await withdraw(state, announce, parked.id, kAgentLeft))
          vorn_telemetry::info(kLogTarget, "Agent went away; request withdrawn", {{"request_id", parked.id}});
        co_return WaitEnd::WaiterLeft;
      case ReplyWait::TimedOut:
        break;
    }
    if (co_await withdraw(state, announce, parked.id, kWaitEnded)) co_return WaitEnd::TimedOut;
    // The human took it just now: their answer is on its way. Looked at again
    // now and then, should recording their decision fail and park it again.
    deadline = clock.now() + kDecisionRecheck;
  }
}

zere_zover::McpResponse human_answer(ParkedRequest& parked, std::optional<WaitEnd> end) {
  if (parked.refusal || !end) return mcp_error(parked.id, parked.refusal.value_or("Request was not parked"));
  switch (*end) {
    case WaitEnd::Answered:
      if (auto response = parked.reply.take_response()) return std::move(*response);
      break;
    case WaitEnd::ChannelClosed:
      break;
    case WaitEnd::TimedOut:
      return mcp_error(parked.id, "Request timed out waiting for approval (5 minutes)");
    case WaitEnd::WaiterLeft:
      return mcp_error(parked.id, "Request withdrawn: the agent closed its connection");
  }
  return mcp_error(parked.id, "Request cancelled (approval channel dropped)");
}

boost::asio::awaitable<zere_zover::McpResponse> await_human_decision(StateHandle state,
                                                                     zere_zover::McpRequest request,
                                                                     ShownRequest shown, ApprovalWait wait,
                                                                     AnnounceEvent announce, WaiterGone gone,
                                                                     bool claimed_by_key) {
  ParkedRequest parked = co_await park_for_human(state, request, shown, wait, announce, claimed_by_key);
  std::optional<WaitEnd> end;
  if (!parked.refusal) end = co_await wait_for_human(std::move(state), parked, std::move(announce), std::move(gone));
  co_return human_answer(parked, end);
}

boost::asio::awaitable<std::expected<std::optional<PinnedWallet>, ServiceError>> pin_named_wallet(
    StateHandle state, zere_zover::McpRequest& request) {
  std::string* name = zere_zover::named_wallet(request);
  if (!name) co_return std::nullopt;
  auto ops = co_await Operations::open(std::move(state));
  auto found = co_await ops.find_wallet(*name);
  if (!found && found.error().kind == ServiceErrorKind::AmbiguousWalletName)
    co_return std::unexpected(std::move(found.error()));
  if (!found || !*found) {
    // A name that names no single wallet says why (none, or several).
    std::string shown = name->empty() ? std::string("(no wallet named)")
                        : !found      ? *name + " (" + found.error().to_string() + ")"
                                      : *name + " (no such wallet)";
    co_return PinnedWallet{shown, shown, std::nullopt, std::nullopt};
  }
  const vorn_wallet::Wallet& wallet = **found;
  *name = vorn_codec::to_string(wallet.id);
  co_return PinnedWallet{wallet.name + " (" + wallet.public_address + ")", wallet.name, *name, wallet.public_address};
}

boost::asio::awaitable<void> record_withdrawn_request(StateHandle state, zere_zover::McpRequest request,
                                                      ShownRequest shown, AnnounceEvent announce) {
  const std::string id = zere_zover::request_id(request).value_or(std::string());
  std::string details_json = vorn_json::to_compact(zere_zover::request_details(request));
  const vorn_db::RequestDb db = co_await request_store(state);
  // Stored closed in one step: a list read meanwhile never shows it waiting.
  auto stored = co_await db.insert_withdrawn_request(id, std::move(shown.action), std::move(shown.description),
                                                     std::move(details_json), std::string(kAgentLeft));
  if (!stored) {
    vorn_telemetry::warn(kLogTarget, "Could not record a request whose agent left: " + stored.error().to_string(),
                         {{"request_id", id}});
    co_return;
  }
  // An id used before keeps its first request: nothing was recorded then.
  if (!*stored) co_return;
  if (announce) announce(zere_zover::request_resolved_event(id, "Denied", std::nullopt, std::string(kAgentLeft)));
  vorn_telemetry::info(kLogTarget, "Agent left before its request ran; request withdrawn", {{"request_id", id}});
}

boost::asio::awaitable<std::expected<ReplyReceiver, ServiceError>> park_agent_request(
    StateHandle state, zere_zover::McpRequest request, std::string action, std::string description,
    bool claimed_by_key, vorn_json::Value details) {
  PendingAgentRequest entry = pending_entry(request, std::move(action), std::move(description), std::move(details));
  co_return co_await park_entry(state, entry, claimed_by_key);
}

boost::asio::awaitable<std::expected<PendingAgentRequest, ServiceError>> decide_agent_request(StateHandle state,
                                                                                          std::string request_id,
                                                                                          Decision decision) {
  const ServiceErrorKind failure =
      decision == Decision::Approve ? ServiceErrorKind::ApproveRequest : ServiceErrorKind::DenyRequest;
  std::optional<PendingAgentRequest> entry;
  {
    auto guard = co_await state->write();
    entry = guard->pending_requests.remove(request_id);
  }
  if (!entry) co_return std::unexpected(ServiceError(failure, "no pending request with id " + request_id));
  auto ops = co_await Operations::open(state);
  std::string id = request_id;
  // Two statements, not one conditional expression: g++ 12 destroys the
  // temporaries of a co_await inside `?:` twice.
  std::expected<void, ServiceError> recorded;
  if (decision == Decision::Approve)
    recorded = co_await ops.approve_request(std::move(id));
  else
    recorded = co_await ops.deny_request(std::move(id));
  if (!recorded) {
    // Parked again, so the human can try again, while its agent still waits;
    // one that went meanwhile is answered (nobody reads it) and not parked.
    if (!entry->reply.receiver_gone()) {
      auto guard = co_await state->write();
      if (guard->pending_requests.insert(std::move(*entry))) co_return std::unexpected(std::move(recorded.error()));
    }
    entry->reply.send(mcp_error(request_id, "Request withdrawn: its decision could not be recorded"));
    co_return std::unexpected(std::move(recorded.error()));
  }
  co_return std::move(*entry);
}

boost::asio::awaitable<std::expected<bool, ServiceError>> delete_agent_request(StateHandle state,
                                                                               std::string request_id) {
  std::optional<PendingAgentRequest> entry;
  {
    auto guard = co_await state->write();
    entry = guard->pending_requests.remove(request_id);
  }
  auto ops = co_await Operations::open(state);
  std::string id = request_id;
  auto deleted = co_await ops.delete_request(std::move(id));
  if (!deleted) {
    if (entry && !entry->reply.receiver_gone()) {
      auto guard = co_await state->write();
      if (guard->pending_requests.insert(std::move(*entry))) co_return std::unexpected(std::move(deleted.error()));
    }
    if (entry) entry->reply.send(mcp_error(request_id, "Request denied by user"));
    co_return std::unexpected(std::move(deleted.error()));
  }
  if (!entry) co_return false;
  co_return entry->reply.send(mcp_error(request_id, "Request denied by user"));
}

boost::asio::awaitable<std::optional<PendingAgentRequest>> withdraw_agent_request(StateHandle state,
                                                                                 std::string request_id) {
  std::optional<PendingAgentRequest> entry;
  {
    auto guard = co_await state->write();
    entry = guard->pending_requests.remove(request_id);
  }
  if (entry) {
    // A row that is no longer pending was decided already; nothing to close.
    auto ops = co_await Operations::open(state);
    (void)co_await ops.deny_request(std::move(request_id));
  }
  co_return entry;
}

boost::asio::awaitable<std::map<std::string, vorn_json::Value>> parked_request_details(StateHandle state) {
  std::map<std::string, vorn_json::Value> details;
  auto guard = co_await state->read();
  guard->pending_requests.for_each_request(
      [&](const std::string& id, const PendingAgentRequest& entry) { details.emplace(id, entry.details); });
  co_return details;
}

boost::asio::awaitable<std::expected<std::int64_t, ServiceError>> close_unwaited_requests(const vorn_db::RequestDb& db) {
  // The history says why: nobody denied these, their agents were gone.
  auto closed = co_await db.close_all_pending("Closed: the daemon restarted before a decision");
  if (!closed) co_return std::unexpected(ServiceError(ServiceErrorKind::CloseRequests, closed.error().to_string()));
  co_return *closed;
}

boost::asio::awaitable<void> expire_unlocked_wallets(std::weak_ptr<Shared<ServiceState>> state,
                                                     std::chrono::milliseconds period) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  for (;;) {
    timer.expires_after(period);
    co_await timer.async_wait(boost::asio::use_awaitable);
    auto held = state.lock();
    if (!held) co_return;
    // The cache synchronises itself; a read guard keeps the state alive meanwhile.
    auto guard = co_await held->read();
    guard->unlocked_wallets.purge_expired();
  }
}

}  // namespace vorn_service
