// The database handle: opens vorn.db, owns the pool that every store shares,
// and is the store of table `requests`.
#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "db/error.hpp"
#include "db/pool.hpp"
#include "db/request_record.hpp"

namespace vorn_db {

template <class T>
using DbResult = boost::asio::awaitable<std::expected<T, DbError>>;

class RequestDb {
 public:
  // See db_file.hpp: the directory joined with "vorn.db", else the data
  // directory's vorn.db.
  static std::expected<std::filesystem::path, DbError> default_db_path(
      const std::optional<std::filesystem::path>& dir = std::nullopt);
  static DbResult<RequestDb> open_default(std::optional<std::filesystem::path> dir = std::nullopt,
                                          PoolOptions options = {});
  // Creates missing directories (0700) and the file (0600), opens the first
  // connection and creates the requests table.
  static DbResult<RequestDb> open(std::filesystem::path path, PoolOptions options = {});

  explicit RequestDb(DbPool pool) : pool_(std::move(pool)) {}

  const DbPool& pool() const { return pool_; }
  DbResult<void> migrate() const;

  // The full check of the file, when open did not make it (the last run
  // stopped cleanly), on a read connection beside the work. A damaged file
  // stops writes (see DbPool::refuse_writes) and is told to the human
  // (storage_notice.hpp) and the log. True when it found damage.
  DbResult<bool> check_for_damage() const;

  // Stores a new pending request. True when the row is new; false when the id
  // is used already, by a stored request or by one that ran under a key
  // (nothing is touched). `claimed_by_key`: the id is this request's own claim
  // (a keyed request handed to the human), which does not count as a use.
  DbResult<bool> insert_request(std::string id, std::string action, std::string description,
                                bool claimed_by_key = false) const;
  // Stores a request whose agent left before it ran, closed in the same step:
  // denied now, with the facts it showed and why it closed, so that no list
  // ever shows it pending. False when the id is used already (nothing is touched).
  DbResult<bool> insert_withdrawn_request(std::string id, std::string action, std::string description,
                                          std::string details_json, std::string reason) const;
  // Records the id of a request that runs under a key. False when the id is
  // used already (stored or claimed). Shares its commit with other writes.
  DbResult<bool> claim_keyed_request_id(std::string id) const;
  // Newest received first.
  DbResult<std::vector<StoredRequest>> list_requests() const;
  DbResult<void> update_status(std::string id, RequestStatus status) const;
  // Records the human's decision on a pending row, with its time; false when
  // no pending row has the id (a decision is taken once, never overwritten).
  DbResult<bool> decide_pending(std::string id, RequestStatus status) const;
  // Closes every pending row as denied with `reason`; how many it closed.
  DbResult<std::int64_t> close_all_pending(std::string reason) const;
  DbResult<void> update_tx_signature(std::string id, std::string tx_signature) const;
  // Deletes the row; its id stays used (no request is ever stored under it again).
  DbResult<void> delete_request(std::string id) const;
  // Keeps how the approved execution ended with the request, unless the chain
  // decided it first (the send the stored outcome names was settled): that
  // outcome stays. What the request holds afterwards.
  DbResult<RequestOutcome> record_outcome(std::string id, RequestOutcome outcome) const;
  // The recorded outcomes by request id.
  DbResult<std::map<std::string, RequestOutcome>> list_outcomes() const;
  // The facts a request showed while it waited (a JSON text), kept for its history.
  DbResult<void> record_details(std::string id, std::string details_json) const;
  // Why a request closed without the human's decision (its agent left, its wait ended).
  DbResult<void> record_closed_reason(std::string id, std::string reason) const;
  // Both by request id, for the requests that have either.
  DbResult<std::map<std::string, RequestShown>> list_shown() const;

 private:
  DbPool pool_;
  bool checked_at_open_ = false;
};

// The claim above, inside the caller's transaction on the worker.
std::expected<bool, DbError> claim_keyed_request_id_in(Connection& conn, const std::string& id);

}  // namespace vorn_db
