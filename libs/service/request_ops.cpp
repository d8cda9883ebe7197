// Decisions on stored agent requests, their deletion, and the outcome of an
// approved transfer that may have landed once the chain answers for it.
#include "service/operations.hpp"

#include "service/blocking.hpp"

namespace vorn_service {

// Shared by approve_request and deny_request, which differ only in the status written and the
// error kind reported. decide_pending yields an expected bool: a store error and a false result
// (no pending row with that id, because it was already decided or never stored) are both reported
// under `failure`.
Op<void> Operations::decide_request(std::string request_id, vorn_db::RequestStatus status,
                                            ServiceErrorKind failure) const {
  // Only a pending row changes: a decision is taken once and never overwritten.
  auto changed = co_await request_db_.decide_pending(request_id, status);
  if (!changed) co_return std::unexpected(ServiceError(failure, changed.error().to_string()));
  if (!*changed) co_return std::unexpected(ServiceError(failure, "no pending request with id " + request_id));
  co_return std::expected<void, ServiceError>{};
}

Op<void> Operations::approve_request(std::string request_id) const {
  co_return co_await decide_request(std::move(request_id), vorn_db::RequestStatus::Approved,
                                    ServiceErrorKind::ApproveRequest);
}

Op<void> Operations::deny_request(std::string request_id) const {
  co_return co_await decide_request(std::move(request_id), vorn_db::RequestStatus::Denied, ServiceErrorKind::DenyRequest);
}

Op<void> Operations::delete_request(std::string request_id) const {
  auto r = co_await request_db_.delete_request(std::move(request_id));
  if (!r) co_return std::unexpected(ServiceError(ServiceErrorKind::DeleteRequest, r.error().to_string()));
  co_return std::expected<void, ServiceError>{};
}

Op<std::vector<vorn_db::StoredRequest>> Operations::list_requests() const {
  auto rows = co_await request_db_.list_requests();
  if (!rows) co_return std::unexpected(ServiceError(ServiceErrorKind::ListRequests, rows.error().to_string()));
  co_return std::move(*rows);
}

Op<void> Operations::store_pending_request(std::string id, std::string action, std::string description,
                                           bool claimed_by_key) const {
  // The member only supplies request_db_; the free function below does the work.
  co_return co_await vorn_service::store_pending_request(request_db_, std::move(id), std::move(action),
                                                         std::move(description), claimed_by_key);
}

Op<void> store_pending_request(const vorn_db::RequestDb& db, std::string id, std::string action,
                               std::string description, bool claimed_by_key) {
  // The id is copied before it is moved into the insert, so that a duplicate can still be named in
  // the error.
  std::string shown = id;
  auto stored = co_await db.insert_request(std::move(id), std::move(action), std::move(description), claimed_by_key);
  if (!stored) co_return std::unexpected(ServiceError(ServiceErrorKind::StoreRequest, stored.error().to_string()));
  // A false insert means the id is already stored; it becomes RequestIdUsed, kept apart from a
  // StoreRequest store failure.
  if (!*stored) co_return std::unexpected(ServiceError(ServiceErrorKind::RequestIdUsed, std::move(shown)));
  co_return std::expected<void, ServiceError>{};
}

Op<void> Operations::claim_keyed_request_id(std::string id) const {
  std::string shown = id;
  // Same pattern as storing: false means the id is already claimed, and it is reported as
  // RequestIdUsed with the copied id.
  auto claimed = co_await request_db_.claim_keyed_request_id(std::move(id));
  if (!claimed) co_return std::unexpected(ServiceError(ServiceErrorKind::StoreRequest, claimed.error().to_string()));
  if (!*claimed) co_return std::unexpected(ServiceError(ServiceErrorKind::RequestIdUsed, std::move(shown)));
  co_return std::expected<void, ServiceError>{};
}

Op<void> Operations::record_signature(std::string request_id, std::string signature) const {
  // Only a store error is reported; the shown code does not check whether a row was changed.
  auto r = co_await request_db_.update_tx_signature(std::move(request_id), std::move(signature));
  if (!r) co_return std::unexpected(ServiceError(ServiceErrorKind::RecordSignature, r.error().to_string()));
  co_return std::expected<void, ServiceError>{};
}

Op<std::optional<vorn_db::RequestOutcome>> Operations::settle_unsure_outcome(std::string request_id,
                                                                             vorn_codec::Uuid wallet_id,
                                                                             std::string signature) const {
  using Outcome = std::optional<vorn_db::RequestOutcome>;
  // A kept send knows until when it can land: settled as every kept send is.
  std::string kept_signature = signature;
  // When the signature belongs to a kept send, settle_send reads the chain at that send's own
  // endpoint and keeps its end. Otherwise, or when the lookup itself errs, the status is asked of
  // the wallet's endpoint.
  if (auto kept = co_await send_db().find(std::move(kept_signature)); kept && *kept) {
    vorn_db::SendRecord send = std::move(**kept);
    // A send kept without a request takes this one's id, so the outcome is tied to the request
    // being settled.
    if (!send.request_id) send.request_id = request_id;
    co_return co_await settle_send(std::move(send));
  }
  auto wallet = co_await wallet_by_id(wallet_id);
  if (!wallet) co_return std::unexpected(std::move(wallet.error()));
  auto rpc = rpc_client(*wallet);
  // Captures by reference: run_blocking is awaited below before rpc and signature leave scope.
  auto job = [&rpc, &signature]() -> std::expected<Outcome, std::string> {
    auto status = rpc.signature_status(signature);
    if (!status) return std::unexpected(std::move(status.error()));
    using Level = vorn_wallet::SolanaRpc::SignatureStatus::Level;
    switch (status->level) {
      case Level::Failed:
        return Outcome(vorn_db::RequestOutcome{false, signature, "Transaction failed: " + status->error});
      case Level::Confirmed:
        return Outcome(vorn_db::RequestOutcome{true, signature, std::nullopt});
      case Level::Processed:  // only a confirmed transfer counts as done: a processed one may still be dropped
      case Level::Unknown:
        return Outcome();
    }
    return Outcome();
  };
  auto asked = co_await run_blocking(*blocking_, std::move(job));
  // The outer error is the worker's own failure and is passed on; the inner one is the RPC's text,
  // reported as Rpc.
  if (!asked) co_return std::unexpected(std::move(asked.error()));
  if (!*asked) co_return std::unexpected(ServiceError(ServiceErrorKind::Rpc, asked->error()));
  Outcome settled = std::move(**asked);
  // Still unsure: nothing is stored and the caller gets an empty optional, so it can ask again
  // later.
  if (!settled) co_return Outcome();
  // Copied because `settled` is also returned to the caller.
  vorn_db::RequestOutcome kept = *settled;
  auto stored = co_await request_db_.record_outcome(std::move(request_id), std::move(kept));
  if (!stored) co_return std::unexpected(ServiceError(ServiceErrorKind::StoreRequest, stored.error().to_string()));
  co_return settled;
}

}  // namespace vorn_service
