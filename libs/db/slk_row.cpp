/*
 * Turns the text and integer columns of `slks` and `slk_usage` rows into key and usage records,
 * and turns a key's lists back into the JSON texts that are stored. Each column goes through a
 * small local reader that wraps a JSON, UUID or time failure as a Parse error whose text starts
 * with the column's name. to_slk stops at the first column that fails, so a row is either fully
 * converted or refused. to_slk_usage also rewrites a use whose claim is still open so that it
 * reads as unknown and names the signature kept for its send.
 */
#include "db/slk_row.hpp"

#include "core/landing.hpp"
#include "db/time_text.hpp"
#include "json/codec_values.hpp"
#include "json/write.hpp"

namespace vorn_db {
namespace {

// What an open claim's use says before the chain has.
constexpr std::string_view kOutcomeNotSettled = "Outcome unknown: the chain has not yet said how it ended";

// Accepts only a JSON array whose every element is a UUID text; one bad element, or text that is
// not an array, fails the whole list with the JSON reader's message.
std::expected<std::vector<vorn_codec::Uuid>, std::string> read_uuid_list(std::string_view text) {
  auto r = vorn_json::from_text(text, [](vorn_json::In in) { return vorn_json::read_vec(in, vorn_json::read_uuid); });
  if (!r) return std::unexpected(r.error().to_string());
  return std::move(*r);
}

// The same for a JSON array of strings.
std::expected<std::vector<std::string>, std::string> read_string_list(std::string_view text) {
  auto r = vorn_json::from_text(text, [](vorn_json::In in) { return vorn_json::read_vec(in, vorn_json::read_string); });
  if (!r) return std::unexpected(r.error().to_string());
  return std::move(*r);
}

// The prefix names the column, so a failure reads, for example, "invalid slk_id: " followed by the
// UUID parser's own message.
std::expected<vorn_codec::Uuid, DbError> uuid_column(const std::string& text, const char* prefix) {
  auto id = vorn_codec::parse_uuid(text);
  if (!id) return std::unexpected(DbError::parse(prefix + id.error()));
  return *id;
}

// The same for the stored UTC time texts, parsed by parse_utc_text.
std::expected<vorn_codec::UtcTime, DbError> time_column(const std::string& text, const char* prefix) {
  auto t = parse_utc_text(text);
  if (!t) return std::unexpected(DbError::parse(prefix + t.error()));
  return *t;
}

}  // namespace

// Flag columns count as true when nonzero, so 2 or -1 both read as true; the amount columns are
// copied as text without being parsed.
std::expected<vorn_core::Slk, DbError> to_slk(const SlkRow& row) {
  vorn_core::Slk k;
  auto id = uuid_column(row.id, "invalid uuid: ");
  if (!id) return std::unexpected(id.error());
  k.id = *id;
  auto wallet_ids = read_uuid_list(row.wallet_ids);
  if (!wallet_ids) return std::unexpected(DbError::parse("invalid wallet_ids JSON: " + wallet_ids.error()));
  auto whitelist = read_string_list(row.whitelist);
  if (!whitelist) return std::unexpected(DbError::parse("invalid whitelist JSON: " + whitelist.error()));
  auto allowed = read_string_list(row.allowed_tokens);
  if (!allowed) return std::unexpected(DbError::parse("invalid allowed_tokens JSON: " + allowed.error()));
  auto denied = read_string_list(row.denied_tokens);
  if (!denied) return std::unexpected(DbError::parse("invalid denied_tokens JSON: " + denied.error()));
  auto token_constraints = vorn_core::token_constraints_map_from_text(row.token_constraints);
  if (!token_constraints)
    return std::unexpected(DbError::parse("invalid token_constraints JSON: " + token_constraints.error().to_string()));
  auto valid_from = time_column(row.valid_from, "invalid valid_from: ");
  if (!valid_from) return std::unexpected(valid_from.error());
  auto valid_until = time_column(row.valid_until, "invalid valid_until: ");
  if (!valid_until) return std::unexpected(valid_until.error());
  auto created_at = time_column(row.created_at, "invalid created_at: ");
  if (!created_at) return std::unexpected(created_at.error());
  // A null revoked_at leaves the record's revoked_at at its default; the separate `revoked` flag
  // is read on its own and is not checked against it.
  if (row.revoked_at) {
    auto revoked_at = time_column(*row.revoked_at, "invalid revoked_at: ");
    if (!revoked_at) return std::unexpected(revoked_at.error());
    k.revoked_at = *revoked_at;
  }
  k.token = row.token;
  k.name = row.name;
  k.wallet_ids = std::move(*wallet_ids);
  k.permissions.can_balance = row.can_balance != 0;
  k.permissions.can_receive = row.can_receive != 0;
  k.permissions.can_send = row.can_send != 0;
  k.permissions.can_sign = row.can_sign != 0;
  k.permissions.can_send_tokens = row.can_send_tokens != 0;
  k.permissions.allowed_tokens = std::move(*allowed);
  k.permissions.denied_tokens = std::move(*denied);
  k.permissions.can_swap = row.can_swap != 0;
  k.constraints.max_amount_per_tx = row.max_amount_per_tx;
  k.constraints.total_amount = row.total_amount;
  k.constraints.whitelist = std::move(*whitelist);
  k.constraints.token_constraints = std::move(*token_constraints);
  // Keeps only the low 16 bits of the stored value: 70000 becomes 70000 & 0xffff = 4464, and -1,
  // widened to 64 bits first, becomes 65535.
  if (row.max_slippage_bps)
    k.constraints.max_slippage_bps = static_cast<std::uint16_t>(static_cast<std::uint64_t>(*row.max_slippage_bps) & 0xffff);
  k.amount_used = row.amount_used;
  k.valid_from = *valid_from;
  k.valid_until = *valid_until;
  k.fallback_to_approval = row.fallback_to_approval != 0;
  k.revoked = row.revoked != 0;
  k.created_at = *created_at;
  return k;
}

std::expected<vorn_core::SlkUsage, DbError> to_slk_usage(const SlkUsageRow& row) {
  auto id = uuid_column(row.id, "invalid uuid: ");
  if (!id) return std::unexpected(id.error());
  auto slk_id = uuid_column(row.slk_id, "invalid slk_id: ");
  if (!slk_id) return std::unexpected(slk_id.error());
  auto wallet_id = uuid_column(row.wallet_id, "invalid wallet_id: ");
  if (!wallet_id) return std::unexpected(wallet_id.error());
  auto timestamp = time_column(row.timestamp, "invalid timestamp: ");
  if (!timestamp) return std::unexpected(timestamp.error());
  // The last field, outcome, starts empty and is filled in the next step.
  vorn_core::SlkUsage u{*id,        *slk_id,       *timestamp, row.operation,    *wallet_id, row.network,
                        row.amount, row.recipient, row.tx_id,  row.success != 0, row.error, std::nullopt};
  // Rows written before the outcome was kept say it through `success`.
  u.outcome = row.outcome ? *row.outcome : std::string(vorn_core::use_outcome(u));
  // An open claim overrides whatever success and outcome the row holds, because its send may still
  // land.
  if (row.claim == "open") {
    u.success = false;
    u.outcome = std::string(vorn_core::kUseUnknown);
    // A stored tx_id wins; otherwise the signature kept for the request stands in, and it may also
    // be absent.
    if (!u.tx_id) u.tx_id = row.sent_signature;
    // The note is added only when a signature is known and no error is stored. Operation
    // "wallet_swap" calls the send a swap, and every other operation calls it a transfer.
    if (u.tx_id && !u.error)
      u.error = std::string(kOutcomeNotSettled) +
                vorn_core::may_have_landed_note(*u.tx_id, row.operation == "wallet_swap" ? "swap" : "transfer");
  }
  return u;
}

// Each id is written as its UUID text into a compact JSON array, the form read_uuid_list reads
// back; an empty list gives "[]".
std::string wallet_ids_text(const std::vector<vorn_codec::Uuid>& ids) {
  auto v = vorn_json::Value::array();
  for (const auto& id : ids) v.push(vorn_codec::to_string(id));
  return vorn_json::to_compact(v);
}

std::string string_list_text(const std::vector<std::string>& items) {
  auto v = vorn_json::Value::array();
  for (const auto& s : items) v.push(s);
  return vorn_json::to_compact(v);
}

}  // namespace vorn_db
