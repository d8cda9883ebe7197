// The store of table `sends`: every transaction the wallet signs is kept here
// before it leaves, with what it pays and until when it can land. A stop, a
// lost reply or a slow chain then never leaves a payment nobody can find: a
// row stays "unsure" until the chain says it landed or its blockhash expired.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "db/connection.hpp"
#include "db/error.hpp"
#include "db/pool.hpp"

namespace vorn_db {

enum class SendState : std::uint8_t { Unsure, Landed, Failed };
std::string_view stored_text(SendState s);  // "unsure", "landed", "failed"

// Which landed sends hold a same payment for a while: those whose sender was
// told they may have landed, or every one.
enum class LandingsHeld : std::uint8_t { ToldMayHaveLanded, Every };

// Whether a send's sender hears how it ended with the write that settles it
// (the human's own send), or later, from the request that ran it.
enum class SenderHears : std::uint8_t { Now, Later };

struct SendRecord {
  std::string signature;  // the transaction's id, base58
  std::string wallet_id;  // lower-case hyphenated
  std::optional<std::string> request_id;  // the agent request it runs; none for the human's own
  std::string kind;                       // "transfer" or "swap"
  std::optional<std::string> recipient;
  std::optional<std::string> mint;  // none for SOL
  std::optional<std::string> amount;  // raw units, decimal digits
  // Past this block height the transaction's blockhash can no longer land.
  std::optional<std::uint64_t> last_valid_block_height;
  SendState state = SendState::Unsure;
  std::optional<std::string> error;
  // When it left "unsure" (a time text); none while it may still land.
  std::optional<std::string> settled_at = std::nullopt;
  // Its sender was told it may have landed, or was told nothing (a stop came
  // between): a landing found later is news to them, and a repeat is held.
  bool answered_unsure = false;
  // The RPC endpoint it was sent through: it is settled there whatever became
  // of its wallet. None for rows kept before this was.
  std::optional<std::string> rpc_url = std::nullopt;
  // The slot its blockhash bound was read at: it cannot have landed before,
  // so a node whose history starts later cannot say it never did.
  std::optional<std::uint64_t> read_at_slot = std::nullopt;
  // A swap's priority fee, SOL text in a key budget's units: paid whether or
  // not the swap succeeds on the chain. None when it set none.
  std::optional<std::string> priority_fee = std::nullopt;
  // The id of the client command that asked for the human's own send: an
  // interface whose answer to it was lost finds its send by it. None for an
  // agent's request and for rows kept before this was.
  std::optional<std::string> command_id = std::nullopt;
  // The address that pays its fee (its wallet's): an earlier transaction of
  // it shows whether a node's history reaches back before this one, also
  // once the wallet is gone. None for rows kept before this was.
  std::optional<std::string> payer = std::nullopt;
  friend bool operator==(const SendRecord&, const SendRecord&) = default;
};

// How the chain says a kept send ended.
enum class ChainEnd : std::uint8_t {
  Landed,         // it paid
  FailedOnChain,  // it ran and failed: it paid its fees, a swap's priority fee among them
  NeverLanded,    // its blockhash can no longer land and the chain does not know it: nothing was paid
};

// What settling one send from the chain changed.
struct ChainSettled {
  bool was_unsure = false;      // this moved it out of unsure
  bool request_stored = false;  // a stored request (one the human saw) took the outcome
};

// What the daemon stored of the approved requests a stop interrupted.
struct InterruptedRequests {
  std::int64_t unsent = 0;  // no transaction left: recorded failed
  std::int64_t unsure = 0;  // a signed transaction may have landed: settled from the chain
  std::int64_t settled = 0;  // its send was settled before the stop: it ended as its send did
  std::int64_t claims_given_back = 0;  // keyed sends that never left: their keys' claims
};

// The failure text kept for an approved request whose transaction never left.
inline constexpr std::string_view kStoppedBeforeSending =
    "Not sent: the daemon stopped before the transaction left; nothing was paid";
// The text kept for an approved request of another kind that a stop interrupted.
inline constexpr std::string_view kStoppedUnfinished =
    "Outcome unknown: the daemon stopped before the request's outcome was kept";
// The start of the text kept for one that may have left.
inline constexpr std::string_view kStoppedAfterSending = "Outcome unknown: the daemon stopped while the transaction was sent";
// The start of the text kept for an approved request an earlier version sent
// without keeping its outcome.
inline constexpr std::string_view kOutcomeNotKept =
    "Outcome unknown: an earlier version of vorn sent it without keeping how it ended";

class SendDb {
 public:
  explicit SendDb(DbPool pool) : pool_(std::move(pool)) {}

  // Kept before the transaction leaves; a failure means it must not leave.
  // False when a send with this signature is kept already (another send signed
  // the same bytes): nothing changes, and that send is not this one's. Its
  // sender waits for an answer from now on, until it is told.
  boost::asio::awaitable<std::expected<bool, DbError>> record(SendRecord record) const;
  // How a kept send ended; an unsure row only ever moves to landed or failed.
  // With SenderHears::Now its sender is told with this write.
  boost::asio::awaitable<std::expected<void, DbError>> settle(std::string signature, SendState state,
                                                              std::optional<std::string> error,
                                                              SenderHears hears) const;
  boost::asio::awaitable<std::expected<std::optional<SendRecord>, DbError>> find(std::string signature) const;
  // Every send the chain may still take, oldest first.
  boost::asio::awaitable<std::expected<std::vector<SendRecord>, DbError>> unsure() const;
  // Its sender was answered that it may have landed.
  boost::asio::awaitable<std::expected<void, DbError>> mark_answered_unsure(std::string signature) const;
  // The answer to the request `request_id` was written to its sender's open
  // connection: a stop now no longer makes its sends news to it.
  boost::asio::awaitable<std::expected<void, DbError>> mark_sender_answered(std::string request_id) const;
  // The wallet's transfers of `amount` raw units of `mint` (none: SOL) to
  // `recipient` that a new one would repeat, oldest first: those that may
  // still land, those that landed at or after `landed_since` (a time text)
  // once their sender had been told they may have landed (or whatever they
  // were told, as `held` says), and those that landed after being sent at or
  // after `sent_since` (none: no such bound).
  boost::asio::awaitable<std::expected<std::vector<SendRecord>, DbError>> holding_alike(
      std::string wallet_id, std::string recipient, std::optional<std::string> mint, std::string amount,
      std::string landed_since, LandingsHeld held, std::optional<std::string> sent_since = std::nullopt) const;
  // After a stop: an approved request this daemon began to run and that has
  // no outcome either left (a send is kept for it: recorded as that send
  // ended when it was settled, landed or failed, else as may have landed,
  // with its signature) or never did (recorded failed). One an earlier
  // version stored (no mark of its start) is left as it is, unless it has a
  // signature: that one may have landed and is kept as a send, settled from
  // the chain. A stored signature is never overwritten. A keyed send that
  // never left gives its key's claim back. Every send still unsure, and every
  // one whose sender still waited (whatever its state: the settling pass may
  // have found it landed or failed before the stop), had its answer lost with
  // the stop, so it is marked answered unsure. One transaction.
  boost::asio::awaitable<std::expected<InterruptedRequests, DbError>> close_interrupted_requests() const;
  // As the chain said, in one transaction: the send leaves unsure, the claim
  // of the key that ran it is kept (landed) or given back (failed) once, but
  // for the priority fee a swap that failed on the chain paid, and the stored
  // request it ran, if any, takes the outcome `error` (none: success).
  boost::asio::awaitable<std::expected<ChainSettled, DbError>> settle_from_chain(
      std::string signature, ChainEnd end, std::optional<std::string> error) const;
  // Whether the keyed request `request_id` holds an open claim on its key's
  // budget: it runs now, and its send's end is kept with the key's use.
  boost::asio::awaitable<std::expected<bool, DbError>> claim_open(std::string request_id) const;
  // A keyed send's end while its agent waited, in the commit that finishes
  // the key's use (its agent is answered after it, and still waits until
  // mark_sender_answered): the send leaves unsure as
  // `state` (Unsure: left to the chain's settling) and the use is finished as
  // `outcome`, unless the chain settled the send first: the use then stays as
  // it ended. A send that failed on the chain gives its claim back but for
  // `kept_fee` (a priority fee, in the key's budget units' text), which it
  // paid all the same.
  boost::asio::awaitable<std::expected<void, DbError>> settle_with_use(
      std::string signature, SendState state, std::optional<std::string> send_error, std::string usage_id,
      std::string outcome, std::optional<std::string> use_error, std::optional<std::string> kept_fee) const;
  // The wallet's sends whose outcome its interfaces show, oldest first: those
  // that may still land, and those settled at or after `settled_since` (a time
  // text) once their sender had been told they may have landed.
  boost::asio::awaitable<std::expected<std::vector<SendRecord>, DbError>> shown_of_wallet(
      std::string wallet_id, std::string settled_since) const;

 private:
  DbPool pool_;
};

// The table, for the schema's migration.
std::expected<void, DbError> migrate_sends(Connection& conn);

// The wallet's swaps that may still land, oldest first: its next swap is
// checked only on the state they leave.
boost::asio::awaitable<std::expected<std::vector<SendRecord>, DbError>> unsure_swaps(DbPool pool, std::string wallet_id);

}  // namespace vorn_db
