#include "db/send_db.hpp"

#include <string>

#include "core/landing.hpp"
#include "db/schema.hpp"
#include "db/statements.hpp"
#include "db/time_text.hpp"
#include "db/usage_claims.hpp"

namespace vorn_db {

namespace {

constexpr const char* kSendsTable = R"(
CREATE TABLE IF NOT EXISTS sends (
    signature TEXT PRIMARY KEY,
    wallet_id TEXT NOT NULL,
    request_id TEXT,
    kind TEXT NOT NULL,
    recipient TEXT,
    mint TEXT,
    amount TEXT,
    last_valid_block_height INTEGER,
    sent_at TEXT NOT NULL,
    state TEXT NOT NULL DEFAULT 'unsure' CHECK (state IN ('unsure', 'landed', 'failed')),
    error TEXT
);
CREATE INDEX IF NOT EXISTS idx_sends_wallet_state ON sends(wallet_id, state);
CREATE INDEX IF NOT EXISTS idx_sends_request ON sends(request_id);
)";

// Added after the table was first kept.
constexpr const char* kSettledAtColumn = "TEXT";
constexpr const char* kAnsweredUnsureColumn = "INTEGER NOT NULL DEFAULT 0";
constexpr const char* kRpcUrlColumn = "TEXT";
constexpr const char* kReadAtSlotColumn = "INTEGER";
constexpr const char* kPriorityFeeColumn = "TEXT";
constexpr const char* kCommandIdColumn = "TEXT";
constexpr const char* kPayerColumn = "TEXT";
// 1 while the send's sender waits for its answer.
constexpr const char* kSenderWaitsColumn = "INTEGER NOT NULL DEFAULT 0";

// Adds `sender_waits` to a file of a release that kept no such column. That
// file shows whose sender was never answered (a keyed use whose claim is still
// open, an approved request without an outcome), but not whether an agent
// heard of a send settled while it waited: that release ended the claim and
// wrote the outcome with the settling, before any answer. So every agent's
// send that landed or may land is marked waiting too, and a start holds them
// as it holds this release's own; the hold's own reading of when each landed
// leaves out those that landed more than its while before. The human's own
// sends keep the human's road's rule.
std::expected<void, DbError> add_sender_waits(Connection& conn) {
  auto tx = Transaction::begin(conn, TxMode::Immediate);
  if (!tx) return std::unexpected(tx.error());
  auto present = has_column(conn, "sends", "sender_waits");
  if (!present) return std::unexpected(present.error());
  if (*present) return {};
  if (auto r = add_column_if_not_exists(conn, "sends", "sender_waits", kSenderWaitsColumn); !r) return r;
  auto marked = execute(conn,
                        "UPDATE sends SET sender_waits = 1 WHERE request_id IS NOT NULL AND ("
                        "state IN ('landed', 'unsure') OR "
                        "EXISTS (SELECT 1 FROM slk_usage u WHERE u.request_id = sends.request_id AND "
                        "u.claim = 'open') OR "
                        "EXISTS (SELECT 1 FROM requests r WHERE r.id = sends.request_id AND "
                        "r.status = 'approved' AND r.outcome_success IS NULL))",
                        [](Statement&) {});
  if (!marked) return std::unexpected(marked.error());
  return tx->commit();
}

constexpr const char* kSendColumns =
    "signature, wallet_id, request_id, kind, recipient, mint, amount, last_valid_block_height, state, error, "
    "settled_at, answered_unsure, rpc_url, read_at_slot, priority_fee, command_id, payer";

std::optional<std::int64_t> stored_u64(const std::optional<std::uint64_t>& v) {
  if (!v) return std::nullopt;
  return static_cast<std::int64_t>(*v);
}

std::optional<std::uint64_t> read_u64(const std::optional<std::int64_t>& v) {
  if (!v || *v < 0) return std::nullopt;
  return static_cast<std::uint64_t>(*v);
}

std::optional<SendState> state_from_stored(std::string_view text) {
  if (text == "unsure") return SendState::Unsure;
  if (text == "landed") return SendState::Landed;
  if (text == "failed") return SendState::Failed;
  return std::nullopt;
}

std::expected<SendRecord, DbError> read_send(const Statement& s) {
  VORN_DB_TRY(signature, s.text("signature"));
  VORN_DB_TRY(wallet_id, s.text("wallet_id"));
  VORN_DB_TRY(request_id, s.optional_text("request_id"));
  VORN_DB_TRY(kind, s.text("kind"));
  VORN_DB_TRY(recipient, s.optional_text("recipient"));
  VORN_DB_TRY(mint, s.optional_text("mint"));
  VORN_DB_TRY(amount, s.optional_text("amount"));
  VORN_DB_TRY(height, s.optional_integer("last_valid_block_height"));
  VORN_DB_TRY(state_text, s.text("state"));
  VORN_DB_TRY(error, s.optional_text("error"));
  VORN_DB_TRY(settled_at, s.optional_text("settled_at"));
  VORN_DB_TRY(answered_unsure, s.integer("answered_unsure"));
  VORN_DB_TRY(rpc_url, s.optional_text("rpc_url"));
  VORN_DB_TRY(read_at_slot, s.optional_integer("read_at_slot"));
  VORN_DB_TRY(priority_fee, s.optional_text("priority_fee"));
  VORN_DB_TRY(command_id, s.optional_text("command_id"));
  VORN_DB_TRY(payer, s.optional_text("payer"));
  auto state = state_from_stored(state_text);
  if (!state) return std::unexpected(DbError::parse("invalid send state: " + state_text));
  return SendRecord{std::move(signature), std::move(wallet_id), std::move(request_id), std::move(kind),
                    std::move(recipient), std::move(mint), std::move(amount), read_u64(height), *state,
                    std::move(error), std::move(settled_at), answered_unsure != 0, std::move(rpc_url),
                    read_u64(read_at_slot), std::move(priority_fee), std::move(command_id), std::move(payer)};
}

const ListedRows kListedSends{"vorn_db::sends", "kept send", "signature"};

}  // namespace

std::string_view stored_text(SendState s) {
  switch (s) {
    case SendState::Unsure: return "unsure";
    case SendState::Landed: return "landed";
    case SendState::Failed: return "failed";
  }
  return "unsure";
}

std::expected<void, DbError> migrate_sends(Connection& conn) {
  if (auto r = conn.exec(kSendsTable); !r) return r;
  if (auto r = add_column_if_not_exists(conn, "sends", "settled_at", kSettledAtColumn); !r) return r;
  if (auto r = add_column_if_not_exists(conn, "sends", "answered_unsure", kAnsweredUnsureColumn); !r) return r;
  if (auto r = add_column_if_not_exists(conn, "sends", "rpc_url", kRpcUrlColumn); !r) return r;
  // A running keyed request is found by its open claim, once per send.
  if (auto r = conn.exec("CREATE INDEX IF NOT EXISTS idx_slk_usage_open_claim ON slk_usage(request_id) "
                         "WHERE claim = 'open'");
      !r)
    return r;
  if (auto r = add_column_if_not_exists(conn, "sends", "read_at_slot", kReadAtSlotColumn); !r) return r;
  if (auto r = add_column_if_not_exists(conn, "sends", "priority_fee", kPriorityFeeColumn); !r) return r;
  if (auto r = add_column_if_not_exists(conn, "sends", "command_id", kCommandIdColumn); !r) return r;
  if (auto r = add_column_if_not_exists(conn, "sends", "payer", kPayerColumn); !r) return r;
  return add_sender_waits(conn);
}

boost::asio::awaitable<std::expected<bool, DbError>> SendDb::record(SendRecord r) const {
  co_return co_await pool_.write([&](Connection& conn) -> std::expected<bool, DbError> {
    auto done = execute(conn,
                        "INSERT INTO sends (signature, wallet_id, request_id, kind, recipient, mint, amount, "
                        "last_valid_block_height, sent_at, state, error, rpc_url, read_at_slot, priority_fee, "
                        "command_id, payer, sender_waits) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1) "
                        // The same bytes signed again are the same transaction,
                        // which lands once: it stays the send that kept it first.
                        "ON CONFLICT(signature) DO NOTHING",
                        [&](Statement& s) {
                          s.bind(1, r.signature)
                              .bind(2, r.wallet_id)
                              .bind(3, r.request_id)
                              .bind(4, r.kind)
                              .bind(5, r.recipient)
                              .bind(6, r.mint)
                              .bind(7, r.amount)
                              .bind(8, stored_u64(r.last_valid_block_height))
                              .bind(9, now_text())
                              .bind(10, stored_text(r.state))
                              .bind(11, r.error)
                              .bind(12, r.rpc_url)
                              .bind(13, stored_u64(r.read_at_slot))
                              .bind(14, r.priority_fee)
                              .bind(15, r.command_id)
                              .bind(16, r.payer);
                        });
    if (!done) return std::unexpected(done.error());
    return *done > 0;
  });
}

namespace {

// Moves an unsure send to `state`; whether it was unsure.
std::expected<bool, DbError> settle_in(Connection& conn, const std::string& signature, SendState state,
                                       const std::optional<std::string>& error) {
  auto done = execute(
      conn, "UPDATE sends SET state = ?, error = ?, settled_at = ? WHERE signature = ? AND state = 'unsure'",
      [&](Statement& s) { s.bind(1, stored_text(state)).bind(2, error).bind(3, now_text()).bind(4, signature); });
  if (!done) return std::unexpected(done.error());
  return *done > 0;
}

}  // namespace

boost::asio::awaitable<std::expected<void, DbError>> SendDb::settle(std::string signature, SendState state,
                                                                    std::optional<std::string> error,
                                                                    SenderHears hears) const {
  bool told_now = false;
  switch (hears) {
    case SenderHears::Now:
      told_now = true;
      break;
    case SenderHears::Later:
      break;
  }
  co_return co_await pool_.write([&](Connection& conn) -> std::expected<void, DbError> {
    auto tx = Transaction::begin(conn, TxMode::Immediate);
    if (!tx) return std::unexpected(tx.error());
    auto settled = settle_in(conn, signature, state, error);
    if (!settled) return std::unexpected(settled.error());
    if (told_now) {
      auto told = execute(conn, "UPDATE sends SET sender_waits = 0 WHERE signature = ?",
                          [&](Statement& s) { s.bind(1, signature); });
      if (!told) return std::unexpected(told.error());
    }
    return tx->commit();
  });
}

namespace {

// settle_in, and the claim of the key whose request ran the send ends with it:
// kept when it landed, given back when it failed (but for the priority fee of
// one that failed on the chain). Only the move out of unsure ends the claim:
// settled twice, given back once. Whether it was unsure.
std::expected<bool, DbError> settle_with_claim_in(Connection& conn, const std::string& signature, ChainEnd end,
                                                  const std::optional<std::string>& error) {
  struct Kept {
    std::optional<std::string> request_id;
    std::optional<std::string> priority_fee;
  };
  auto kept = query_optional(
      conn, "SELECT request_id, priority_fee FROM sends WHERE signature = ? AND state = 'unsure'",
      [&](Statement& s) { s.bind(1, signature); },
      [](const Statement& s) -> std::expected<Kept, DbError> {
        VORN_DB_TRY(request_id, s.optional_text("request_id"));
        VORN_DB_TRY(priority_fee, s.optional_text("priority_fee"));
        return Kept{std::move(request_id), std::move(priority_fee)};
      });
  if (!kept) return std::unexpected(kept.error());
  SendState state = SendState::Landed;
  ClaimEnd claim_end = ClaimEnd::Landed;
  std::optional<std::string> fee_paid;
  switch (end) {
    case ChainEnd::Landed:
      break;
    case ChainEnd::FailedOnChain:
      state = SendState::Failed;
      claim_end = ClaimEnd::Failed;
      if (*kept) fee_paid = (*kept)->priority_fee;
      // A swap kept before its fee had a column: the fee its key's use
      // recorded, which it paid all the same.
      if (*kept && !fee_paid && (*kept)->request_id) {
        auto recorded = recorded_priority_fee_in(conn, *(*kept)->request_id);
        if (!recorded) return std::unexpected(recorded.error());
        fee_paid = std::move(*recorded);
      }
      break;
    case ChainEnd::NeverLanded:
      state = SendState::Failed;
      claim_end = ClaimEnd::Failed;
      break;
  }
  auto settled = settle_in(conn, signature, state, error);
  if (!settled) return std::unexpected(settled.error());
  if (*settled && *kept && (*kept)->request_id)
    if (auto ended = end_claim_of_send_in(conn, *(*kept)->request_id, signature, claim_end, error, fee_paid); !ended)
      return std::unexpected(ended.error());
  return *settled;
}

}  // namespace

boost::asio::awaitable<std::expected<ChainSettled, DbError>> SendDb::settle_from_chain(
    std::string signature, ChainEnd end, std::optional<std::string> error) const {
  co_return co_await pool_.write([&](Connection& conn) -> std::expected<ChainSettled, DbError> {
    auto tx = Transaction::begin(conn, TxMode::Immediate);
    if (!tx) return std::unexpected(tx.error());
    ChainSettled done;
    auto request_id = query_optional(
        conn, "SELECT request_id FROM sends WHERE signature = ?", [&](Statement& s) { s.bind(1, signature); },
        [](const Statement& s) { return s.optional_text("request_id"); });
    if (!request_id) return std::unexpected(request_id.error());
    auto settled = settle_with_claim_in(conn, signature, end, error);
    if (!settled) return std::unexpected(settled.error());
    done.was_unsure = *settled;
    // The chain's answer is the request's outcome, for a request the human
    // saw; a keyed request that ran at once has no row here.
    const bool landed = end == ChainEnd::Landed;
    if (*request_id && **request_id) {
      auto stored = execute(
          conn, "UPDATE requests SET outcome_success = ?, outcome_error = ?, tx_signature = ? WHERE id = ?",
          [&](Statement& s) {
            s.bind_bool(1, landed).bind(2, error).bind(3, signature).bind(4, ***request_id);
          });
      if (!stored) return std::unexpected(stored.error());
      done.request_stored = *stored > 0;
    }
    if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
    return done;
  });
}

boost::asio::awaitable<std::expected<bool, DbError>> SendDb::claim_open(std::string request_id) const {
  co_return co_await pool_.read([&](Connection& conn) -> std::expected<bool, DbError> {
    auto found = query_optional(
        conn, "SELECT 1 AS one FROM slk_usage WHERE request_id = ? AND claim = 'open' LIMIT 1",
        [&](Statement& s) { s.bind(1, request_id); }, [](const Statement& s) { return s.integer("one"); });
    if (!found) return std::unexpected(found.error());
    return found->has_value();
  });
}

boost::asio::awaitable<std::expected<void, DbError>> SendDb::settle_with_use(
    std::string signature, SendState state, std::optional<std::string> send_error, std::string usage_id,
    std::string outcome, std::optional<std::string> use_error, std::optional<std::string> kept_fee) const {
  co_return co_await pool_.write([&](Connection& conn) -> std::expected<void, DbError> {
    auto tx = Transaction::begin(conn, TxMode::Immediate);
    if (!tx) return std::unexpected(tx.error());
    std::optional<std::string> tx_id = signature;
    // Only the use's own send is settled here; any other signature is just named.
    auto own = query_optional(
        conn,
        "SELECT 1 AS one FROM sends s JOIN slk_usage u ON u.request_id = s.request_id "
        "WHERE s.signature = ? AND u.id = ?",
        [&](Statement& s) { s.bind(1, signature).bind(2, usage_id); },
        [](const Statement& s) { return s.integer("one"); });
    if (!own) return std::unexpected(own.error());
    if (!*own) state = SendState::Unsure;
    if (state != SendState::Unsure)
      if (auto settled = settle_in(conn, signature, state, send_error); !settled)
        return std::unexpected(settled.error());
    // Its agent still waits: it counts as answered once its answer is written
    // (mark_sender_answered), not with this commit.
    // Paid nothing but its fees: the claim goes back but for what it paid.
    if (state == SendState::Failed) {
      if (auto given = give_back_use_in(conn, usage_id, use_error.value_or(""), kept_fee, tx_id); !given)
        return std::unexpected(given.error());
    } else if (auto finished = finish_use_in(conn, usage_id, outcome, tx_id, use_error); !finished) {
      return std::unexpected(finished.error());
    }
    return tx->commit();
  });
}

boost::asio::awaitable<std::expected<std::optional<SendRecord>, DbError>> SendDb::find(std::string signature) const {
  co_return co_await pool_.read([&](Connection& conn) {
    return query_optional(
        conn, std::string("SELECT ") + kSendColumns + " FROM sends WHERE signature = ?",
        [&](Statement& s) { s.bind(1, signature); }, read_send);
  });
}

boost::asio::awaitable<std::expected<std::vector<SendRecord>, DbError>> SendDb::unsure() const {
  co_return co_await pool_.read([&](Connection& conn) {
    return query_listed(conn, std::string("SELECT ") + kSendColumns + " FROM sends WHERE state = 'unsure' ORDER BY rowid",
                        kListedSends, [](Statement&) {}, read_send);
  });
}

boost::asio::awaitable<std::expected<void, DbError>> SendDb::mark_answered_unsure(std::string signature) const {
  co_return co_await pool_.write([&](Connection& conn) -> std::expected<void, DbError> {
    auto done = execute(conn, "UPDATE sends SET answered_unsure = 1 WHERE signature = ?",
                        [&](Statement& s) { s.bind(1, signature); });
    if (!done) return std::unexpected(done.error());
    return {};
  });
}

boost::asio::awaitable<std::expected<void, DbError>> SendDb::mark_sender_answered(std::string request_id) const {
  co_return co_await pool_.write([&](Connection& conn) -> std::expected<void, DbError> {
    auto done = execute(conn, "UPDATE sends SET sender_waits = 0 WHERE request_id = ? AND sender_waits = 1",
                        [&](Statement& s) { s.bind(1, request_id); });
    if (!done) return std::unexpected(done.error());
    return {};
  });
}

boost::asio::awaitable<std::expected<std::vector<SendRecord>, DbError>> SendDb::holding_alike(
    std::string wallet_id, std::string recipient, std::optional<std::string> mint, std::string amount,
    std::string landed_since, LandingsHeld held, std::optional<std::string> sent_since) const {
  bool every_landing = false;
  switch (held) {
    case LandingsHeld::ToldMayHaveLanded:
      break;
    case LandingsHeld::Every:
      every_landing = true;
      break;
  }
  co_return co_await pool_.read([&](Connection& conn) {
    return query_listed(conn,
                        std::string("SELECT ") + kSendColumns +
                            " FROM sends WHERE kind = 'transfer' AND wallet_id = ? AND recipient = ? AND "
                            "IFNULL(mint, '') = ? AND amount = ? AND (state = 'unsure' OR (state = 'landed' AND "
                            "(((answered_unsure = 1 OR ?) AND settled_at >= ?) OR sent_at >= ?))) ORDER BY rowid",
                        kListedSends,
                        [&](Statement& s) {
                          s.bind(1, wallet_id)
                              .bind(2, recipient)
                              .bind(3, mint.value_or(""))
                              .bind(4, amount)
                              .bind(5, std::int64_t{every_landing ? 1 : 0})
                              .bind(6, landed_since)
                              .bind(7, sent_since);
                        },
                        read_send);
  });
}

boost::asio::awaitable<std::expected<InterruptedRequests, DbError>> SendDb::close_interrupted_requests() const {
  co_return co_await pool_.run([](Connection& conn) -> std::expected<InterruptedRequests, DbError> {
    auto tx = Transaction::begin(conn, TxMode::Immediate);
    if (!tx) return std::unexpected(tx.error());
    struct Interrupted {
      std::string id;
      std::string action;
      bool began = false;
      std::optional<std::string> stored_signature;  // kept with the request
      std::optional<std::string> signature;         // of the newest send kept for it
      std::optional<std::string> kind;
      std::optional<std::string> send_state;  // of that send
      std::optional<std::string> send_error;
    };
    // Approved requests without an outcome, with the newest send kept for each.
    auto rows = query_all(
        conn,
        "SELECT r.id AS id, r.action AS action, r.began_at IS NOT NULL AS began, r.tx_signature AS stored, "
        "s.signature AS signature, s.kind AS kind, s.state AS send_state, s.error AS send_error FROM requests r "
        "LEFT JOIN sends s ON s.rowid = (SELECT MAX(rowid) FROM sends WHERE request_id = r.id) "
        "WHERE r.status = 'approved' AND r.outcome_success IS NULL",
        [](Statement&) {},
        [](const Statement& s) -> std::expected<Interrupted, DbError> {
          VORN_DB_TRY(id, s.text("id"));
          VORN_DB_TRY(action, s.text("action"));
          VORN_DB_TRY(began, s.integer("began"));
          VORN_DB_TRY(stored, s.optional_text("stored"));
          VORN_DB_TRY(signature, s.optional_text("signature"));
          VORN_DB_TRY(kind, s.optional_text("kind"));
          VORN_DB_TRY(send_state, s.optional_text("send_state"));
          VORN_DB_TRY(send_error, s.optional_text("send_error"));
          return Interrupted{std::move(id),        std::move(action), began != 0,
                             std::move(stored),    std::move(signature), std::move(kind),
                             std::move(send_state), std::move(send_error)};
        });
    if (!rows) return std::unexpected(rows.error());
    InterruptedRequests counted;
    for (const auto& row : *rows) {
      // Only a request that signs a transaction can have left one on its way.
      const bool spends = row.action == "wallet_send" || row.action == "wallet_token_send" || row.action == "wallet_swap";
      const std::string kind = row.kind.value_or(row.action == "wallet_swap" ? "swap" : "transfer");
      // A send kept for it shows that it ran here; a request of an earlier
      // version carries no mark, and only its signature says it may have paid.
      const bool began = row.began || row.signature;
      const std::optional<std::string> signature = row.signature ? row.signature : row.stored_signature;
      if (!began && !signature) continue;
      // Its send was settled before the stop (landed, or failed): the request
      // ends as its send did. Otherwise it may have left, or never did.
      const bool send_settled = row.send_state && *row.send_state != stored_text(SendState::Unsure);
      bool success = false;
      std::optional<std::string> error;
      if (send_settled) {
        success = *row.send_state == stored_text(SendState::Landed);
        if (!success) error = row.send_error;
      } else {
        std::string text;
        if (!began) text = kOutcomeNotKept;
        else text = signature ? kStoppedAfterSending : spends ? kStoppedBeforeSending : kStoppedUnfinished;
        if (signature) text += vorn_core::may_have_landed_note(*signature, kind);
        error = std::move(text);
      }
      auto done = execute(conn,
                          "UPDATE requests SET outcome_success = ?, outcome_error = ?, "
                          "tx_signature = COALESCE(tx_signature, ?) WHERE id = ?",
                          [&](Statement& s) { s.bind_bool(1, success).bind(2, error).bind(3, signature).bind(4, row.id); });
      if (!done) return std::unexpected(done.error());
      // A signature with no send kept for it (an earlier version's) is kept
      // now, so the chain settles it as every send; its wallet is not known.
      if (signature && !row.signature) {
        auto kept = execute(conn,
                            "INSERT INTO sends (signature, wallet_id, request_id, kind, sent_at, state) "
                            "VALUES (?, '', ?, ?, ?, 'unsure') ON CONFLICT(signature) DO NOTHING",
                            [&](Statement& s) { s.bind(1, *signature).bind(2, row.id).bind(3, kind).bind(4, now_text()); });
        if (!kept) return std::unexpected(kept.error());
      }
      ++(send_settled ? counted.settled : signature ? counted.unsure : counted.unsent);
    }
    // Whoever sent what is still unsure, or still waited for its answer
    // (however the chain settled it meanwhile), lost that answer with the
    // stop: a repeat is held, and the send is shown with how it ended.
    if (auto marked = execute(conn,
                              "UPDATE sends SET answered_unsure = 1, sender_waits = 0 "
                              "WHERE state = 'unsure' OR sender_waits = 1",
                              [](Statement&) {});
        !marked)
      return std::unexpected(marked.error());
    auto given_back = give_back_unsent_claims_in(conn, std::string(kStoppedBeforeSending));
    if (!given_back) return std::unexpected(given_back.error());
    counted.claims_given_back = *given_back;
    if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
    return counted;
  });
}

boost::asio::awaitable<std::expected<std::vector<SendRecord>, DbError>> unsure_swaps(DbPool pool, std::string wallet_id) {
  co_return co_await pool.read([&](Connection& conn) {
    return query_listed(conn,
                        std::string("SELECT ") + kSendColumns +
                            " FROM sends WHERE kind = 'swap' AND wallet_id = ? AND state = 'unsure' ORDER BY rowid",
                        kListedSends, [&](Statement& s) { s.bind(1, wallet_id); }, read_send);
  });
}

boost::asio::awaitable<std::expected<std::vector<SendRecord>, DbError>> SendDb::shown_of_wallet(
    std::string wallet_id, std::string settled_since) const {
  co_return co_await pool_.read([&](Connection& conn) {
    return query_listed(conn,
                        std::string("SELECT ") + kSendColumns +
                            " FROM sends WHERE wallet_id = ? AND (state = 'unsure' OR (answered_unsure = 1 AND "
                            "settled_at >= ?)) ORDER BY rowid",
                        kListedSends, [&](Statement& s) { s.bind(1, wallet_id).bind(2, settled_since); }, read_send);
  });
}

}  // namespace vorn_db
