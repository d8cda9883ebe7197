#include "service/approval.hpp"

#include "service/operations.hpp"

#include <boost/asio/steady_timer.hpp>

#include "db/connection.hpp"
#include "db/time_text.hpp"
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace vorn_service {

boost::asio::awaitable<std::expected<ReplyReceiver, ServiceError>> park_agent_request(
    StateHandle state, zere_zover::McpRequest request, std::string action, std::string description,
    bool claimed_by_key) {
  std::string id = zere_zover::request_id(request).value_or(std::string());
  {
    auto guard = co_await state->read();
    if (guard->pending_requests.size() >= kMaxParkedRequests)
      co_return std::unexpected(ServiceError(ServiceErrorKind::TooManyWaiting,
                                             "(max " + std::to_string(kMaxParkedRequests) + "); try again later"));
  }
  {
    auto ops = co_await Operations::open(state);
    auto stored = co_await ops.store_pending_request(id, action, description, claimed_by_key);
    if (!stored) co_return std::unexpected(std::move(stored.error()));
  }
  auto channel = ReplyChannel::make(co_await boost::asio::this_coro::executor);
  PendingAgentRequest entry{id, std::move(action), std::move(description), std::move(request),
                            std::move(channel.sender)};
  auto guard = co_await state->write();
  if (!guard->pending_requests.insert(std::move(entry)))
    co_return std::unexpected(ServiceError(ServiceErrorKind::RequestIdUsed, id));
  co_return std::move(channel.receiver);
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
    entry->reply.send(zere_zover::error_response(request_id, "Request withdrawn: its decision could not be recorded"));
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
    if (entry) entry->reply.send(zere_zover::error_response(request_id, "Request denied by user"));
    co_return std::unexpected(std::move(deleted.error()));
  }
  if (!entry) co_return false;
  co_return entry->reply.send(zere_zover::error_response(request_id, "Request denied by user"));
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

boost::asio::awaitable<std::expected<std::int64_t, ServiceError>> close_unwaited_requests(const vorn_db::RequestDb& db) {
  auto job = [](vorn_db::Connection& conn) -> std::expected<std::int64_t, vorn_db::DbError> {
    // The history says why: nobody denied these, their agents were gone.
    auto stmt = conn.prepare(
        "UPDATE requests SET status = 'denied', decided_at = ?, closed_reason = ? WHERE status = 'pending'");
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, vorn_db::utc_text(vorn_codec::utc_now()))
        .bind(2, std::string("Closed: the daemon restarted before a decision"));
    return stmt->execute();
  };
  auto closed = co_await db.pool().run(std::move(job));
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
