/*
 * Keeps the budget claims of keyed uses in step with how their sends end, all on the caller's
 * connection and inside its transaction. A use's claim is read only while its claim column is
 * open. Giving it back subtracts the claimed amounts from the key's row in slks, never below zero,
 * and then marks the use given_back, so a repeat call finds nothing open and does nothing. Keeping
 * a claim marks the use kept and leaves the key charged.
 */
#include "db/usage_claims.hpp"

#include <functional>
#include <utility>
#include <vector>

#include "core/slk_usage.hpp"
#include "core/slk.hpp"
#include "db/slk_db.hpp"
#include "db/statements.hpp"

namespace vorn_db {

namespace {

// What one open use charged to key slk_id, as budget texts: sol against the key's amount_used, and
// token against the amount_used of mint's entry in the key's token constraints.
struct OpenClaim {
  std::string slk_id;
  std::optional<std::string> sol;
  std::optional<std::string> mint;
  std::optional<std::string> token;
};

// `used` less `spent`, never below nothing.
std::expected<std::string, DbError> less(const std::string& used_text, const std::optional<std::string>& spent_text) {
  // Works on parsed unsigned 128-bit amounts and returns formatted text. Parsed 5 less 2 gives 3,
  // and 5 less 7 gives 0 instead of a wrapped value.
  auto used = parse_budget_amount(used_text);
  if (!used) return std::unexpected(DbError::parse("invalid amount_used: " + used_text));
  // An absent claim counts as 0. So *spent_text below is reached only when the text is present and
  // fails to parse.
  auto spent = spent_text ? parse_budget_amount(*spent_text) : std::optional<unsigned __int128>(0);
  if (!spent) return std::unexpected(DbError::parse("invalid claimed amount: " + *spent_text));
  return format_budget_amount(*used >= *spent ? *used - *spent : 0);
}

// Takes the claim off the key in one UPDATE. SOL is always taken off. The token amount is taken
// off only when the claim names both a mint and an amount and the key's constraints list that
// mint.
std::expected<void, DbError> give_back_from_key(Connection& conn, const OpenClaim& claim) {
  auto key = query_optional(
      conn, "SELECT amount_used, token_constraints FROM slks WHERE id = ?",
      [&](Statement& s) { s.bind(1, claim.slk_id); },
      [](const Statement& s) -> std::expected<std::pair<std::string, std::string>, DbError> {
        VORN_DB_TRY(amount_used, s.text("amount_used"));
        VORN_DB_TRY(token_constraints, s.text("token_constraints"));
        return std::pair{std::move(amount_used), std::move(token_constraints)};
      });
  if (!key) return std::unexpected(key.error());
  if (!*key) return {};  // the key is gone: nothing to give back to
  auto sol_used = less((*key)->first, claim.sol);
  if (!sol_used) return std::unexpected(sol_used.error());
  std::optional<std::string> constraints;
  if (claim.mint && claim.token) {
    auto limits = vorn_core::token_constraints_map_from_text((*key)->second);
    if (!limits) return std::unexpected(DbError::parse("invalid token_constraints JSON: " + limits.error().to_string()));
    if (auto it = limits->find(*claim.mint); it != limits->end()) {
      auto token_used = less(it->second.amount_used, claim.token);
      if (!token_used) return std::unexpected(token_used.error());
      it->second.amount_used = std::move(*token_used);
      constraints = vorn_core::token_constraints_map_to_text(*limits);
    }
  }
  // A none constraints binds NULL, so COALESCE keeps the stored token_constraints text unchanged.
  auto updated =
      execute(conn, "UPDATE slks SET amount_used = ?, token_constraints = COALESCE(?, token_constraints) WHERE id = ?",
              [&](Statement& s) { s.bind(1, *sol_used).bind(2, constraints).bind(3, claim.slk_id); });
  if (!updated) return std::unexpected(updated.error());
  return {};
}

// where is appended to the SQL as given and must be a fixed condition over alias u whose ? marks
// bind fills; the function returns the id of every matching open use.
std::expected<std::vector<std::string>, DbError> open_uses(Connection& conn, const std::string& where,
                                                           const std::function<void(Statement&)>& bind) {
  return query_all(conn, "SELECT id FROM slk_usage u WHERE u.claim = 'open' AND " + where, bind,
                   [](const Statement& s) -> std::expected<std::string, DbError> { return s.text("id"); });
}

}  // namespace

bool use_sends(std::string_view operation) {
  return operation == "wallet_send" || operation == "wallet_token_send" || operation == "wallet_swap";
}

std::expected<void, DbError> give_back_use_in(Connection& conn, const std::string& usage_id, const std::string& error) {
  // With no fee kept, the whole claim goes back; with no tx_id, the use's tx_id stays as it was.
  return give_back_use_in(conn, usage_id, error, std::nullopt);
}

std::expected<void, DbError> give_back_use_in(Connection& conn, const std::string& usage_id, const std::string& error,
                                              const std::optional<std::string>& kept_sol,
                                              const std::optional<std::string>& tx_id) {
  auto claim = query_optional(
      conn, "SELECT slk_id, claim_sol, claim_mint, claim_token FROM slk_usage WHERE id = ? AND claim = 'open'",
      [&](Statement& s) { s.bind(1, usage_id); },
      [](const Statement& s) -> std::expected<OpenClaim, DbError> {
        VORN_DB_TRY(slk_id, s.text("slk_id"));
        VORN_DB_TRY(sol, s.optional_text("claim_sol"));
        VORN_DB_TRY(mint, s.optional_text("claim_mint"));
        VORN_DB_TRY(token, s.optional_text("claim_token"));
        return OpenClaim{std::move(slk_id), std::move(sol), std::move(mint), std::move(token)};
      });
  if (!claim) return std::unexpected(claim.error());
  if (!*claim) return {};  // given back or kept before: once only
  OpenClaim back = std::move(**claim);
  std::optional<std::string> shown;
  if (kept_sol) {
    // The kept fee is taken out of the SOL that goes back: a claim of 10 with 3 kept gives back 7,
    // leaving 3 charged. A claim with no SOL gives back 0.
    auto rest = less(back.sol.value_or("0"), kept_sol);
    if (!rest) return std::unexpected(rest.error());
    back.sol = std::move(*rest);
    // The use's amount shows only the priority-fee part of what was kept; without kept_sol it is
    // bound as none.
    shown = vorn_core::priority_fee_part(*kept_sol);
  }
  // The key is credited before the use is marked, and a failure here returns with the use still
  // open.
  if (auto given = give_back_from_key(conn, back); !given) return given;
  auto marked = execute(conn,
                        "UPDATE slk_usage SET success = 0, outcome = ?, amount = ?, error = ?, claim = 'given_back', "
                        "tx_id = COALESCE(?, tx_id) WHERE id = ?",
                        [&](Statement& s) {
                          s.bind(1, std::string(vorn_core::kUseFailed))
                              .bind(2, shown)
                              .bind(3, error)
                              .bind(4, tx_id)
                              .bind(5, usage_id);
                        });
  if (!marked) return std::unexpected(marked.error());
  return {};
}

std::expected<void, DbError> finish_use_in(Connection& conn, const std::string& usage_id, const std::string& outcome,
                                           const std::optional<std::string>& tx_id,
                                           const std::optional<std::string>& error) {
  // A claim that ended (kept or given back) was ended by how its send ended,
  // the chain's word among them: a late answer ("may have landed") leaves it.
  auto r = execute(conn,
                   "UPDATE slk_usage SET success = ?, outcome = ?, tx_id = ?, error = ?, "
                   "claim = CASE WHEN claim = 'open' AND ? != 'unknown' THEN 'kept' ELSE claim END "
                   "WHERE id = ? AND IFNULL(claim, 'open') = 'open'",
                   [&](Statement& s) {
                     // outcome is bound twice, at 2 and 5. The WHERE also matches uses with a NULL
                     // claim, which stay NULL because the CASE falls to ELSE. An open claim
                     // becomes kept for any outcome but 'unknown'.
                     s.bind_bool(1, outcome == vorn_core::kUseSucceeded)
                         .bind(2, outcome)
                         .bind(3, tx_id)
                         .bind(4, error)
                         .bind(5, outcome)
                         .bind(6, usage_id);
                   });
  if (!r) return std::unexpected(r.error());
  return {};
}

std::expected<void, DbError> end_claim_of_send_in(Connection& conn, const std::string& request_id,
                                                  const std::string& signature, ClaimEnd end,
                                                  const std::optional<std::string>& error,
                                                  const std::optional<std::string>& kept_sol) {
  switch (end) {
    // Every open use of the request is kept as succeeded under the send's signature, with its
    // charge left on the key.
    case ClaimEnd::Landed: {
      auto kept = execute(conn,
                          "UPDATE slk_usage SET success = 1, outcome = ?, tx_id = ?, error = NULL, claim = 'kept' "
                          "WHERE request_id = ? AND claim = 'open'",
                          [&](Statement& s) {
                            s.bind(1, std::string(vorn_core::kUseSucceeded)).bind(2, signature).bind(3, request_id);
                          });
      if (!kept) return std::unexpected(kept.error());
      return {};
    }
    case ClaimEnd::Failed: {
      // Each open use is given back on its own, keeping kept_sol charged and naming the failed
      // signature. A missing error becomes empty text, and the first failure stops the loop.
      auto uses = open_uses(conn, "u.request_id = ?", [&](Statement& s) { s.bind(1, request_id); });
      if (!uses) return std::unexpected(uses.error());
      for (const std::string& id : *uses)
        if (auto given = give_back_use_in(conn, id, error.value_or(""), kept_sol, signature); !given) return given;
      return {};
    }
  }
  // Reached only for a value outside the two enumerators, and changes nothing.
  return {};
}

std::expected<std::optional<std::string>, DbError> recorded_priority_fee_in(Connection& conn,
                                                                            const std::string& request_id) {
  // With several open uses of the request, LIMIT 1 takes whichever row the query yields first.
  auto amount = query_optional(
      conn, "SELECT amount FROM slk_usage WHERE request_id = ? AND claim = 'open' LIMIT 1",
      [&](Statement& s) { s.bind(1, request_id); }, [](const Statement& s) { return s.optional_text("amount"); });
  if (!amount) return std::unexpected(amount.error());
  // The result is none when no use is open or when its amount is NULL.
  if (!*amount || !**amount) return std::optional<std::string>();
  auto fee = vorn_core::priority_fee_named(***amount);
  // Only a fee that reads as a budget amount is kept on the key.
  if (!fee || !parse_budget_amount(*fee)) return std::optional<std::string>();
  return fee;
}

// Runs in two steps. First, open uses whose request has a landed send are kept as succeeded, with
// tx_id taken from the landed send with the highest rowid. Then open uses whose request has no
// send, or only failed ones, are given back whole.
std::expected<std::int64_t, DbError> give_back_unsent_claims_in(Connection& conn, const std::string& error) {
  // One that landed before the stop kept its claim; it is closed as such.
  auto landed = execute(conn,
                        "UPDATE slk_usage SET success = 1, outcome = ?, error = NULL, claim = 'kept', "
                        "tx_id = (SELECT signature FROM sends s WHERE s.request_id = slk_usage.request_id "
                        "AND s.state = 'landed' ORDER BY rowid DESC LIMIT 1) "
                        "WHERE claim = 'open' AND EXISTS (SELECT 1 FROM sends s WHERE s.request_id = "
                        "slk_usage.request_id AND s.state = 'landed')",
                        [&](Statement& s) { s.bind(1, std::string(vorn_core::kUseSucceeded)); });
  if (!landed) return std::unexpected(landed.error());
  // One with a send that may still land waits for the chain to settle it.
  auto unsent = open_uses(
      conn, "NOT EXISTS (SELECT 1 FROM sends s WHERE s.request_id = u.request_id AND s.state != 'failed')",
      [](Statement&) {});
  if (!unsent) return std::unexpected(unsent.error());
  // A send in any state other than failed keeps its use out of this list, still open.
  for (const std::string& id : *unsent)
    if (auto given = give_back_use_in(conn, id, error); !given) return std::unexpected(given.error());
  // Counts the uses listed; all of them were given back, since any failure returns earlier.
  return static_cast<std::int64_t>(unsent->size());
}

}  // namespace vorn_db
