// Short-lived keys: creating, revoking, deleting, looking up and listing.
#include "service/slk_ops.hpp"

#include "db/slk_db.hpp"
#include "service/operations.hpp"
#include "wallet/keys.hpp"

namespace vorn_service {

namespace {

// Every limit must be an exact decimal, so that enforcing it never guesses.
std::optional<std::string> invalid_limit(const CreateSlkParams& p) {
  // A missing limit passes; a present one must parse as a budget amount, or the result names the
  // field and its text, for example "invalid total_amount: 1.5x".
  auto check = [](const std::optional<std::string>& text, const std::string& what) -> std::optional<std::string> {
    if (text && !vorn_db::parse_budget_amount(*text)) return "invalid " + what + ": " + *text;
    return std::nullopt;
  };
  // The key's own SOL limits are checked first, then each mint's in map order; only the first bad
  // limit is reported.
  if (auto e = check(p.constraints.max_amount_per_tx, "max_amount_per_tx")) return e;
  if (auto e = check(p.constraints.total_amount, "total_amount")) return e;
  for (const auto& [mint, limits] : p.constraints.token_constraints) {
    if (auto e = check(limits.max_amount_per_tx, "max_amount_per_tx of " + mint)) return e;
    if (auto e = check(limits.total_budget, "total_budget of " + mint)) return e;
  }
  return std::nullopt;
}

}  // namespace

namespace {

// The new key from its parameters: a fresh id and token, and the validity
// window read from the clock in the order valid_from, valid_until, created_at.
std::expected<vorn_core::Slk, std::string> build_key(CreateSlkParams& params) {
  // The duration cap is checked before the limits. It also keeps the cast to int64 below within
  // range.
  if (params.duration_secs > kMaxSlkDurationSecs)
    return std::unexpected(std::string("duration_secs is too large"));
  if (auto e = invalid_limit(params)) return std::unexpected(*e);
  vorn_core::Slk key;
  key.id = vorn_codec::uuid_v4();
  key.token = vorn_wallet::generate_slk_token();
  key.name = std::move(params.name);
  key.wallet_ids = std::move(params.wallet_ids);
  key.permissions = std::move(params.permissions);
  key.constraints = std::move(params.constraints);
  // A mint limit with no recorded use starts at "0"; a use already present in the parameters is
  // kept as given.
  for (auto& [mint, limits] : key.constraints.token_constraints) {
    if (limits.amount_used.empty()) limits.amount_used = "0";
  }
  key.amount_used = "0";
  // valid_from, valid_until and created_at each read the clock separately. So with duration_secs
  // 3600, valid_until can land a little more than 3600 seconds after valid_from.
  key.valid_from = vorn_codec::utc_now();
  key.valid_until = vorn_codec::utc_now() + std::chrono::seconds(static_cast<std::int64_t>(params.duration_secs));
  key.created_at = vorn_codec::utc_now();
  key.fallback_to_approval = params.fallback_to_approval;
  key.revoked = false;
  return key;
}

}  // namespace

Op<vorn_core::Slk> Operations::create_slk(CreateSlkParams params) const {
  auto key = build_key(params);
  if (!key) co_return std::unexpected(ServiceError(ServiceErrorKind::CreateSlk, std::move(key.error())));
  // The insert consumes a copy, because the built key is still needed afterwards for its id and as
  // the value returned.
  vorn_core::Slk stored = *key;
  std::vector<std::uint64_t> visible;
  auto r = co_await slk_db_.insert_slk_with_scope(std::move(stored), params.all_wallets, std::move(visible),
                                                 params.all_addresses);
  // On a failed insert nothing is announced, and the storage error text becomes the CreateSlk
  // message.
  if (!r) co_return std::unexpected(ServiceError(ServiceErrorKind::CreateSlk, r.error().to_string()));
  // The change is announced only once the key and its scope are stored.
  announce_key_change(key->id, KeyChangeKind::Created);
  co_return std::move(*key);
}

Op<void> Operations::revoke_slk(vorn_codec::Uuid id) const {
  auto r = co_await slk_db_.revoke_slk(id);
  if (!r) co_return std::unexpected(ServiceError(ServiceErrorKind::RevokeSlk, r.error().to_string()));
  // A successful call that matched no key is reported as not found, and nothing is announced.
  if (!*r) co_return std::unexpected(ServiceError(ServiceErrorKind::RevokeSlk, "SLK not found"));
  announce_key_change(id, KeyChangeKind::Revoked);
  co_return std::expected<void, ServiceError>{};
}

Op<void> Operations::delete_slk(vorn_codec::Uuid id) const {
  auto r = co_await slk_db_.delete_slk(id);
  if (!r) co_return std::unexpected(ServiceError(ServiceErrorKind::DeleteSlk, r.error().to_string()));
  // As with revoking, no matching row means not found, and nothing is announced.
  if (!*r) co_return std::unexpected(ServiceError(ServiceErrorKind::DeleteSlk, "SLK not found"));
  announce_key_change(id, KeyChangeKind::Deleted);
  co_return std::expected<void, ServiceError>{};
}

Op<std::optional<vorn_core::Slk>> Operations::get_slk_by_token(std::string token) const {
  auto r = co_await slk_db_.get_slk_by_token(std::move(token));
  if (!r) co_return std::unexpected(ServiceError(ServiceErrorKind::LookupSlk, r.error().to_string()));
  // No key for the token is a success holding nullopt, kept apart from a storage failure.
  co_return std::move(*r);
}

Op<std::vector<vorn_core::Slk>> Operations::list_slks() const {
  auto r = co_await slk_db_.list_slks();
  if (!r) co_return std::unexpected(ServiceError(ServiceErrorKind::ListSlks, r.error().to_string()));
  co_return std::move(*r);
}

Op<std::vector<vorn_core::SlkUsage>> Operations::get_slk_usage_history(vorn_codec::Uuid slk_id) const {
  auto r = co_await slk_db_.get_usage_history(slk_id);
  if (!r) co_return std::unexpected(ServiceError(ServiceErrorKind::UsageHistory, r.error().to_string()));
  co_return std::move(*r);
}

Op<KeyScope> Operations::key_scope(vorn_codec::Uuid slk_id) const {
  auto scope = co_await slk_db_.get_scope(slk_id);
  // Storage errors are reported with kind SlkLookup.
  if (!scope) co_return std::unexpected(ServiceError(ServiceErrorKind::SlkLookup, scope.error().to_string()));
  co_return std::move(*scope);
}

}  // namespace vorn_service
