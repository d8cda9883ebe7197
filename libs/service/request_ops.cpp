// Decisions on stored agent requests, and their deletion.
#include "db/connection.hpp"
#include "db/time_text.hpp"
#include "service/service_state.hpp"

namespace vorn_service {

OpResult<void> ServiceState::decide_request(std::string request_id, vorn_db::RequestStatus status,
                                            std::string_view failure_prefix) const {
  // Only a pending row changes: a decision is taken once and never overwritten.
  auto job = [&](vorn_db::Connection& conn) -> std::expected<std::int64_t, vorn_db::DbError> {
    auto stmt = conn.prepare("UPDATE requests SET status = ?, decided_at = ? WHERE id = ? AND status = 'pending'");
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, vorn_db::stored_text(status))
        .bind(2, vorn_db::utc_text(vorn_codec::utc_now()))
        .bind(3, request_id);
    return stmt->execute();
  };
  auto changed = co_await request_db.pool().run(std::move(job));
  if (!changed) co_return std::unexpected(std::string(failure_prefix) + changed.error().to_string());
  if (*changed == 0)
    co_return std::unexpected(std::string(failure_prefix) + "no pending request with id " + request_id);
  co_return std::expected<void, std::string>{};
}

OpResult<void> ServiceState::approve_request(std::string request_id) const {
  co_return co_await decide_request(std::move(request_id), vorn_db::RequestStatus::Approved,
                                    "Failed to approve request: ");
}

OpResult<void> ServiceState::deny_request(std::string request_id) const {
  co_return co_await decide_request(std::move(request_id), vorn_db::RequestStatus::Denied, "Failed to deny request: ");
}

OpResult<void> ServiceState::delete_request(std::string request_id) const {
  auto r = co_await request_db.delete_request(std::move(request_id));
  if (!r) co_return std::unexpected("Failed to delete request: " + r.error().to_string());
  co_return std::expected<void, std::string>{};
}

}  // namespace vorn_service
