/*
 * Runs the wallet store's SQL through the connection pool: each method hands a lambda to pool_.run
 * for writes or pool_.read for reads, and the coroutine resumes with that lambda's expected
 * result. Writes that touch both tables open an immediate transaction and reach commit() only
 * after every statement in it has succeeded. Wallet ids are bound as UUID text from
 * vorn_codec::to_string, the same form to_wallet_row writes. list_wallets_in is a free function,
 * so a job that already holds a connection can read wallets with its other rows.
 */
#include "db/wallet_db.hpp"

#include "db/schema.hpp"
#include "db/statements.hpp"

namespace vorn_db {
namespace {

// Keeps only the error from execute and drops its affected-row count. So an UPDATE or DELETE whose
// id matches no row still succeeds.
std::expected<void, DbError> done(const std::expected<std::int64_t, DbError>& r) {
  if (!r) return std::unexpected(r.error());
  return {};
}

}  // namespace

// The lambda captures the coroutine's own parameters by reference. They live in its frame until
// the awaited run has finished.
DbResult<void> WalletDb::insert_wallet(WalletRow w, EncryptedWalletRow secrets) const {
  co_return co_await pool_.run([&](Connection& conn) -> std::expected<void, DbError> {
    // Immediate mode takes SQLite's write lock when the transaction begins, so a busy database
    // fails here, before either insert runs.
    auto tx = Transaction::begin(conn, TxMode::Immediate);
    if (!tx) return std::unexpected(tx.error());
    auto r = execute(conn,
                     "INSERT INTO wallets (id, name, network, public_address, private_key_hash, created_at, balance, "
                     "protection_level, unlock_timeout_secs, custom_cluster, custom_rpc_url, auto_refresh_secs, "
                     "key_file_path, pinned)\n"
                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                     [&](Statement& s) {
                       // Placeholders 1 to 14 follow the column list's order, so a new column
                       // needs its place in both the list and these binds. pinned goes in as a
                       // bool from any nonzero value.
                       s.bind(1, w.id)
                           .bind(2, w.name)
                           .bind(3, w.network)
                           .bind(4, w.public_address)
                           .bind(5, w.private_key_hash)
                           .bind(6, w.created_at)
                           .bind(7, w.balance)
                           .bind(8, w.protection_level)
                           .bind(9, w.unlock_timeout_secs)
                           .bind(10, w.custom_cluster)
                           .bind(11, w.custom_rpc_url)
                           .bind(12, w.auto_refresh_secs)
                           .bind(13, w.key_file_path)
                           .bind_bool(14, w.pinned != 0);
                     });
    if (!r) return std::unexpected(r.error());
    // Reuses r, and runs only when the wallets insert succeeded. The blob columns take raw bytes,
    // not text.
    r = execute(conn, "INSERT INTO wallet_secrets (wallet_id, encrypted_blob, salt, nonce)\nVALUES (?, ?, ?, ?)",
                [&](Statement& s) {
                  s.bind(1, secrets.wallet_id)
                      .bind_blob(2, secrets.encrypted_blob)
                      .bind_blob(3, secrets.salt)
                      .bind_blob(4, secrets.nonce);
                });
    // Returning here skips commit(), so the transaction never commits.
    if (!r) return std::unexpected(r.error());
    // The commit's own outcome becomes the call's result, so a failed commit fails the insert.
    return tx->commit();
  });
}

// No parameters to bind, hence the empty binder. kListedWallets is how query_listed names a row it
// leaves out.
std::expected<std::vector<WalletRow>, DbError> list_wallets_in(Connection& conn) {
  return query_listed(
      conn,
      "SELECT id, name, network, public_address, private_key_hash, created_at, balance, protection_level, "
      "unlock_timeout_secs, custom_cluster, custom_rpc_url, auto_refresh_secs, key_file_path, pinned\n"
      "FROM wallets\n"
      "ORDER BY created_at DESC",
      kListedWallets, [](Statement&) {},
      [](const Statement& s) -> std::expected<WalletRow, DbError> {
        VORN_DB_TRY(id, s.text("id"));
        VORN_DB_TRY(name, s.text("name"));
        VORN_DB_TRY(network, s.text("network"));
        VORN_DB_TRY(public_address, s.text("public_address"));
        VORN_DB_TRY(private_key_hash, s.text("private_key_hash"));
        VORN_DB_TRY(created_at, s.text("created_at"));
        // balance is read as an optional integer, so a NULL gives an empty value, which to_wallet
        // turns into 0.
        VORN_DB_TRY(balance, s.optional_integer("balance"));
        VORN_DB_TRY(protection_level, s.text("protection_level"));
        VORN_DB_TRY(unlock_timeout_secs, s.integer("unlock_timeout_secs"));
        VORN_DB_TRY(custom_cluster, s.optional_text("custom_cluster"));
        VORN_DB_TRY(custom_rpc_url, s.optional_text("custom_rpc_url"));
        VORN_DB_TRY(auto_refresh_secs, s.integer("auto_refresh_secs"));
        VORN_DB_TRY(key_file_path, s.optional_text("key_file_path"));
        VORN_DB_TRY(pinned, s.integer("pinned"));
        return WalletRow{std::move(id),           std::move(name),          std::move(network),
                         std::move(public_address), std::move(private_key_hash), std::move(created_at),
                         balance,                 std::move(protection_level), unlock_timeout_secs,
                         std::move(custom_cluster), std::move(custom_rpc_url), auto_refresh_secs,
                         std::move(key_file_path), pinned};
      });
}

DbResult<std::vector<WalletRow>> WalletDb::list_wallets() const {
  // Reads go through pool_.read, while every method that writes uses pool_.run.
  co_return co_await pool_.read([](Connection& conn) { return list_wallets_in(conn); });
}

DbResult<void> WalletDb::update_balance(vorn_codec::Uuid id, std::uint64_t balance) const {
  co_return co_await pool_.run([&](Connection& conn) {
    // Same-bits cast as in to_wallet_row, so balances above INT64_MAX are stored negative.
    return done(execute(conn, "UPDATE wallets SET balance = ? WHERE id = ?", [&](Statement& s) {
      s.bind(1, static_cast<std::int64_t>(balance)).bind(2, vorn_codec::to_string(id));
    }));
  });
}

DbResult<void> WalletDb::update_wallet_pinned(vorn_codec::Uuid id, bool pinned) const {
  co_return co_await pool_.run([&](Connection& conn) {
    return done(execute(conn, "UPDATE wallets SET pinned = ? WHERE id = ?",
                        [&](Statement& s) { s.bind_bool(1, pinned).bind(2, vorn_codec::to_string(id)); }));
  });
}

// query_optional gives none when no secrets row has this wallet_id, rather than an error.
DbResult<std::optional<EncryptedWalletRow>> WalletDb::get_encrypted_secrets(vorn_codec::Uuid id) const {
  co_return co_await pool_.read([&](Connection& conn) {
    return query_optional(
        conn, "SELECT wallet_id, encrypted_blob, salt, nonce\nFROM wallet_secrets\nWHERE wallet_id = ?",
        [&](Statement& s) { s.bind(1, vorn_codec::to_string(id)); },
        [](const Statement& s) -> std::expected<EncryptedWalletRow, DbError> {
          VORN_DB_TRY(wallet_id, s.text("wallet_id"));
          VORN_DB_TRY(blob, s.blob("encrypted_blob"));
          VORN_DB_TRY(salt, s.blob("salt"));
          VORN_DB_TRY(nonce, s.blob("nonce"));
          return EncryptedWalletRow{std::move(wallet_id), std::move(blob), std::move(salt), std::move(nonce)};
        });
  });
}

DbResult<void> WalletDb::update_wallet_settings(vorn_codec::Uuid id, std::optional<std::string> custom_cluster,
                                                std::optional<std::string> custom_rpc_url,
                                                std::uint64_t auto_refresh_secs) const {
  co_return co_await pool_.run([&](Connection& conn) {
    return done(execute(
        conn, "UPDATE wallets SET custom_cluster = ?, custom_rpc_url = ?, auto_refresh_secs = ? WHERE id = ?",
        [&](Statement& s) {
          // auto_refresh_secs is stored with the same-bits signed cast as the other counts.
          s.bind(1, custom_cluster).bind(2, custom_rpc_url).bind(3, static_cast<std::int64_t>(auto_refresh_secs)).bind(4, vorn_codec::to_string(id));
        }));
  });
}

DbResult<void> WalletDb::update_wallet_protection(vorn_codec::Uuid id, std::string protection_level,
                                                  std::optional<std::string> key_file_path,
                                                  EncryptedWalletRow secrets) const {
  // Same transaction pattern as insert_wallet. done() is not used here, so a failure can return
  // before commit().
  co_return co_await pool_.run([&](Connection& conn) -> std::expected<void, DbError> {
    auto tx = Transaction::begin(conn, TxMode::Immediate);
    if (!tx) return std::unexpected(tx.error());
    auto r = execute(conn, "UPDATE wallets SET protection_level = ?, key_file_path = ? WHERE id = ?",
                     [&](Statement& s) { s.bind(1, protection_level).bind(2, key_file_path).bind(3, vorn_codec::to_string(id)); });
    if (!r) return std::unexpected(r.error());
    // Because only errors are checked, a wallet without a secrets row still commits, with just its
    // wallets columns changed.
    r = execute(conn, "UPDATE wallet_secrets SET encrypted_blob = ?, salt = ?, nonce = ? WHERE wallet_id = ?",
                [&](Statement& s) {
                  s.bind_blob(1, secrets.encrypted_blob).bind_blob(2, secrets.salt).bind_blob(3, secrets.nonce).bind(4, vorn_codec::to_string(id));
                });
    if (!r) return std::unexpected(r.error());
    return tx->commit();
  });
}

DbResult<void> WalletDb::delete_wallet(vorn_codec::Uuid id) const {
  co_return co_await pool_.run([&](Connection& conn) {
    return done(execute(conn, "DELETE FROM wallets WHERE id = ?", [&](Statement& s) { s.bind(1, vorn_codec::to_string(id)); }));
  });
}

DbResult<void> WalletDb::rename_wallet(vorn_codec::Uuid id, std::string name) const {
  co_return co_await pool_.run([&](Connection& conn) {
    return done(execute(conn, "UPDATE wallets SET name = ? WHERE id = ?",
                        [&](Statement& s) { s.bind(1, name).bind(2, vorn_codec::to_string(id)); }));
  });
}

// Static and given the pool, so migrations can run before any WalletDb exists. The work runs on a
// write connection through run.
DbResult<void> WalletDb::migrate(const DbPool& pool) {
  co_return co_await pool.run([](Connection& conn) { return migrate_wallets(conn); });
}

}  // namespace vorn_db
