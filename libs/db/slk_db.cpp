/*
 * Stores, reads, revokes and deletes stored keys in table slks, and records their uses in
 * slk_usage. Recording a use charges the key's SOL budget and the budget of any mint it limits,
 * within one immediate transaction. Budget amounts are decimal texts that are parsed to unsigned
 * 128-bit units and formatted back. A keyed request first claims its request id through
 * claim_keyed_request_id_in, and its use then holds an open claim that give_back_use_in or
 * finish_use_in settle later. Every public method runs its work as a lambda on pool_, through
 * read, run or write.
 */
#include "db/slk_db.hpp"

#include "codec/decimal.hpp"
#include "db/slk_row.hpp"
#include "db/schema.hpp"
#include "db/statements.hpp"
#include "db/time_text.hpp"
#include "db/unreadable_row.hpp"
#include "db/usage_claims.hpp"
#include "json/parse.hpp"
#include "json/write.hpp"

namespace vorn_db {
namespace {

// Every budget text is read and written with 12 decimal places, so "1.5" is held as 1500000000000
// units.
constexpr unsigned kBudgetPlaces = 12;

// The column list is shared by kSelectKeys and by key_with_scope_in, which appends the scope
// columns to it. read_slk_row reads these columns by name, so every name it asks for must appear
// here.
constexpr const char* kSelectKeyColumns =
    "SELECT id, token, name, wallet_ids,\n"
    "can_balance, can_receive, can_send, can_sign,\n"
    "can_send_tokens, allowed_tokens, denied_tokens,\n"
    "max_amount_per_tx, total_amount, amount_used, whitelist,\n"
    "token_constraints,\n"
    "valid_from, valid_until, fallback_to_approval,\n"
    "revoked, revoked_at, created_at,\n"
    "can_swap, max_slippage_bps";
// Ends in a newline so that a WHERE or ORDER BY clause can be appended directly.
const std::string kSelectKeys = std::string(kSelectKeyColumns) + "\nFROM slks\n";
// These labels describe a slks row that cannot be read. Both the reads of a key by token and
// list_slks pass them on.
const ListedRows kListedKeys{"vorn_db::slks", "stored key", "slk_id"};

// The key of `token`, read by `read`: a row that cannot be read is no key to
// the one who presented the token (it is warned of and counted for the human,
// named by its id, never by its token); a failure of the database is passed on.
template <class Read>
auto key_by_token(Connection& conn, const std::string& sql, const std::string& token, Read read)
    -> std::expected<std::optional<typename std::invoke_result_t<Read&, const Statement&>::value_type>, DbError> {
  using Key = typename std::invoke_result_t<Read&, const Statement&>::value_type;
  auto row = query_optional(conn, sql, [&](Statement& s) { s.bind(1, token); },
                            [&](const Statement& s) -> std::expected<std::optional<Key>, DbError> {
                              return read_or_skip(s, kListedKeys, read);
                            });
  if (!row) return std::unexpected(row.error());
  // The row comes back in two layers. The outer empty means no row has this token, and the inner
  // empty means the row was skipped as unreadable. Both cases become "no key".
  return *row ? std::move(**row) : std::optional<Key>{};
}

// Every column is read by its name, so the order in which the SELECT lists them does not matter. A
// missing column, or one of the wrong type, fails the whole row through VORN_DB_TRY.
std::expected<SlkRow, DbError> read_slk_row(const Statement& s) {
  SlkRow r;
  VORN_DB_TRY(id, s.text("id"));
  VORN_DB_TRY(token, s.text("token"));
  VORN_DB_TRY(name, s.text("name"));
  VORN_DB_TRY(wallet_ids, s.text("wallet_ids"));
  VORN_DB_TRY(can_balance, s.integer("can_balance"));
  VORN_DB_TRY(can_receive, s.integer("can_receive"));
  VORN_DB_TRY(can_send, s.integer("can_send"));
  VORN_DB_TRY(can_sign, s.integer("can_sign"));
  VORN_DB_TRY(can_send_tokens, s.integer("can_send_tokens"));
  VORN_DB_TRY(allowed_tokens, s.text("allowed_tokens"));
  VORN_DB_TRY(denied_tokens, s.text("denied_tokens"));
  VORN_DB_TRY(max_amount_per_tx, s.optional_text("max_amount_per_tx"));
  // A NULL total_amount is a key with no SOL cap, as record_usage_in treats it.
  VORN_DB_TRY(total_amount, s.optional_text("total_amount"));
  VORN_DB_TRY(amount_used, s.text("amount_used"));
  VORN_DB_TRY(whitelist, s.text("whitelist"));
  VORN_DB_TRY(token_constraints, s.text("token_constraints"));
  VORN_DB_TRY(valid_from, s.text("valid_from"));
  VORN_DB_TRY(valid_until, s.text("valid_until"));
  VORN_DB_TRY(fallback_to_approval, s.integer("fallback_to_approval"));
  VORN_DB_TRY(revoked, s.integer("revoked"));
  VORN_DB_TRY(revoked_at, s.optional_text("revoked_at"));
  VORN_DB_TRY(created_at, s.text("created_at"));
  VORN_DB_TRY(can_swap, s.integer("can_swap"));
  VORN_DB_TRY(max_slippage_bps, s.optional_integer("max_slippage_bps"));
  // The values are listed in the order of SlkRow's fields, and that is how the aggregate
  // initialization assigns them.
  return SlkRow{std::move(id),         std::move(token),          std::move(name),
                std::move(wallet_ids), can_balance,               can_receive,
                can_send,              can_sign,                  can_send_tokens,
                std::move(allowed_tokens), std::move(denied_tokens), std::move(max_amount_per_tx),
                std::move(total_amount),   std::move(amount_used),   std::move(whitelist),
                std::move(token_constraints), std::move(valid_from), std::move(valid_until),
                fallback_to_approval,  revoked,                   std::move(revoked_at),
                std::move(created_at), can_swap,                  max_slippage_bps};
}

std::expected<void, DbError> insert_key(Connection& conn, const vorn_core::Slk& k) {
  // Every text is written before anything runs.
  auto wallet_ids = wallet_ids_text(k.wallet_ids);
  auto whitelist = string_list_text(k.constraints.whitelist);
  auto allowed = string_list_text(k.permissions.allowed_tokens);
  auto denied = string_list_text(k.permissions.denied_tokens);
  auto token_constraints = vorn_core::token_constraints_map_to_text(k.constraints.token_constraints);
  // The 24 placeholders follow the column list in order, and the binds below use the same order,
  // indices 1 to 24.
  auto r = execute(conn,
                   "INSERT INTO slks (\n"
                   "id, token, name, wallet_ids,\n"
                   "can_balance, can_receive, can_send, can_sign,\n"
                   "can_send_tokens, allowed_tokens, denied_tokens,\n"
                   "max_amount_per_tx, total_amount, amount_used, whitelist,\n"
                   "token_constraints,\n"
                   "valid_from, valid_until, fallback_to_approval,\n"
                   "revoked, revoked_at, created_at,\n"
                   "can_swap, max_slippage_bps\n"
                   ")\n"
                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                   [&](Statement& s) {
                     const auto& p = k.permissions;
                     const auto& c = k.constraints;
                     std::optional<std::int64_t> slippage;
                     // The slippage is widened to an optional 64-bit integer for binding. With no
                     // slippage set, it is stored as NULL.
                     if (c.max_slippage_bps) slippage = *c.max_slippage_bps;
                     s.bind(1, vorn_codec::to_string(k.id))
                         .bind(2, k.token)
                         .bind(3, k.name)
                         .bind(4, wallet_ids)
                         .bind_bool(5, p.can_balance)
                         .bind_bool(6, p.can_receive)
                         .bind_bool(7, p.can_send)
                         .bind_bool(8, p.can_sign)
                         .bind_bool(9, p.can_send_tokens)
                         .bind(10, allowed)
                         .bind(11, denied)
                         .bind(12, c.max_amount_per_tx)
                         .bind(13, c.total_amount)
                         .bind(14, k.amount_used)
                         .bind(15, whitelist)
                         .bind(16, token_constraints)
                         .bind(17, utc_text(k.valid_from))
                         .bind(18, utc_text(k.valid_until))
                         .bind_bool(19, k.fallback_to_approval)
                         .bind_bool(20, k.revoked)
                         .bind(21, k.revoked_at ? std::optional<std::string>(utc_text(*k.revoked_at)) : std::nullopt)
                         .bind(22, utc_text(k.created_at))
                         .bind_bool(23, p.can_swap)
                         .bind(24, slippage);
                   });
  if (!r) return std::unexpected(r.error());
  return {};
}

// The budget state of a key as re-read inside the recording transaction.
struct BudgetRow {
  std::int64_t revoked = 0;
  std::optional<std::string> total_amount;
  std::string amount_used;
  std::string token_constraints;
};

// With `request_id`, a send's use holds its charge as an open claim, given
// back should its transaction turn out never to have paid.
std::expected<UsageOutcome, DbError> record_usage_in(Connection& conn, const vorn_core::SlkUsage& usage,
                                                     const UsageCharge& charge,
                                                     const std::optional<std::string>& request_id = std::nullopt) {
  // A charge amount that is absent costs 0. Text that cannot be parsed is a parse error naming
  // which of the two amounts was wrong.
  auto spend = [](const std::optional<std::string>& text, const char* what) -> std::expected<unsigned __int128, DbError> {
    if (!text) return 0;
    auto v = parse_budget_amount(*text);
    if (!v) return std::unexpected(DbError::parse(std::string("invalid ") + what + ": " + *text));
    return *v;
  };
  // Both amounts are parsed before the transaction begins, so a malformed charge fails without
  // opening one.
  auto sol = spend(charge.sol_amount, "amount");
  if (!sol) return std::unexpected(sol.error());
  auto token = spend(charge.token_amount, "token amount");
  if (!token) return std::unexpected(token.error());

  // An immediate transaction takes SQLite's write lock at its start. Another writer therefore
  // cannot change amount_used between the read below and the UPDATE.
  auto tx = Transaction::begin(conn, TxMode::Immediate);
  if (!tx) return std::unexpected(tx.error());
  auto key = query_optional(
      conn, "SELECT revoked, total_amount, amount_used, token_constraints FROM slks WHERE id = ?",
      [&](Statement& s) { s.bind(1, vorn_codec::to_string(usage.slk_id)); },
      [](const Statement& s) -> std::expected<BudgetRow, DbError> {
        VORN_DB_TRY(revoked, s.integer("revoked"));
        VORN_DB_TRY(total_amount, s.optional_text("total_amount"));
        VORN_DB_TRY(amount_used, s.text("amount_used"));
        VORN_DB_TRY(token_constraints, s.text("token_constraints"));
        return BudgetRow{revoked, std::move(total_amount), std::move(amount_used), std::move(token_constraints)};
      });
  if (!key) return std::unexpected(key.error());
  // An unknown key and a revoked key both return before any row is written. The revoked check also
  // comes before any budget is looked at.
  if (!*key) return UsageOutcome::KeyNotFound;
  const BudgetRow& row = **key;
  if (row.revoked != 0) return UsageOutcome::KeyRevoked;

  // SOL budget.
  auto used = parse_budget_amount(row.amount_used);
  if (!used) return std::unexpected(DbError::parse("invalid amount_used: " + row.amount_used));
  unsigned __int128 new_used = *used + *sol;
  // Unsigned addition wraps on overflow, so a sum smaller than the amount already used means the
  // 128-bit limit was passed. That case is treated as an exceeded budget.
  if (new_used < *used) return UsageOutcome::BudgetExceeded;
  if (row.total_amount) {
    auto total = parse_budget_amount(*row.total_amount);
    if (!total) return std::unexpected(DbError::parse("invalid total_amount: " + *row.total_amount));
    // The check uses ">", so reaching the total exactly is allowed. With a total of "1" and "0.4"
    // used, a charge of "0.6" is recorded, while a charge of "0.7" is refused.
    if (new_used > *total) return UsageOutcome::BudgetExceeded;
  }

  // The mint's budget, when the key limits that mint.
  std::optional<std::string> new_constraints;
  // The mint's budget is checked only when the charge names both a mint and an amount, and only
  // when that mint appears in the key's token_constraints. A mint that is not listed is not
  // limited here.
  if (charge.token_mint && charge.token_amount) {
    auto limits = vorn_core::token_constraints_map_from_text(row.token_constraints);
    if (!limits) return std::unexpected(DbError::parse("invalid token_constraints JSON: " + limits.error().to_string()));
    if (auto it = limits->find(*charge.token_mint); it != limits->end()) {
      auto token_used = parse_budget_amount(it->second.amount_used);
      if (!token_used)
        return std::unexpected(DbError::parse("invalid token amount_used: " + it->second.amount_used));
      unsigned __int128 new_token_used = *token_used + *token;
      // This is the same wrap check as for SOL, applied to the mint's own amount_used.
      if (new_token_used < *token_used) return UsageOutcome::TokenBudgetExceeded;
      if (it->second.total_budget) {
        auto budget = parse_budget_amount(*it->second.total_budget);
        if (!budget) return std::unexpected(DbError::parse("invalid total_budget: " + *it->second.total_budget));
        if (new_token_used > *budget) return UsageOutcome::TokenBudgetExceeded;
      }
      it->second.amount_used = format_budget_amount(new_token_used);
      // The whole constraints map is written back as text, with only this mint's amount_used
      // changed.
      new_constraints = vorn_core::token_constraints_map_to_text(*limits);
    }
  }

  // A claim is opened only for a keyed request whose operation use_sends accepts. record_usage and
  // use_key_for_read never pass a request id, so they never open one.
  const bool claims = request_id && use_sends(usage.operation);
  auto inserted = execute(conn,
                          "INSERT INTO slk_usage (id, slk_id, timestamp, operation, wallet_id, network,\n"
                          "amount, recipient, tx_id, success, error, outcome,\n"
                          "request_id, claim, claim_sol, claim_mint, claim_token)\n"
                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                          [&](Statement& s) {
                            s.bind(1, vorn_codec::to_string(usage.id))
                                .bind(2, vorn_codec::to_string(usage.slk_id))
                                .bind(3, utc_text(usage.timestamp))
                                .bind(4, usage.operation)
                                .bind(5, vorn_codec::to_string(usage.wallet_id))
                                .bind(6, usage.network)
                                .bind(7, usage.amount)
                                .bind(8, usage.recipient)
                                .bind(9, usage.tx_id)
                                .bind_bool(10, usage.success)
                                .bind(11, usage.error)
                                .bind(12, std::string(vorn_core::use_outcome(usage)))
                                .bind(13, request_id)
                                .bind(14, claims ? std::optional<std::string>("open") : std::nullopt)
                                .bind(15, claims ? charge.sol_amount : std::nullopt)
                                .bind(16, claims ? charge.token_mint : std::nullopt)
                                .bind(17, claims ? charge.token_amount : std::nullopt);
                          });
  if (!inserted) return std::unexpected(inserted.error());
  // A use that charges nothing leaves the key's row as it is: one page fewer
  // to write and sync.
  if (new_used != *used || new_constraints) {
    auto updated =
        execute(conn, "UPDATE slks SET amount_used = ?, token_constraints = COALESCE(?, token_constraints) WHERE id = ?",
                [&](Statement& s) {
                  s.bind(1, format_budget_amount(new_used))
                      .bind(2, new_constraints)
                      .bind(3, vorn_codec::to_string(usage.slk_id));
                });
    if (!updated) return std::unexpected(updated.error());
  }
  if (auto c = tx->commit(); !c) return std::unexpected(c.error());
  // Recorded is returned only after the commit has succeeded.
  return UsageOutcome::Recorded;
}

// The scope columns of a key's row.
std::expected<SlkScope, DbError> read_scope(const Statement& s) {
  VORN_DB_TRY(all_wallets, s.integer("all_wallets"));
  VORN_DB_TRY(all_addresses, s.integer("all_addresses"));
  VORN_DB_TRY(ids_text, s.text("visible_address_ids"));
  SlkScope scope;
  scope.all_wallets = all_wallets != 0;
  scope.all_addresses = all_addresses != 0;
  auto ids = vorn_json::parse(ids_text);
  if (!ids || !ids->is_array()) return std::unexpected(DbError::parse("invalid visible_address_ids: " + ids_text));
  for (const auto& v : ids->items()) {
    if (!v.is_number()) return std::unexpected(DbError::parse("invalid visible_address_ids: " + ids_text));
    scope.visible_address_ids.push_back(v.as_int());
  }
  return scope;
}

// Reads only the scope columns of the key with this id.
std::expected<SlkScope, DbError> read_scope_in(Connection& conn, vorn_codec::Uuid id) {
  auto row = query_optional(
      conn, "SELECT all_wallets, all_addresses, visible_address_ids FROM slks WHERE id = ?",
      [&](Statement& s) { s.bind(1, vorn_codec::to_string(id)); }, read_scope);
  if (!row) return std::unexpected(row.error());
  // A key that is gone sees nothing.
  if (!*row) return SlkScope{};
  return std::move(**row);
}

}  // namespace

std::optional<unsigned __int128> parse_budget_amount(std::string_view text) {
  // An empty text reads as 0. Text that parse_units_u128 rejects gives no value, and callers turn
  // that into a parse error.
  if (text.empty()) return 0;
  auto v = vorn_codec::parse_units_u128(text, kBudgetPlaces);
  if (!v) return std::nullopt;
  return *v;
}

// The inverse of parse_budget_amount, at the same 12 places.
std::string format_budget_amount(unsigned __int128 units) { return vorn_codec::format_units_u128(units, kBudgetPlaces); }

DbResult<std::optional<vorn_core::Slk>> SlkDb::get_slk_by_token(std::string token) const {
  co_return co_await pool_.read([&](Connection& conn) {
    return key_by_token(conn, kSelectKeys + "WHERE token = ?", token,
                        [](const Statement& s) -> std::expected<vorn_core::Slk, DbError> {
                          VORN_DB_TRY(row, read_slk_row(s));
                          return to_slk(row);
                        });
  });
}

DbResult<std::vector<vorn_core::Slk>> SlkDb::list_slks() const {
  co_return co_await pool_.read([](Connection& conn) {
    // Lists keys newest first by created_at. Rows that cannot be read are handled by query_listed
    // under the kListedKeys labels.
    return query_listed(conn, std::string(kSelectKeys) + "ORDER BY created_at DESC",
                        kListedKeys, [](Statement&) {},
                        [](const Statement& s) -> std::expected<vorn_core::Slk, DbError> {
                          auto row = read_slk_row(s);
                          if (!row) return std::unexpected(row.error());
                          return to_slk(*row);
                        });
  });
}

DbResult<void> SlkDb::insert_slk(vorn_core::Slk slk) const {
  co_return co_await pool_.run([&](Connection& conn) { return insert_key(conn, slk); });
}

DbResult<void> SlkDb::insert_slk_with_scope(vorn_core::Slk slk, bool all_wallets,
                                            std::vector<std::uint64_t> visible_address_ids,
                                            bool all_addresses) const {
  // The address ids are made into JSON text before the work reaches the pool.
  auto ids = vorn_json::Value::array();
  for (auto id : visible_address_ids) ids.push(id);
  std::string ids_text = vorn_json::to_compact(ids);
  co_return co_await pool_.run([&](Connection& conn) -> std::expected<void, DbError> {
    // The insert and the scope update share one immediate transaction, so this key's row and its
    // scope columns are committed together.
    auto tx = Transaction::begin(conn, TxMode::Immediate);
    if (!tx) return std::unexpected(tx.error());
    // On failure the error is returned before commit is reached.
    if (auto r = insert_key(conn, slk); !r) return r;
    auto r = execute(conn, "UPDATE slks SET all_wallets = ?, visible_address_ids = ?, all_addresses = ? WHERE id = ?",
                     [&](Statement& s) {
                       s.bind_bool(1, all_wallets).bind(2, ids_text).bind_bool(3, all_addresses).bind(4, vorn_codec::to_string(slk.id));
                     });
    if (!r) return std::unexpected(r.error());
    return tx->commit();
  });
}

// Returns true when a row with this id was updated; an unknown id gives false. revoked_at is set
// to the current time on every call.
DbResult<bool> SlkDb::revoke_slk(vorn_codec::Uuid id) const {
  co_return co_await pool_.run([&](Connection& conn) -> std::expected<bool, DbError> {
    auto r = execute(conn, "UPDATE slks SET revoked = 1, revoked_at = ? WHERE id = ?",
                     [&](Statement& s) { s.bind(1, now_text()).bind(2, vorn_codec::to_string(id)); });
    if (!r) return std::unexpected(r.error());
    return *r > 0;
  });
}

// Returns whether a row with this id was deleted.
DbResult<bool> SlkDb::delete_slk(vorn_codec::Uuid id) const {
  co_return co_await pool_.run([&](Connection& conn) -> std::expected<bool, DbError> {
    auto r = execute(conn, "DELETE FROM slks WHERE id = ?", [&](Statement& s) { s.bind(1, vorn_codec::to_string(id)); });
    if (!r) return std::unexpected(r.error());
    return *r > 0;
  });
}

DbResult<std::vector<vorn_core::SlkUsage>> SlkDb::get_usage_history(vorn_codec::Uuid slk_id) const {
  co_return co_await pool_.read([&](Connection& conn) {
    // Uses are listed newest first. sent_signature is filled only for a use whose claim is still
    // open. It is then the signature of the send kept last, by highest rowid, for the same
    // request_id, and NULL otherwise.
    return query_listed(
        conn,
        "SELECT id, slk_id, timestamp, operation, wallet_id, network,\n"
        "amount, recipient, tx_id, success, error, outcome, claim,\n"
        "CASE WHEN claim = 'open' THEN (SELECT s.signature FROM sends s WHERE s.request_id = u.request_id\n"
        "ORDER BY s.rowid DESC LIMIT 1) END AS sent_signature\n"
        "FROM slk_usage u\nWHERE slk_id = ?\nORDER BY timestamp DESC",
        {"vorn_db::slk_usage", "stored key use", "usage_id"},
        [&](Statement& s) { s.bind(1, vorn_codec::to_string(slk_id)); },
        [](const Statement& s) -> std::expected<vorn_core::SlkUsage, DbError> {
          VORN_DB_TRY(id, s.text("id"));
          VORN_DB_TRY(slk, s.text("slk_id"));
          VORN_DB_TRY(timestamp, s.text("timestamp"));
          VORN_DB_TRY(operation, s.text("operation"));
          VORN_DB_TRY(wallet_id, s.text("wallet_id"));
          VORN_DB_TRY(network, s.text("network"));
          VORN_DB_TRY(amount, s.optional_text("amount"));
          VORN_DB_TRY(recipient, s.optional_text("recipient"));
          VORN_DB_TRY(tx_id, s.optional_text("tx_id"));
          VORN_DB_TRY(success, s.integer("success"));
          VORN_DB_TRY(error, s.optional_text("error"));
          VORN_DB_TRY(outcome, s.optional_text("outcome"));
          VORN_DB_TRY(claim, s.optional_text("claim"));
          VORN_DB_TRY(sent_signature, s.optional_text("sent_signature"));
          return to_slk_usage(SlkUsageRow{std::move(id),        std::move(slk),       std::move(timestamp),
                                          std::move(operation), std::move(wallet_id), std::move(network),
                                          std::move(amount),    std::move(recipient), std::move(tx_id),
                                          success,              std::move(error),     std::move(outcome),
                                          std::move(claim),     std::move(sent_signature)});
        });
  });
}

DbResult<UsageOutcome> SlkDb::record_usage(vorn_core::SlkUsage usage, UsageCharge charge) const {
  // Passes no request id, so this use never holds a claim.
  co_return co_await pool_.write([&](Connection& conn) { return record_usage_in(conn, usage, charge); });
}

DbResult<UsageOutcome> SlkDb::record_keyed_use(std::string request_id, vorn_core::SlkUsage usage,
                                               UsageCharge charge) const {
  co_return co_await pool_.write([&](Connection& conn) -> std::expected<UsageOutcome, DbError> {
    // The claim stays whatever the key says: an id is used once.
    auto claimed = claim_keyed_request_id_in(conn, request_id);
    if (!claimed) return std::unexpected(claimed.error());
    // When the id has already been claimed, nothing is charged or recorded. The claim and the use
    // are made in one write call.
    if (!*claimed) return UsageOutcome::RequestIdUsed;
    return record_usage_in(conn, usage, charge, request_id);
  });
}

namespace {

// A key and its scope: one row, one read.
std::expected<std::optional<KeyWithScope>, DbError> key_with_scope_in(Connection& conn, const std::string& token) {
  // Built once. The scope columns are appended to the key columns, so one row read gives both the
  // key and its scope.
  static const std::string sql = std::string(kSelectKeyColumns) +
                                 ",\nall_wallets, all_addresses, visible_address_ids\nFROM slks\nWHERE token = ?";
  return key_by_token(conn, sql, token, [](const Statement& s) -> std::expected<KeyWithScope, DbError> {
    VORN_DB_TRY(row, read_slk_row(s));
    // The scope is read from the same statement, whose row also carries the scope columns.
    VORN_DB_TRY(scope, read_scope(s));
    VORN_DB_TRY(key, to_slk(row));
    return KeyWithScope{std::move(key), std::move(scope)};
  });
}

}  // namespace

DbResult<std::optional<KeyWithScope>> SlkDb::get_slk_with_scope_by_token(std::string token) const {
  co_return co_await pool_.read([&](Connection& conn) { return key_with_scope_in(conn, token); });
}

namespace {

// Inside a transaction, so the key and the wallets are of the same moment.
std::expected<KeyedLookup, DbError> keyed_lookup_in(Connection& conn, const std::string& token,
                                                    WalletRows wallet_rows) {
  KeyedLookup out;
  auto key = key_with_scope_in(conn, token);
  if (!key) return std::unexpected(key.error());
  out.key = std::move(*key);
  // The wallets are listed only when the key exists and the caller asked for them. Otherwise
  // out.wallets keeps its default.
  if (out.key && wallet_rows == WalletRows::Read) {
    auto wallets = list_wallets_in(conn);
    if (!wallets) return std::unexpected(wallets.error());
    out.wallets = std::move(*wallets);
  }
  return out;
}

}  // namespace

DbResult<KeyedLookup> SlkDb::lookup_keyed_request(std::string token, WalletRows wallets) const {
  co_return co_await pool_.read([&](Connection& conn) -> std::expected<KeyedLookup, DbError> {
    auto tx = Transaction::begin(conn);
    if (!tx) return std::unexpected(tx.error());
    return keyed_lookup_in(conn, token, wallets);
  });
}

// The steps run in order. First the lookup, then plan decides. With no claim_id nothing is written
// and a default result is returned. When the request id is already taken, id_taken is set and
// nothing is recorded.
DbResult<KeyedReadResult> SlkDb::use_key_for_read(std::string token, WalletRows wallets, std::string request_id,
                                                  std::function<KeyedReadPlan(const KeyedLookup&)> plan) const {
  co_return co_await pool_.write([&](Connection& conn) -> std::expected<KeyedReadResult, DbError> {
    KeyedReadResult out;
    auto lookup = keyed_lookup_in(conn, token, wallets);
    if (!lookup) return std::unexpected(lookup.error());
    KeyedReadPlan decided = plan(*lookup);
    if (!decided.claim_id) return out;
    auto claimed = claim_keyed_request_id_in(conn, request_id);
    if (!claimed) return std::unexpected(claimed.error());
    if (!*claimed) {
      out.id_taken = true;
      return out;
    }
    if (decided.usage) {
      // The charge is empty, so both amounts are 0. The key's row is then left as it is, and no
      // claim is opened because no request id is passed.
      auto recorded = record_usage_in(conn, *decided.usage, UsageCharge{});
      if (!recorded) return std::unexpected(recorded.error());
      out.recorded = *recorded;
    }
    return out;
  });
}

DbResult<void> SlkDb::release_usage(vorn_codec::Uuid usage_id, std::string error) const {
  co_return co_await pool_.write([&](Connection& conn) -> std::expected<void, DbError> {
    auto tx = Transaction::begin(conn, TxMode::Immediate);
    if (!tx) return std::unexpected(tx.error());
    // give_back_use_in runs inside an immediate transaction of its own, which is committed only
    // when it succeeds.
    if (auto given = give_back_use_in(conn, vorn_codec::to_string(usage_id), error); !given) return given;
    return tx->commit();
  });
}

DbResult<SlkScope> SlkDb::get_scope(vorn_codec::Uuid id) const {
  co_return co_await pool_.read([&](Connection& conn) -> std::expected<SlkScope, DbError> {
    auto scope = read_scope_in(conn, id);
    if (!scope) return std::unexpected(scope.error());
    return std::move(*scope);
  });
}

DbResult<void> SlkDb::update_usage_result(vorn_codec::Uuid usage_id, std::string outcome,
                                          std::optional<std::string> tx_id, std::optional<std::string> error) const {
  co_return co_await pool_.write([&](Connection& conn) -> std::expected<void, DbError> {
    // Runs finish_use_in directly on the write connection, with no transaction begun here.
    return finish_use_in(conn, vorn_codec::to_string(usage_id), outcome, tx_id, error);
  });
}

// A static member that takes the pool as an argument and runs migrate_slks on it.
DbResult<void> SlkDb::migrate(const DbPool& pool) {
  co_return co_await pool.run([](Connection& conn) { return migrate_slks(conn); });
}

}  // namespace vorn_db
