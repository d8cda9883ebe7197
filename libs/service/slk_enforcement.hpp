// Enforcing short-lived keys: a request that presents an Active key runs at
// once only if the key allows it (wallet scope, permission, SOL and per-mint
// limits, recipient whitelists, allowed and denied tokens, slippage), and its
// use is recorded in one database transaction so that parallel requests can
// never spend past a budget.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <boost/asio/awaitable.hpp>

#include "codec/time.hpp"
#include "codec/uuid.hpp"
#include "core/slk.hpp"
#include "core/slk_status.hpp"
#include "core/slk_validation_error.hpp"
#include "db/slk_db.hpp"
#include "proto/mcp_request.hpp"
#include "service/service_error.hpp"
#include "wallet/wallet_types.hpp"

namespace vorn_service {

class Operations;

// What a request asks of a key. Amounts are decimal texts in whole units (SOL,
// or tokens of the mint).
struct SlkRequestFacts {
  std::string operation;  // the request's tag: "wallet_send", ...
  std::optional<vorn_codec::Uuid> wallet_id;
  std::optional<std::string> sol_amount;
  std::optional<std::string> recipient;
  std::optional<std::string> token_mint;    // the mint sent, or a swap's input mint
  std::optional<std::string> token_amount;
  std::optional<std::string> output_mint;   // a swap's output mint
  std::optional<std::uint16_t> slippage_bps;
  // SOL the wallet pays besides the amount, to accounts that others will own
  // (rent of the recipient's new token account): SOL spending all the same.
  std::optional<std::string> sol_rent;
  // The priority fee the swap service set: SOL spending too.
  std::optional<std::string> sol_priority_fee;
};

// SOL, in lamports, a request pays besides its amount and its signatures.
struct SolBesides {
  std::uint64_t rent = 0;          // a recipient's new token account
  std::uint64_t priority_fee = 0;  // set by the swap service, not the human
};

// Wrapped SOL is SOL: sending it as a token is spending SOL.
bool is_wrapped_sol(std::string_view mint);

// The facts with what the request pays besides its amount (nothing for zeros).
SlkRequestFacts with_sol_besides(SlkRequestFacts facts, SolBesides besides);

// The permission a request kind needs ("can_send", ...); none for kinds that a
// key does not gate.
std::optional<std::string_view> required_permission(std::string_view operation);

// The facts of an agent request; the wallet is the one the daemon resolved.
SlkRequestFacts request_facts(const zere_zover::McpRequest& request, std::optional<vorn_codec::Uuid> wallet_id);

// The first rule of the key the request breaks at `now`, or none. The SOL and
// per-mint budgets are checked against the amounts used as the key shows them;
// authorize_slk_request re-checks them atomically when it records the use.
std::optional<vorn_core::SlkValidationError> validate_slk_request(const vorn_core::Slk& key, bool all_wallets,
                                                                 const SlkRequestFacts& facts,
                                                                 vorn_codec::UtcTime now);

struct SlkAuthorization {
  vorn_codec::Uuid usage_id;  // the usage row; finish it with finish_slk_usage
  vorn_codec::Uuid slk_id;
};

struct SlkRefusal {
  // The broken rule; the daemon answers slk_validation_error, or asks the human
  // when the key has fallback_to_approval.
  std::optional<vorn_core::SlkValidationError> validation;
  // A storage failure, when validation is none.
  ServiceError error;
};

// The key's rules (scope, permission, limits as the key shows them) without
// recording anything: what can be refused before any work is done.
boost::asio::awaitable<std::optional<SlkRefusal>> check_slk_request(const Operations& ops, const vorn_core::Slk& key,
                                                                   const SlkRequestFacts& facts);

// The same with the key's wallet scope already read: no storage work.
std::optional<SlkRefusal> check_slk_request(const vorn_core::Slk& key, bool all_wallets, const SlkRequestFacts& facts);

// Validates the request against the key and records its use (usage row and
// amounts) in one transaction. The key must be the one looked up for the token.
boost::asio::awaitable<std::expected<SlkAuthorization, SlkRefusal>> authorize_slk_request(
    const Operations& ops, const vorn_core::Slk& key, SlkRequestFacts facts);

// A keyed request's one write before it does its work: the request id's
// claim, the budget check, the reservation and the usage row, in a commit
// shared with the writes that arrive meanwhile. A taken id is refused with
// RequestIdUsed as the error.
boost::asio::awaitable<std::expected<SlkAuthorization, SlkRefusal>> authorize_keyed_request(
    const Operations& ops, const vorn_core::Slk& key, bool all_wallets, SlkRequestFacts facts,
    std::string request_id);

// How a keyed request that changes nothing starts.
struct KeyedReadNoKey {};  // no key has the token: nothing written
struct KeyedReadInactive {  // nothing written
  vorn_core::SlkStatus status;
};
struct KeyedReadRefused {  // the request id is claimed
  vorn_core::Slk key;
  SlkRefusal refusal;
};
struct KeyedReadAllowed {  // the id is claimed and the use recorded as a success
  vorn_db::KeyWithScope key;
  std::optional<vorn_wallet::Wallet> wallet;  // the one the request names, when found
  vorn_codec::Uuid usage_id;                  // finish_slk_usage when the request fails
};
using KeyedReadStart = std::variant<KeyedReadNoKey, KeyedReadInactive, KeyedReadRefused, KeyedReadAllowed>;

// For a keyed request that changes nothing, in one write before it runs: the
// key, its scope and the wallet `wallet_query` names are read, the request
// (its facts for that wallet, from `facts_for`) is checked against the key,
// and the id's claim and the use are recorded, all in one transaction. The
// request may run, and be answered, once this returns. A taken id is an error
// of kind RequestIdUsed.
boost::asio::awaitable<std::expected<KeyedReadStart, ServiceError>> start_keyed_read(
    const Operations& ops, std::string token, std::optional<std::string> wallet_query, std::string request_id,
    std::function<SlkRequestFacts(std::optional<vorn_codec::Uuid>)> facts_for);

// Fills in how the recorded use (of key `slk_id`) ended (vorn_core::kUseSucceeded,
// kUseFailed or kUseUnknown); the amounts stay charged.
boost::asio::awaitable<std::expected<void, ServiceError>> finish_slk_usage(const Operations& ops,
                                                                          vorn_codec::Uuid slk_id,
                                                                          vorn_codec::Uuid usage_id, std::string outcome,
                                                                          std::optional<std::string> tx_id,
                                                                          std::optional<std::string> error);

// Gives a reserved use back when nothing was sent: amounts taken off again in
// one transaction, the usage row kept as failed with the error.
boost::asio::awaitable<std::expected<void, ServiceError>> release_slk_usage(const Operations& ops,
                                                                           const SlkAuthorization& use,
                                                                           std::string error);

}  // namespace vorn_service
