/*
 * Turns the daemon's reply records into the JSON values sent as a reply's "data". Each to_value
 * sets members in declared order, then sorts keys once; absent optionals become null, except
 * read_at, chain_error, revoked_at and storage_notice, which are left out. The file also holds the
 * lamport-to-SOL text, the reply timestamp format, and slk_response, which builds a listed key
 * from a stored one with its status evaluated at a given time. WalletBalanceResponse reuses
 * BalanceResponse's value and adds its own members.
 */
#include "proto/daemon_records.hpp"

#include <fmt/format.h>

#include "core/slk_status.hpp"
#include "json/write.hpp"

namespace zere_zover {
namespace {

using vorn_json::Value;

// An absent text becomes a JSON null, so the member is still written.
Value optional_text(const std::optional<std::string>& s) { return s ? Value(*s) : Value(); }

// Ids are written as their text form.
Value uuid_text(const vorn_codec::Uuid& u) { return Value(vorn_codec::to_string(u)); }

// Members are set in declared order, then sorted once for the wire.
Value sorted(Value v) {
  // Takes the value by value so callers can move the document in and sort it without copying.
  vorn_json::sort_keys(v);
  return v;
}

}  // namespace

std::string sol_text(std::uint64_t lamports) {
  // Whole SOL, a point, then the remainder zero-padded to nine digits: 1500000000 gives
  // "1.500000000", and the largest uint64 gives "18446744073.709551615".
  return fmt::format("{}.{:09}", lamports / 1'000'000'000ULL, lamports % 1'000'000'000ULL);
}

std::string reply_time_text(vorn_codec::UtcTime t) {
  // Auto fraction and PlusZeros offset give "+00:00" and show fractional seconds only when they
  // are not zero.
  return vorn_codec::format_rfc3339(t, vorn_codec::Fraction::Auto, vorn_codec::Offset::PlusZeros);
}

// Copies the stored key into the listing record; status is evaluated at now, so the same key can
// list differently at different times.
SlkResponse slk_response(const vorn_core::Slk& key, vorn_codec::UtcTime now) {
  SlkResponse r;
  r.id = key.id;
  r.name = key.name;
  r.token = key.token;
  r.status = std::string(vorn_core::to_string(vorn_core::status(key, now)));
  r.wallet_ids = key.wallet_ids;
  r.permissions = key.permissions;
  r.constraints = key.constraints;
  // A per-mint budget that was never used reads as zero; say so instead of "".
  for (auto& [mint, limits] : r.constraints.token_constraints) {
    // Changes only the copy in r, never the stored key; an empty per-mint amount_used becomes "0".
    if (limits.amount_used.empty()) limits.amount_used.assign(1, '0');
  }
  // The overall amount_used gets the same empty-to-"0" rule.
  r.amount_used = key.amount_used.empty() ? "0" : key.amount_used;
  r.valid_from = key.valid_from;
  r.valid_until = key.valid_until;
  r.created_at = key.created_at;
  r.revoked = key.revoked;
  r.revoked_at = key.revoked_at;
  return r;
}

Value to_value(const WalletResponse& r) {
  Value v = Value::object();
  v.set("id", uuid_text(r.id));
  v.set("name", Value(r.name));
  v.set("address", Value(r.address));
  v.set("network", Value(r.network));
  // The raw lamports; balance_sol is the stored text, not recomputed from it here.
  v.set("balance", Value(r.balance));
  v.set("balance_sol", Value(r.balance_sol));
  v.set("protection_level", Value(r.protection_level));
  // Missing cluster, RPC URL and key file path are written as null, not left out.
  v.set("custom_cluster", optional_text(r.custom_cluster));
  v.set("custom_rpc_url", optional_text(r.custom_rpc_url));
  v.set("auto_refresh_secs", Value(r.auto_refresh_secs));
  v.set("key_file_path", optional_text(r.key_file_path));
  v.set("pinned", Value(r.pinned));
  v.set("created_at", Value(reply_time_text(r.created_at)));
  v.set("unlock_timeout_secs", Value(r.unlock_timeout_secs));
  return sorted(std::move(v));
}

Value to_value(const ImportedWalletResponse& r) {
  Value v = Value::object();
  v.set("id", uuid_text(r.id));
  v.set("name", Value(r.name));
  v.set("address", Value(r.address));
  return sorted(std::move(v));
}

Value to_value(const BalanceResponse& r) {
  Value v = Value::object();
  v.set("wallet_id", uuid_text(r.wallet_id));
  v.set("name", Value(r.name));
  v.set("balance_lamports", Value(r.balance_lamports));
  v.set("balance_sol", Value(r.balance_sol));
  return sorted(std::move(v));
}

Value to_value(const WalletBalanceResponse& r) {
  // Starts from the already sorted base value, adds the chain members, and sorts again so the new
  // keys fall into order.
  Value v = to_value(static_cast<const BalanceResponse&>(r));
  v.set("from_chain", Value(r.from_chain));
  // read_at appears only when the balance came from the chain, and chain_error only when it did
  // not; both are left out otherwise.
  if (r.read_at) v.set("read_at", Value(reply_time_text(*r.read_at)));
  if (r.chain_error) v.set("chain_error", Value(*r.chain_error));
  return sorted(std::move(v));
}

Value to_value(const TokenBalanceResponse& r) {
  Value v = Value::object();
  v.set("mint", Value(r.mint));
  v.set("token_account", Value(r.token_account));
  v.set("amount", Value(r.amount));
  v.set("balance", Value(r.balance));
  v.set("decimals", Value(r.decimals));
  v.set("symbol", optional_text(r.symbol));
  v.set("name", optional_text(r.name));
  return sorted(std::move(v));
}

Value to_value(const SlkResponse& r) {
  Value v = Value::object();
  v.set("id", uuid_text(r.id));
  v.set("name", Value(r.name));
  v.set("token", Value(r.token));
  v.set("status", Value(r.status));
  Value wallets = Value::array();
  // Wallet ids are written in their stored order.
  for (const auto& id : r.wallet_ids) wallets.push(uuid_text(id));
  v.set("wallet_ids", std::move(wallets));
  v.set("permissions", vorn_core::to_value(r.permissions));
  v.set("constraints", vorn_core::to_value(r.constraints));
  v.set("amount_used", Value(r.amount_used));
  v.set("valid_from", Value(reply_time_text(r.valid_from)));
  v.set("valid_until", Value(reply_time_text(r.valid_until)));
  v.set("created_at", Value(reply_time_text(r.created_at)));
  v.set("revoked", Value(r.revoked));
  // revoked_at is left out for a key that was never revoked.
  if (r.revoked_at) v.set("revoked_at", Value(reply_time_text(*r.revoked_at)));
  return sorted(std::move(v));
}

Value to_value(const RequestResponse& r) {
  Value v = Value::object();
  v.set("id", Value(r.id));
  v.set("action", Value(r.action));
  v.set("description", Value(r.description));
  v.set("status", Value(r.status));
  v.set("received_at", Value(reply_time_text(r.received_at)));
  // decided_at, tx_signature, outcome and details are null until they exist; outcome uses
  // ExecutionOutcome's own writer.
  v.set("decided_at", r.decided_at ? Value(reply_time_text(*r.decided_at)) : Value());
  v.set("tx_signature", optional_text(r.tx_signature));
  v.set("outcome", r.outcome ? to_value(*r.outcome) : Value());
  // The details document is copied into the record unchanged.
  v.set("details", r.details ? *r.details : Value());
  return sorted(std::move(v));
}

Value to_value(const ApprovalResponse& r) {
  Value v = Value::object();
  v.set("approved", Value(r.approved));
  v.set("outcome", to_value(r.outcome));
  v.set("request_id", Value(r.request_id));
  return sorted(std::move(v));
}

Value to_value(const AddressBookResponse& r) {
  Value v = Value::object();
  v.set("id", Value(r.id));
  v.set("name", Value(r.name));
  v.set("address", Value(r.address));
  v.set("network", Value(r.network));
  v.set("memo", optional_text(r.memo));
  return sorted(std::move(v));
}

Value to_value(const DaemonStatusResponse& r) {
  Value v = Value::object();
  v.set("status", Value(r.status));
  v.set("pid", Value(r.pid));
  v.set("device_name", Value(r.device_name));
  // storage_notice is the one member of this record left out when absent.
  if (r.storage_notice) v.set("storage_notice", Value(*r.storage_notice));
  v.set("database", Value(r.database));
  v.set("database_device", Value(r.database_device));
  v.set("database_inode", Value(r.database_inode));
  return sorted(std::move(v));
}

Value to_value(const WcSessionData& r) {
  Value v = Value::object();
  // Writes through the WcSessionData describe table, the same table read_wc_session reads with, so
  // writer and reader cannot drift apart.
  vorn_core::json::write_fields(v, r, describe(std::type_identity<WcSessionData>{}));
  return sorted(std::move(v));
}

}  // namespace zere_zover
