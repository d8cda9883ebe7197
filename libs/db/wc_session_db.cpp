/*
 * Runs the WalletConnect session table's SQL through the pool, and every method, reads included,
 * goes through pool_.run. list_active and purge_expired read the clock once with unix_seconds_now
 * and pass it to their _at forms, which take the time from the caller. The two share one boundary:
 * a row is active while expiry > now and is purged once expiry <= now. So each row is in exactly
 * one of the two sets, and a row whose expiry equals now is purged, not listed.
 */
#include "db/wc_session_db.hpp"

#include "db/statements.hpp"
#include "db/time_text.hpp"

namespace vorn_db {

// INSERT OR REPLACE removes the row that conflicts on topic and inserts the new one. Every column,
// handled_ids included, takes the given row's value, so saving a row with the default "[]" clears
// the handled ids stored before.
DbResult<void> WcSessionDb::save_session(WcSessionRow row) const {
  co_return co_await pool_.run([&](Connection& conn) -> std::expected<void, DbError> {
    auto r = execute(conn,
                     "INSERT OR REPLACE INTO wc_sessions (\n"
                     "topic, pairing_topic, sym_key, peer_name, peer_url,\n"
                     "peer_description, peer_icons, namespaces, self_public_key,\n"
                     "peer_public_key, wallet_id, wallet_address, expiry, created_at,\n"
                     "handled_ids\n"
                     ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                     [&](Statement& s) {
                       // Fifteen placeholders in the column list's order. Only sym_key is bound as
                       // a blob.
                       s.bind(1, row.topic)
                           .bind(2, row.pairing_topic)
                           .bind_blob(3, row.sym_key)
                           .bind(4, row.peer_name)
                           .bind(5, row.peer_url)
                           .bind(6, row.peer_description)
                           .bind(7, row.peer_icons)
                           .bind(8, row.namespaces)
                           .bind(9, row.self_public_key)
                           .bind(10, row.peer_public_key)
                           .bind(11, row.wallet_id)
                           .bind(12, row.wallet_address)
                           .bind(13, row.expiry)
                           .bind(14, row.created_at)
                           .bind(15, row.handled_ids);
                     });
    // The affected-row count is dropped; success carries no value.
    if (!r) return std::unexpected(r.error());
    return {};
  });
}

DbResult<std::vector<WcSessionRow>> WcSessionDb::list_active() const { return list_active_at(unix_seconds_now()); }

// With now = 1000, a row with expiry 1001 is listed and one with expiry 1000 is not. A row that
// cannot be read is left out and named by its topic.
DbResult<std::vector<WcSessionRow>> WcSessionDb::list_active_at(std::int64_t now) const {
  co_return co_await pool_.run([&](Connection& conn) {
    return query_listed(conn,
                     "SELECT topic, pairing_topic, sym_key, peer_name, peer_url,\n"
                     "peer_description, peer_icons, namespaces, self_public_key,\n"
                     "peer_public_key, wallet_id, wallet_address, expiry, created_at,\n"
                     "handled_ids\n"
                     "FROM wc_sessions\nWHERE expiry > ?\nORDER BY created_at DESC",
                     {"vorn_db::wc_sessions", "stored WalletConnect session", "topic"},
                     [&](Statement& s) { s.bind(1, now); },
                     [](const Statement& s) -> std::expected<WcSessionRow, DbError> {
                       VORN_DB_TRY(topic, s.text("topic"));
                       VORN_DB_TRY(pairing_topic, s.text("pairing_topic"));
                       VORN_DB_TRY(sym_key, s.blob("sym_key"));
                       VORN_DB_TRY(peer_name, s.text("peer_name"));
                       VORN_DB_TRY(peer_url, s.text("peer_url"));
                       VORN_DB_TRY(peer_description, s.text("peer_description"));
                       VORN_DB_TRY(peer_icons, s.text("peer_icons"));
                       VORN_DB_TRY(namespaces, s.text("namespaces"));
                       VORN_DB_TRY(self_public_key, s.text("self_public_key"));
                       VORN_DB_TRY(peer_public_key, s.text("peer_public_key"));
                       VORN_DB_TRY(wallet_id, s.text("wallet_id"));
                       VORN_DB_TRY(wallet_address, s.text("wallet_address"));
                       // expiry and created_at are read as integers, in Unix seconds as the save
                       // stored them.
                       VORN_DB_TRY(expiry, s.integer("expiry"));
                       VORN_DB_TRY(created_at, s.integer("created_at"));
                       VORN_DB_TRY(handled_ids, s.text("handled_ids"));
                       return WcSessionRow{std::move(topic),           std::move(pairing_topic),
                                           std::move(sym_key),         std::move(peer_name),
                                           std::move(peer_url),        std::move(peer_description),
                                           std::move(peer_icons),      std::move(namespaces),
                                           std::move(self_public_key), std::move(peer_public_key),
                                           std::move(wallet_id),       std::move(wallet_address),
                                           expiry,                     created_at,
                                           std::move(handled_ids)};
                     });
  });
}

// A topic with no row still succeeds, since only execute's error is checked.
DbResult<void> WcSessionDb::delete_session(std::string topic) const {
  co_return co_await pool_.run([&](Connection& conn) -> std::expected<void, DbError> {
    auto r = execute(conn, "DELETE FROM wc_sessions WHERE topic = ?", [&](Statement& s) { s.bind(1, topic); });
    if (!r) return std::unexpected(r.error());
    return {};
  });
}

// Only the handled_ids column changes, and a missing topic is not an error.
DbResult<void> WcSessionDb::save_handled_ids(std::string topic, std::string handled_ids) const {
  co_return co_await pool_.run([&](Connection& conn) -> std::expected<void, DbError> {
    auto r = execute(conn, "UPDATE wc_sessions SET handled_ids = ? WHERE topic = ?",
                     [&](Statement& s) { s.bind(1, handled_ids).bind(2, topic); });
    if (!r) return std::unexpected(r.error());
    return {};
  });
}

DbResult<std::uint64_t> WcSessionDb::purge_expired() const { return purge_expired_at(unix_seconds_now()); }

// With rows of expiry 900, 1000 and 1100 and now = 1000, the DELETE removes the first two and the
// call returns 2.
DbResult<std::uint64_t> WcSessionDb::purge_expired_at(std::int64_t now) const {
  co_return co_await pool_.run([&](Connection& conn) -> std::expected<std::uint64_t, DbError> {
    auto r = execute(conn, "DELETE FROM wc_sessions WHERE expiry <= ?", [&](Statement& s) { s.bind(1, now); });
    if (!r) return std::unexpected(r.error());
    // r holds execute's affected-row count, passed on as unsigned.
    return static_cast<std::uint64_t>(*r);
  });
}

}  // namespace vorn_db
