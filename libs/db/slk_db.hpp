// Tables `slks` and `slk_usage`: short-lived keys and the record of their use.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/slk.hpp"
#include "core/slk_usage.hpp"
#include "db/pool.hpp"
#include "db/request_db.hpp"
#include "db/wallet_db.hpp"

namespace vorn_db {

// What one use of a key spends, charged against its budgets. Amounts are
// decimal texts in whole units (SOL, or the token), read exactly.
struct UsageCharge {
  std::optional<std::string> sol_amount;
  std::optional<std::string> token_mint;
  std::optional<std::string> token_amount;
};

enum class UsageOutcome : std::uint8_t {
  Recorded,             // usage row inserted, amounts added
  KeyNotFound,          // nothing written
  KeyRevoked,           // nothing written
  BudgetExceeded,       // the SOL total would be passed; nothing written
  TokenBudgetExceeded,  // the mint's total would be passed; nothing written
  RequestIdUsed,        // record_keyed_use only: the request id is taken; nothing written
};

// Which wallets and contacts a key may see.
struct SlkScope {
  bool all_wallets = false;
  bool all_addresses = false;
  std::vector<std::int64_t> visible_address_ids;
};

struct KeyWithScope {
  vorn_core::Slk key;
  SlkScope scope;
};

// What a keyed request reads before it runs.
struct KeyedLookup {
  std::optional<KeyWithScope> key;  // none when no key has the token
  std::vector<WalletRow> wallets;   // newest created first; empty unless read
};

// Whether a keyed lookup reads the wallet rows (a request that names a wallet).
enum class WalletRows { Skip, Read };

// What a keyed request that changes nothing does with its key, decided on the
// writer from the key as it stands inside the same transaction.
struct KeyedReadPlan {
  bool claim_id = false;                     // claim the request id
  std::optional<vorn_core::SlkUsage> usage;  // and record this use (it charges nothing)
};

struct KeyedReadResult {
  bool id_taken = false;                 // the id was used before: nothing written
  std::optional<UsageOutcome> recorded;  // how recording the use went, when one was asked
};

class SlkDb {
 public:
  explicit SlkDb(DbPool pool) : pool_(std::move(pool)) {}
  // Creates and extends this store's tables (a step group of run_all_migrations).
  static DbResult<void> migrate(const DbPool& pool);


  // The key whose token equals the text exactly, or none.
  DbResult<std::optional<vorn_core::Slk>> get_slk_by_token(std::string token) const;
  // The same with the key's scope columns, in one job.
  DbResult<std::optional<KeyWithScope>> get_slk_with_scope_by_token(std::string token) const;
  // The key with its scope and, when asked, every wallet row, in one read.
  DbResult<KeyedLookup> lookup_keyed_request(std::string token, WalletRows wallets) const;
  // A keyed request that changes nothing, in one write: reads what
  // lookup_keyed_request reads, asks `plan` what to do with it (on the writer,
  // while the transaction is open), then claims the id and records the use as
  // the plan says. The commit is shared with the writes that arrive meanwhile.
  DbResult<KeyedReadResult> use_key_for_read(std::string token, WalletRows wallets, std::string request_id,
                                             std::function<KeyedReadPlan(const KeyedLookup&)> plan) const;
  // Newest created_at first.
  DbResult<std::vector<vorn_core::Slk>> list_slks() const;
  DbResult<void> insert_slk(vorn_core::Slk slk) const;
  // The key row and its scope columns, in one transaction.
  DbResult<void> insert_slk_with_scope(vorn_core::Slk slk, bool all_wallets,
                                       std::vector<std::uint64_t> visible_address_ids, bool all_addresses) const;
  // Marks the key revoked now. True when a key was found.
  DbResult<bool> revoke_slk(vorn_codec::Uuid id) const;
  // Removes the key and its usage rows. True when a key was found.
  DbResult<bool> delete_slk(vorn_codec::Uuid id) const;
  // Newest first.
  DbResult<std::vector<vorn_core::SlkUsage>> get_usage_history(vorn_codec::Uuid slk_id) const;

  // In one BEGIN IMMEDIATE transaction: re-reads the key's amount_used (and the
  // mint's), refuses when a budget would be passed, else inserts the usage row
  // and adds the amounts. Parallel callers, in this process or another, can
  // never spend past a budget. The writes below share their commits with the
  // other writes that arrive meanwhile (DbPool::write), each answered after its
  // own commit.
  DbResult<UsageOutcome> record_usage(vorn_core::SlkUsage usage, UsageCharge charge) const;
  // A keyed request's one write: claims its request id (RequestIdUsed when
  // taken, the claim kept otherwise whatever the key says), then as
  // record_usage, all in one transaction.
  DbResult<UsageOutcome> record_keyed_use(std::string request_id, vorn_core::SlkUsage usage,
                                          UsageCharge charge) const;
  // Gives back the open claim of a keyed send that sent nothing, in one
  // transaction: the amounts are taken off again and the usage row is kept as
  // failed with `error` and no amount. A claim ended before is left alone.
  DbResult<void> release_usage(vorn_codec::Uuid usage_id, std::string error) const;
  // The scope columns that the key record does not carry.
  DbResult<SlkScope> get_scope(vorn_codec::Uuid id) const;
  // Fills in how a recorded use ended (vorn_core::kUseSucceeded, kUseFailed
  // or kUseUnknown). The amounts stay charged.
  DbResult<void> update_usage_result(vorn_codec::Uuid usage_id, std::string outcome,
                                     std::optional<std::string> tx_id, std::optional<std::string> error) const;

 private:
  DbPool pool_;
};

// Exact decimal text in units of 10^-12 ("" reads as 0). None when the text is
// not a plain non-negative decimal with at most 12 places.
std::optional<unsigned __int128> parse_budget_amount(std::string_view text);
std::string format_budget_amount(unsigned __int128 units);

}  // namespace vorn_db
