/*
 * Stores approval requests and their outcomes in SQLite through a DbPool, and opens that database
 * with the checks it needs first. `open` creates the directories, refuses a leftover log of
 * another database, notes whether the place can be written, builds the pool and opens a first
 * connection with a read. Depending on what that read finds, it then either refuses writes
 * (damaged or unwritable file) or migrates the schema and, for the log owner, moves the file on.
 * Each store method hands one job to the pool: single writes go through `run` or the shared-commit
 * `write`, and listings go through `read` on the read-only connections. A request id, once used,
 * stays used across three tables: `requests`, `keyed_requests` (ids claimed through a key) and
 * `deleted_requests`.
 */
#include "db/request_db.hpp"

#include <unistd.h>

#include <cerrno>

#include <fmt/core.h>

#include "config/way_out_command.hpp"
#include "db/statements.hpp"

#include "db/damage_check.hpp"
#include "db/db_file.hpp"
#include "db/log_owner.hpp"
#include "db/schema.hpp"
#include "db/single_name.hpp"
#include "db/storage_notice.hpp"
#include "db/time_text.hpp"
#include "telemetry/subscriber.hpp"

namespace vorn_db {

// The qualified name is needed: unqualified, the call inside this member would find the member
// itself and recurse.
std::expected<std::filesystem::path, DbError> RequestDb::default_db_path(
    const std::optional<std::filesystem::path>& dir) {
  return vorn_db::default_db_path(dir);
}

// An error in finding the path is returned as it is, without the path being named in it, since
// there is no path yet.
DbResult<RequestDb> RequestDb::open_default(std::optional<std::filesystem::path> dir, PoolOptions options) {
  auto path = default_db_path(dir);
  if (!path) co_return std::unexpected(path.error());
  co_return co_await open(std::move(*path), options);
}

namespace {

// Why the database at `path` cannot be written where it lies; none when it can,
// or when there is no file to read.
std::optional<std::string> unwritable_place(const std::filesystem::path& path) {
  // A bare file name such as "vorn.db" has an empty parent, so the current directory is checked
  // instead.
  const auto dir = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
  // No file yet: none is returned and a new database is made as usual. The directory's write
  // access is not checked in that case.
  if (::access(path.c_str(), F_OK) != 0) return std::nullopt;
  // The directory is checked before the file, so when neither can be written the message names the
  // directory.
  if (::access(dir.c_str(), W_OK) != 0)
    return fmt::format("the data directory {} cannot be written ({})", dir.string(), os_error_text(errno));
  if (::access(path.c_str(), W_OK) != 0)
    return fmt::format("the database file {} cannot be written ({})", path.string(), os_error_text(errno));
  return std::nullopt;
}

// A folder that cannot be written, holding a log SQLite cannot read there
// (its index is missing, and cannot be made): what it holds, and the ways out
// that keep those writes.
std::string unreadable_log_text(const std::filesystem::path& db, const LeftoverLog& log, const std::string& unwritable) {
  // The same "." substitution as in unwritable_place, so the folder named in the message is the
  // one that was checked.
  const auto dir = db.parent_path().empty() ? std::filesystem::path(".") : db.parent_path();
  return fmt::format(
      "{}, and the write-ahead log {} beside {} holds writes not yet saved into it, which cannot be read in a "
      "folder that cannot be written; nothing was changed. Make {} writable and start vorn again, or copy the "
      "folder with all its files (vorn.db, vorn.db-wal and vorn.db-shm) to a place you can write and start vorn "
      "on the copy with `{}`",
      unwritable, log.path.string(), db.string(), dir.string(), vorn_config::command_with("--data-dir", "<COPY>"));
}

}  // namespace

// The steps run in order and the first failure ends the open. The order is: directories, the name
// check, the leftover log, the write check, a first read, then either refusing writes or migrating
// and moving the file on.
DbResult<RequestDb> RequestDb::open(std::filesystem::path path, PoolOptions options) {
  if (auto r = create_parent_dirs(path); !r) co_return std::unexpected(r.error());
  if (auto r = refuse_many_names(path); !r) co_return std::unexpected(r.error());
  forget_storage_notices();
  // A log beside the file is replayed into it by the first connection: one of
  // another database is refused before that happens.
  auto leftover = check_leftover_log(path);
  // Only a failure to check the log ends the open; a found log is logged and then replayed by the
  // first connection.
  if (!leftover) co_return std::unexpected(leftover.error());
  if (*leftover)
    vorn_telemetry::warn("vorn_db::open",
                         "Recovering the write-ahead log found beside the database (the last stop was not clean, "
                         "or another program has it open)",
                         {{"database", path.string()},
                          {"log", (*leftover)->path.string()},
                          {"frames", std::to_string((*leftover)->committed_frames)}});
  // A directory or file that cannot be written (a read-only mount, a backup
  // disk) is read as it is, or through the log beside it when that holds
  // writes not yet in it.
  const auto unwritable = unwritable_place(path);
  // `options` is this call's own copy. `unwritable_log` is true only when a leftover log was
  // found, so SQLite is asked to read through it.
  if (unwritable) {
    options.unwritable = true;
    options.unwritable_log = leftover->has_value();
  }
  // `path` is moved into the pool, so this copy serves the lambda below and every later message.
  const std::filesystem::path shown = path;
  RequestDb db(DbPool::create(std::move(path), options));
  // The first read opens a connection. After an unclean stop it reads every
  // page too (through the log, which belongs to the file), before anything is
  // written; a damaged file is then served for reading only. After a clean
  // stop that waits until after start (check_for_damage). A file that is not
  // a database fails here in either case.
  const bool check_now = leftover->has_value();
  // `shown` is held by reference; it outlives the job because the read is awaited here.
  auto checked = co_await db.pool().read(
      [&shown, check_now](Connection& conn) -> std::expected<std::optional<std::string>, DbError> {
        if (check_now) return damage_finding(conn, shown);
        // The query's only use is to make the connection open and read the file's header, so a
        // file that is not a database fails here. Its value is dropped.
        auto version = query_optional(
            conn, "PRAGMA schema_version", [](Statement&) {}, [](const Statement& s) { return s.integer_at(0); });
        if (!version) return std::unexpected(version.error());
        return std::nullopt;
      });
  // Checked before the general error so that, when the read failed in an unwritable folder with a
  // log beside the file, the human gets the message with the ways out rather than SQLite's own.
  if (!checked && unwritable && *leftover)
    co_return std::unexpected(DbError::database(unreadable_log_text(shown, **leftover, *unwritable)));
  if (!checked) co_return std::unexpected(naming_path(checked.error(), shown));
  // Set only once the first read has succeeded, so check_for_damage skips its scan only when the
  // full read really ran.
  db.checked_at_open_ = check_now;
  // A finding means damage. This branch returns before the unwritable case and before migrate, so
  // a damaged file is never migrated or moved on.
  if (*checked) {
    // The human can still list the wallets and take their seeds out.
    const std::string text = damaged_file_text(shown, **checked, true);
    db.pool().refuse_writes(DbError::database(text));
    note_damaged_file(text);
    vorn_telemetry::error("vorn_db::open", "The database file is damaged; it is served for reading only",
                          {{"database", shown.string()}, {"finding", **checked}});
    co_return db;
  }
  // Reached only when no damage was found. Like the damaged case, it returns before migration,
  // because refuse_writes would make migrate fail.
  if (unwritable) {
    // The human can still list the wallets and take their seeds out.
    const std::string text = fmt::format(
        "{}; the daemon lists the wallets and exports their seeds, and refuses every change until it can be written "
        "and vorn is started again",
        *unwritable);
    db.pool().refuse_writes(DbError::database(text));
    note_damaged_file(text);
    vorn_telemetry::warn("vorn_db::open", "The database cannot be written; it is served for reading only",
                         {{"database", shown.string()}, {"reason", *unwritable}});
    co_return db;
  }
  // Migration runs on the writer before the file is moved on; a Guest stops after migration.
  if (auto r = co_await db.migrate(); !r) co_return std::unexpected(naming_path(r.error(), shown));
  if (db.pool().log_role() == LogRole::Owner) {
    if (auto r = co_await db.pool().move_file_on(); !r)
      co_return std::unexpected(naming_path(r.error(), shown));
  }
  co_return db;
}

// True only when this call found damage. It is false when the scan already ran at open, or when
// nothing was found. Once damage is found, writes are refused on every copy of the pool.
DbResult<bool> RequestDb::check_for_damage() const {
  if (checked_at_open_) co_return false;
  // A copy taken before the read, so that the lambda's reference stays valid while the job runs.
  const std::filesystem::path path = pool_.path();
  auto finding = co_await pool_.read([&path](Connection& conn) { return damage_finding(conn, path); });
  if (!finding) co_return std::unexpected(finding.error());
  if (!*finding) co_return false;
  const std::string text = damaged_file_text(path, **finding, false);
  pool_.refuse_writes(DbError::database(text));
  note_damaged_file(text);
  vorn_telemetry::error("vorn_db::open", "The database file is damaged; writes are stopped",
                        {{"database", path.string()}, {"finding", **finding}});
  co_return true;
}

DbResult<void> RequestDb::migrate() const {
  co_return co_await pool_.run([](Connection& conn) { return migrate_requests(conn); });
}

// True only when a row was added. Example: after claim_keyed_request_id("a"), insert_request("a",
// …, false) returns false, while insert_request("a", …, true) adds the row. An id already in
// `requests` or in `deleted_requests` gives false either way.
DbResult<bool> RequestDb::insert_request(std::string id, std::string action, std::string description,
                                        bool claimed_by_key) const {
  co_return co_await pool_.run([&](Connection& conn) -> std::expected<bool, DbError> {
    auto changed = execute(conn,
                           "INSERT INTO requests (id, action, description, status, received_at)\n"
                           "SELECT ?, ?, ?, 'pending', ?\n"
                           "WHERE (? OR NOT EXISTS (SELECT 1 FROM keyed_requests WHERE id = ?))\n"
                           "  AND NOT EXISTS (SELECT 1 FROM deleted_requests WHERE id = ?)\n"
                           "ON CONFLICT(id) DO NOTHING",
                           [&](Statement& s) {
                             // Seven parameters, with `id` bound three times: once for the row and
                             // once for each of the two NOT EXISTS tests.
                             s.bind(1, id).bind(2, action).bind(3, description).bind(4, now_text());
                             s.bind_bool(5, claimed_by_key).bind(6, id).bind(7, id);
                           });
    if (!changed) return std::unexpected(changed.error());
    return *changed > 0;
  });
}

// The row is stored already denied. Unlike insert_request there is no key bypass, so an id claimed
// in `keyed_requests` is always refused and the call returns false.
DbResult<bool> RequestDb::insert_withdrawn_request(std::string id, std::string action, std::string description,
                                                  std::string details_json, std::string reason) const {
  co_return co_await pool_.run([&](Connection& conn) -> std::expected<bool, DbError> {
    // Taken once, so the received and decided times of the row are equal.
    const std::string now = now_text();
    auto changed = execute(conn,
                           "INSERT INTO requests (id, action, description, status, received_at, decided_at, details,\n"
                           "                      closed_reason)\n"
                           "SELECT ?, ?, ?, 'denied', ?, ?, ?, ?\n"
                           "WHERE NOT EXISTS (SELECT 1 FROM keyed_requests WHERE id = ?)\n"
                           "  AND NOT EXISTS (SELECT 1 FROM deleted_requests WHERE id = ?)\n"
                           "ON CONFLICT(id) DO NOTHING",
                           [&](Statement& s) {
                             s.bind(1, id).bind(2, action).bind(3, description).bind(4, now).bind(5, now);
                             s.bind(6, details_json).bind(7, reason).bind(8, id).bind(9, id);
                           });
    if (!changed) return std::unexpected(changed.error());
    return *changed > 0;
  });
}

// Takes the connection so it can run inside a job that already holds one. It returns false for an
// id already claimed, already a request or already deleted.
std::expected<bool, DbError> claim_keyed_request_id_in(Connection& conn, const std::string& id) {
  auto changed = execute(conn,
                         "INSERT INTO keyed_requests (id, received_at)\n"
                         "SELECT ?, ? WHERE NOT EXISTS (SELECT 1 FROM requests WHERE id = ?)\n"
                         "  AND NOT EXISTS (SELECT 1 FROM deleted_requests WHERE id = ?)\n"
                         "ON CONFLICT(id) DO NOTHING",
                         [&](Statement& s) { s.bind(1, id).bind(2, now_text()).bind(3, id).bind(4, id); });
  if (!changed) return std::unexpected(changed.error());
  return *changed > 0;
}

// Goes through `write`, so the claim shares a commit with other writes and its caller hears back
// only once that commit has ended.
DbResult<bool> RequestDb::claim_keyed_request_id(std::string id) const {
  co_return co_await pool_.write([&](Connection& conn) { return claim_keyed_request_id_in(conn, id); });
}

namespace {

// Columns are read by name. Any failing required column fails the whole row, while the decision
// time and signature may be absent.
std::expected<StoredRequest, DbError> read_request_row(const Statement& stmt) {
  VORN_DB_TRY(id, stmt.text("id"));
  VORN_DB_TRY(action, stmt.text("action"));
  VORN_DB_TRY(description, stmt.text("description"));
  VORN_DB_TRY(status, stmt.text("status"));
  VORN_DB_TRY(received, stmt.text("received_at"));
  VORN_DB_TRY(decided, stmt.optional_text("decided_at"));
  VORN_DB_TRY(signature, stmt.optional_text("tx_signature"));
  return to_stored_request(RequestRow{std::move(id), std::move(action), std::move(description), std::move(status),
                                      std::move(received), std::move(decided), std::move(signature)});
}

}  // namespace

// Newest first, by the received_at text.
DbResult<std::vector<StoredRequest>> RequestDb::list_requests() const {
  co_return co_await pool_.read([](Connection& conn) {
    return query_listed(conn,
                        "SELECT id, action, description, status, received_at, decided_at, tx_signature\n"
                        "FROM requests\n"
                        "ORDER BY received_at DESC",
                        {"vorn_db::requests", "stored request", "request_id"}, [](Statement&) {}, read_request_row);
  });
}

// Changes only a pending row, so a second decision on the same id, or an unknown id, returns false
// and leaves the row as it was.
DbResult<bool> RequestDb::decide_pending(std::string id, RequestStatus status) const {
  co_return co_await pool_.run([&](Connection& conn) -> std::expected<bool, DbError> {
    // An approval runs at once: from here on a stop interrupts it.
    const std::string now = now_text();
    std::optional<std::string> began;
    // For every other status `began` stays empty.
    if (status == RequestStatus::Approved) began = now;
    auto changed = execute(conn,
                           "UPDATE requests SET status = ?, decided_at = ?, began_at = ? WHERE id = ? AND "
                           "status = 'pending'",
                           [&](Statement& s) { s.bind(1, stored_text(status)).bind(2, now).bind(3, began).bind(4, id); });
    if (!changed) return std::unexpected(changed.error());
    return *changed > 0;
  });
}

// Returns how many rows were closed; 0 when none were pending.
DbResult<std::int64_t> RequestDb::close_all_pending(std::string reason) const {
  co_return co_await pool_.run([&](Connection& conn) {
    return execute(conn,
                   "UPDATE requests SET status = 'denied', decided_at = ?, closed_reason = ? WHERE status = 'pending'",
                   [&](Statement& s) { s.bind(1, now_text()).bind(2, reason); });
  });
}

// Unlike decide_pending it has no pending test: it overwrites the status and decided_at of any row
// with this id, and reports nothing when there is none.
DbResult<void> RequestDb::update_status(std::string id, RequestStatus status) const {
  co_return co_await pool_.run([&](Connection& conn) -> std::expected<void, DbError> {
    auto stmt = conn.prepare(
        "UPDATE requests\n"
        "SET status = ?, decided_at = ?\n"
        "WHERE id = ?");
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, stored_text(status)).bind(2, now_text()).bind(3, id);
    auto r = stmt->execute();
    if (!r) return std::unexpected(r.error());
    return {};
  });
}

DbResult<void> RequestDb::update_tx_signature(std::string id, std::string tx_signature) const {
  co_return co_await pool_.run([&](Connection& conn) -> std::expected<void, DbError> {
    auto stmt = conn.prepare(
        "UPDATE requests\n"
        "SET tx_signature = ?\n"
        "WHERE id = ?");
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, tx_signature).bind(2, id);
    auto r = stmt->execute();
    if (!r) return std::unexpected(r.error());
    return {};
  });
}

namespace {

// The outcome columns of a request row.
std::expected<RequestOutcome, DbError> read_outcome(const Statement& s) {
  VORN_DB_TRY(success, s.integer("outcome_success"));
  VORN_DB_TRY(error, s.optional_text("outcome_error"));
  VORN_DB_TRY(signature, s.optional_text("tx_signature"));
  return RequestOutcome{success != 0, std::move(signature), std::move(error)};
}

}  // namespace

// Returns the outcome that is stored afterwards, which may not be the one given. Example: when the
// row already holds an outcome and a signature X, and `sends` has a row with signature X and this
// request id in state 'landed', the UPDATE matches nothing and the stored outcome is returned.
// With that send in state 'unsure' the new outcome replaces it.
DbResult<RequestOutcome> RequestDb::record_outcome(std::string id, RequestOutcome outcome) const {
  co_return co_await pool_.write([&](Connection& conn) -> std::expected<RequestOutcome, DbError> {
    auto tx = Transaction::begin(conn, TxMode::Immediate);
    if (!tx) return std::unexpected(tx.error());
    // An outcome stored with the send it names once that send was settled is
    // the chain's word (kept in the commit that settled it): the execution's
    // own answer, which may come later and weaker ("may have landed"), leaves it.
    auto written = execute(conn,
                           "UPDATE requests SET outcome_success = ?, outcome_error = ?, tx_signature = ?\n"
                           "WHERE id = ? AND NOT (outcome_success IS NOT NULL AND EXISTS (\n"
                           "  SELECT 1 FROM sends s WHERE s.signature = requests.tx_signature\n"
                           "  AND s.request_id = requests.id AND s.state != 'unsure'))",
                           [&](Statement& s) {
                             s.bind_bool(1, outcome.success).bind(2, outcome.error).bind(3, outcome.signature);
                             s.bind(4, id);
                           });
    if (!written) return std::unexpected(written.error());
    // Read back inside the same transaction, so the value returned is the one this commit leaves.
    auto stored = query_optional(
        conn, "SELECT outcome_success, outcome_error, tx_signature FROM requests WHERE id = ?",
        [&](Statement& s) { s.bind(1, id); }, read_outcome);
    if (!stored) return std::unexpected(stored.error());
    // Committed only after the read-back, so the write and the read are one unit.
    if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
    // No row: nothing kept, and the answer stands as given.
    return stored->value_or(std::move(outcome));
  });
}

DbResult<std::map<std::string, RequestOutcome>> RequestDb::list_outcomes() const {
  co_return co_await pool_.read([](Connection& conn) -> std::expected<std::map<std::string, RequestOutcome>, DbError> {
    auto rows = query_listed(
        conn,
        "SELECT id, outcome_success, outcome_error, tx_signature\n"
        "FROM requests\n"
        "WHERE outcome_success IS NOT NULL",
        {"vorn_db::requests", "stored request's outcome", "request_id"}, [](Statement&) {},
        [](const Statement& s) -> std::expected<std::pair<std::string, RequestOutcome>, DbError> {
          VORN_DB_TRY(id, s.text("id"));
          VORN_DB_TRY(outcome, read_outcome(s));
          return std::pair{std::move(id), std::move(outcome)};
        });
    if (!rows) return std::unexpected(rows.error());
    std::map<std::string, RequestOutcome> out;
    // Rows are moved into a map keyed by request id.
    for (auto& [id, outcome] : *rows) out[std::move(id)] = std::move(outcome);
    return out;
  });
}

namespace {

// `sql` must take the text as its first parameter and the id as its second. The strings are taken
// by value so that they live in the coroutine frame while the lambda's references to them are
// used.
DbResult<void> set_text_column(const DbPool& pool, const char* sql, std::string id, std::string text) {
  co_return co_await pool.run([&](Connection& conn) -> std::expected<void, DbError> {
    auto stmt = conn.prepare(sql);
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, text).bind(2, id);
    auto r = stmt->execute();
    if (!r) return std::unexpected(r.error());
    return {};
  });
}

}  // namespace

// An unknown id changes nothing and is not reported as an error.
DbResult<void> RequestDb::record_details(std::string id, std::string details_json) const {
  co_return co_await set_text_column(pool_, "UPDATE requests SET details = ? WHERE id = ?", std::move(id),
                                     std::move(details_json));
}

// Same as record_details, for the closed_reason column.
DbResult<void> RequestDb::record_closed_reason(std::string id, std::string reason) const {
  co_return co_await set_text_column(pool_, "UPDATE requests SET closed_reason = ? WHERE id = ?", std::move(id),
                                     std::move(reason));
}

// Only rows that have details or a closing reason appear in the map.
DbResult<std::map<std::string, RequestShown>> RequestDb::list_shown() const {
  co_return co_await pool_.read([](Connection& conn) -> std::expected<std::map<std::string, RequestShown>, DbError> {
    auto rows = query_listed(
        conn,
        "SELECT id, details, closed_reason\n"
        "FROM requests\n"
        "WHERE details IS NOT NULL OR closed_reason IS NOT NULL",
        {"vorn_db::requests", "stored request's details", "request_id"}, [](Statement&) {},
        [](const Statement& s) -> std::expected<std::pair<std::string, RequestShown>, DbError> {
          VORN_DB_TRY(id, s.text("id"));
          VORN_DB_TRY(details, s.optional_text("details"));
          VORN_DB_TRY(reason, s.optional_text("closed_reason"));
          return std::pair{std::move(id), RequestShown{std::move(details), std::move(reason)}};
        });
    if (!rows) return std::unexpected(rows.error());
    std::map<std::string, RequestShown> out;
    for (auto& [id, shown] : *rows) out[std::move(id)] = std::move(shown);
    return out;
  });
}

// Succeeds whether or not the row existed. When it did, the id goes into `deleted_requests`, so
// the two inserts and the keyed claim refuse it from then on.
DbResult<void> RequestDb::delete_request(std::string id) const {
  // One transaction: the row goes and its id stays used.
  co_return co_await pool_.write([&](Connection& conn) -> std::expected<void, DbError> {
    auto deleted = execute(conn, "DELETE FROM requests WHERE id = ?", [&](Statement& s) { s.bind(1, id); });
    if (!deleted) return std::unexpected(deleted.error());
    // Nothing was deleted, so no id is recorded as deleted.
    if (*deleted == 0) return {};
    // OR IGNORE keeps a second entry for the same id from failing. Within the job's savepoint, a
    // failure here undoes the delete as well.
    auto kept = execute(conn, "INSERT OR IGNORE INTO deleted_requests (id, deleted_at) VALUES (?, ?)",
                        [&](Statement& s) { s.bind(1, id).bind(2, now_text()); });
    if (!kept) return std::unexpected(kept.error());
    return {};
  });
}

}  // namespace vorn_db
