// A keyed send's claim on its key's budget. The use is charged before the
// transaction leaves; while the transaction may still land the claim stays
// open, and once it is known to have paid nothing it is given back, once.
// Column `claim` of the use: "open", "kept" or "given_back" (none for a use
// that holds no claim).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "db/connection.hpp"
#include "db/error.hpp"

namespace vorn_db {

// Whether a use of `operation` signs a transaction, and so holds a claim.
bool use_sends(std::string_view operation);

// Gives back the open claim of one use: its amounts are taken off the key
// again and the use is kept as failed with `error` and no amount. A claim
// already ended is left alone. Runs inside the caller's transaction.
std::expected<void, DbError> give_back_use_in(Connection& conn, const std::string& usage_id, const std::string& error);
// As above, keeping `kept_sol` of the claim charged (a fee the failed
// transaction paid all the same); the use's amount then shows it. `tx_id`:
// the transaction that failed, which the use keeps naming.
std::expected<void, DbError> give_back_use_in(Connection& conn, const std::string& usage_id, const std::string& error,
                                              const std::optional<std::string>& kept_sol,
                                              const std::optional<std::string>& tx_id = std::nullopt);

// The priority fee the open use of `request_id` recorded in its amount, SOL
// text; none when it recorded none (or no use of it is open).
std::expected<std::optional<std::string>, DbError> recorded_priority_fee_in(Connection& conn,
                                                                            const std::string& request_id);

// How a use ended, as its request answered: a claim that ended meanwhile
// (kept as the chain said it landed, or given back) keeps the outcome it ended
// with; an outcome that is known ends an open claim, kept.
std::expected<void, DbError> finish_use_in(Connection& conn, const std::string& usage_id, const std::string& outcome,
                                           const std::optional<std::string>& tx_id,
                                           const std::optional<std::string>& error);

// How a kept send ended, for the open claim of the keyed request it ran.
enum class ClaimEnd : std::uint8_t {
  Landed,   // it paid: the claim is kept, the use succeeded
  Failed,   // it paid nothing but `kept_sol` (a fee): the rest of the claim is given back
};
std::expected<void, DbError> end_claim_of_send_in(Connection& conn, const std::string& request_id,
                                                  const std::string& signature, ClaimEnd end,
                                                  const std::optional<std::string>& error,
                                                  const std::optional<std::string>& kept_sol = std::nullopt);

// After a stop: every open claim whose transaction never left (no send kept,
// or only one that failed) is given back with `error`. The count given back.
std::expected<std::int64_t, DbError> give_back_unsent_claims_in(Connection& conn, const std::string& error);

}  // namespace vorn_db
