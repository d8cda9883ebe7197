/*
 * Creates and upgrades the database schema. Each migrate_* step first runs CREATE TABLE IF NOT
 * EXISTS with a table definition, then adds later columns through add_column_if_not_exists, which
 * probes before it alters. This lets both a new file and one made by an older build reach the same
 * set of columns, and lets a step run again without error. run_all_migrations runs the steps in a
 * fixed order on one connection and stops at the first failure. The pool overloads run the same
 * work through DbPool::run. Table and column names are formatted into SQL text, so they are
 * checked by is_safe_identifier first.
 */
#include "db/schema.hpp"

#include "db/send_db.hpp"

#include <string>

#include <fmt/core.h>

namespace vorn_db {
namespace {

// The CHECK accepts only the lowercase texts, which are the ones status_from_stored reads back.
// The received_at DESC index serves a newest-first listing. The outcome, details, closed_reason
// and began_at columns are not declared here; migrate_requests adds them.
constexpr const char* kRequestsTable = R"(
CREATE TABLE IF NOT EXISTS requests (
    id TEXT PRIMARY KEY,
    action TEXT NOT NULL,
    description TEXT NOT NULL,
    status TEXT NOT NULL CHECK (status IN ('pending', 'approved', 'denied')),
    received_at TEXT NOT NULL,
    decided_at TEXT,
    tx_signature TEXT
);
CREATE INDEX IF NOT EXISTS idx_requests_status ON requests(status);
CREATE INDEX IF NOT EXISTS idx_requests_received_at ON requests(received_at DESC);
)";

// Ids of agent requests that ran under a key: one request id, one request,
// whichever route it took.
constexpr const char* kKeyedRequestsTable = R"(
CREATE TABLE IF NOT EXISTS keyed_requests (
    id TEXT PRIMARY KEY,
    received_at TEXT NOT NULL
);
)";

// Ids of stored requests that the human deleted: an id carries one request
// for good, even once its row is gone.
constexpr const char* kDeletedRequestsTable = R"(
CREATE TABLE IF NOT EXISTS deleted_requests (
    id TEXT PRIMARY KEY,
    deleted_at TEXT NOT NULL
);
)";

// Every column that migrate_wallets adds later is already declared here, so on a new table those
// probes find it and skip it. On an old table, an added column gets the type text from
// migrate_wallets instead, so the two definitions need to agree.
constexpr const char* kWalletsTable = R"(
CREATE TABLE IF NOT EXISTS wallets (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    network TEXT NOT NULL,
    public_address TEXT NOT NULL UNIQUE,
    private_key_hash TEXT NOT NULL,
    created_at TEXT NOT NULL,
    balance INTEGER DEFAULT 0,
    protection_level TEXT NOT NULL DEFAULT 'password',
    unlock_timeout_secs INTEGER NOT NULL DEFAULT 300,
    custom_cluster TEXT,
    custom_rpc_url TEXT,
    auto_refresh_secs INTEGER NOT NULL DEFAULT 0,
    key_file_path TEXT,
    pinned INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_wallets_network ON wallets(network);
CREATE INDEX IF NOT EXISTS idx_wallets_address ON wallets(public_address);
)";

// wallet_id is both the primary key and the reference, so a wallet has at most one secret row. The
// cascade applies only on a connection with foreign_keys on.
constexpr const char* kWalletSecretsTable = R"(
CREATE TABLE IF NOT EXISTS wallet_secrets (
    wallet_id TEXT PRIMARY KEY REFERENCES wallets(id) ON DELETE CASCADE,
    encrypted_blob BLOB NOT NULL,
    salt BLOB NOT NULL,
    nonce BLOB NOT NULL
);
)";

// The list-valued columns hold JSON text and default to '[]' or '{}'. all_wallets,
// visible_address_ids, all_addresses, can_swap and max_slippage_bps exist only through
// migrate_slks.
constexpr const char* kSlksTable = R"(
CREATE TABLE IF NOT EXISTS slks (
    id TEXT PRIMARY KEY,
    token TEXT NOT NULL UNIQUE,
    name TEXT NOT NULL,
    wallet_ids TEXT NOT NULL,
    -- SOL permissions
    can_balance INTEGER NOT NULL DEFAULT 0,
    can_receive INTEGER NOT NULL DEFAULT 0,
    can_send INTEGER NOT NULL DEFAULT 0,
    can_sign INTEGER NOT NULL DEFAULT 0,
    -- Token permissions
    can_send_tokens INTEGER NOT NULL DEFAULT 0,
    allowed_tokens TEXT NOT NULL DEFAULT '[]',
    denied_tokens TEXT NOT NULL DEFAULT '[]',
    -- SOL constraints
    max_amount_per_tx TEXT,
    total_amount TEXT,
    amount_used TEXT NOT NULL DEFAULT '0',
    whitelist TEXT NOT NULL DEFAULT '[]',
    -- Token constraints
    token_constraints TEXT NOT NULL DEFAULT '{}',
    -- Validity
    valid_from TEXT NOT NULL,
    valid_until TEXT NOT NULL,
    fallback_to_approval INTEGER NOT NULL DEFAULT 0,
    revoked INTEGER NOT NULL DEFAULT 0,
    revoked_at TEXT,
    created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_slks_token ON slks(token);
)";

// The outcome and claim columns are not declared here; migrate_slks adds them after creating this
// table.
constexpr const char* kSlkUsageTable = R"(
CREATE TABLE IF NOT EXISTS slk_usage (
    id TEXT PRIMARY KEY,
    slk_id TEXT NOT NULL REFERENCES slks(id) ON DELETE CASCADE,
    timestamp TEXT NOT NULL,
    operation TEXT NOT NULL,
    wallet_id TEXT NOT NULL,
    network TEXT NOT NULL,
    amount TEXT,
    recipient TEXT,
    tx_id TEXT,
    success INTEGER NOT NULL,
    error TEXT
);
CREATE INDEX IF NOT EXISTS idx_slk_usage_slk_id ON slk_usage(slk_id);
CREATE INDEX IF NOT EXISTS idx_slk_usage_timestamp ON slk_usage(timestamp);
)";

// CHECK (id = 1) allows at most one row.
constexpr const char* kDeviceTable = R"(
CREATE TABLE IF NOT EXISTS device_info (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    device_seed INTEGER NOT NULL,
    device_id TEXT NOT NULL
);
)";

// Also limited to one row by CHECK (id = 1); each column holds JSON text, defaulting to '{}'.
constexpr const char* kConfigTable = R"(
CREATE TABLE IF NOT EXISTS app_config (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    settings_json TEXT NOT NULL DEFAULT '{}',
    keybindings_json TEXT NOT NULL DEFAULT '{}',
    wallet_config_json TEXT NOT NULL DEFAULT '{}'
);
)";

// Times here are INTEGER columns, unlike the TEXT times of the other tables. The swap columns are
// added by migrate_transactions.
constexpr const char* kTransactionsTable = R"(
CREATE TABLE IF NOT EXISTS transaction_history (
    signature TEXT PRIMARY KEY,
    wallet_address TEXT NOT NULL,
    slot INTEGER NOT NULL,
    timestamp INTEGER,
    success INTEGER NOT NULL DEFAULT 1,
    direction TEXT NOT NULL,
    amount INTEGER,
    counterparty TEXT,
    token_mint TEXT,
    token_symbol TEXT,
    memo TEXT,
    fetched_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_txh_address ON transaction_history(wallet_address);
)";

// Holds every column a history filter reads, in page order per wallet: a page's
// count and the rows it skips are read from the index alone, so neither touches
// the table and the cost follows the matches, not the table's size. It serves
// the order the earlier index (wallet_address, slot DESC) served.
constexpr const char* kTransactionsHistoryIndex = R"(
CREATE INDEX IF NOT EXISTS idx_txh_history ON transaction_history(
    wallet_address, slot DESC, direction, amount, timestamp, counterparty, token_mint);
DROP INDEX IF EXISTS idx_txh_address_slot;
)";

// The unique index lets an address appear once per network. AUTOINCREMENT keeps the ids of deleted
// entries from being given out again.
constexpr const char* kAddressBookTable = R"(
CREATE TABLE IF NOT EXISTS address_book (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    address TEXT NOT NULL,
    network TEXT NOT NULL DEFAULT 'solana',
    memo TEXT,
    created_at INTEGER NOT NULL
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_ab_address_network ON address_book(address, network);
)";

// The JSON-text columns default to '[]' or '{}'. handled_ids is added by migrate_wc_sessions.
constexpr const char* kWcSessionsTable = R"(
CREATE TABLE IF NOT EXISTS wc_sessions (
    topic            TEXT PRIMARY KEY,
    pairing_topic    TEXT NOT NULL,
    sym_key          BLOB NOT NULL,
    peer_name        TEXT NOT NULL,
    peer_url         TEXT NOT NULL DEFAULT '',
    peer_description TEXT NOT NULL DEFAULT '',
    peer_icons       TEXT NOT NULL DEFAULT '[]',
    namespaces       TEXT NOT NULL DEFAULT '{}',
    self_public_key  TEXT NOT NULL,
    peer_public_key  TEXT NOT NULL,
    wallet_id        TEXT NOT NULL,
    wallet_address   TEXT NOT NULL,
    expiry           INTEGER NOT NULL,
    created_at       INTEGER NOT NULL
);
)";

// `type` is appended verbatim after the column name in ALTER TABLE, including any NOT NULL or
// DEFAULT. Unlike the table and column, it is not passed through is_safe_identifier.
struct AddedColumn {
  const char* table;
  const char* column;
  const char* type;
};

// Adds the columns in list order and stops at the first failure. Columns added before it are not
// removed here.
std::expected<void, DbError> add_all(Connection& conn, std::initializer_list<AddedColumn> columns) {
  for (const auto& c : columns) {
    if (auto r = add_column_if_not_exists(conn, c.table, c.column, c.type); !r) return r;
  }
  return {};
}

// Matches the start of SQLite's message for adding a column that already exists; it depends on
// DbError::detail carrying that text.
bool is_duplicate_column(const DbError& e) { return e.detail.starts_with("duplicate column name"); }

}  // namespace

// Only ASCII letters, digits and underscore are allowed, and an empty name is rejected. For
// example, "tx_1" passes, while "a b" and "x;" fail.
bool is_safe_identifier(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::expected<bool, DbError> has_column(Connection& conn, std::string_view table, std::string_view column) {
  if (!is_safe_identifier(table))
    return std::unexpected(DbError::parse(fmt::format("invalid identifier in migration: table={}", table)));
  auto stmt = conn.prepare(fmt::format("PRAGMA table_info({})", table));
  if (!stmt) return std::unexpected(stmt.error());
  for (;;) {
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return false;
    auto name = stmt->text("name");
    if (!name) return std::unexpected(name.error());
    if (*name == column) return true;
  }
}

// Probing first leaves an existing column untouched; ALTER TABLE runs only when the column is
// missing.
std::expected<void, DbError> add_column_if_not_exists(Connection& conn, std::string_view table,
                                                      std::string_view column, std::string_view type) {
  if (!is_safe_identifier(table) || !is_safe_identifier(column))
    return std::unexpected(
        DbError::parse(fmt::format("invalid identifier in migration: table={}, column={}", table, column)));
  auto present = has_column(conn, table, column);
  if (!present) return std::unexpected(present.error());
  if (*present) return {};
  auto altered = conn.exec(fmt::format("ALTER TABLE {} ADD COLUMN {} {}", table, column, type));
  // Success, or any error other than a duplicate column, is returned as it is.
  if (altered || !is_duplicate_column(altered.error())) return altered;
  // Another process may have added it between our probe and our ALTER.
  auto now_present = has_column(conn, table, column);
  // If the second probe fails or still does not find the column, the ALTER's own error is
  // returned.
  if (now_present && *now_present) return {};
  return altered;
}

boost::asio::awaitable<std::expected<void, DbError>> add_column_if_not_exists(const DbPool& pool,
                                                                              std::string_view table,
                                                                              std::string_view column,
                                                                              std::string_view type) {
  // The views point at the caller's text, which need not outlive the suspension. These copies live
  // in the coroutine frame, which stays alive until pool.run completes, so the by-reference
  // capture stays valid.
  std::string t(table), c(column), ty(type);
  co_return co_await pool.run(
      [&](Connection& conn) { return add_column_if_not_exists(conn, t, c, ty); });
}

// The table is created before any probe, since has_column on a missing table reports false and the
// ALTER would then fail.
std::expected<void, DbError> migrate_requests(Connection& conn) {
  if (auto r = conn.exec(kRequestsTable); !r) return r;
  if (auto r = add_column_if_not_exists(conn, "requests", "tx_signature", "TEXT"); !r) return r;
  // How an approved request's execution ended: 1 or 0, and the failure text.
  if (auto r = add_column_if_not_exists(conn, "requests", "outcome_success", "INTEGER"); !r) return r;
  if (auto r = add_column_if_not_exists(conn, "requests", "outcome_error", "TEXT"); !r) return r;
  // What the request showed while it waited, and why it closed undecided.
  if (auto r = add_column_if_not_exists(conn, "requests", "details", "TEXT"); !r) return r;
  if (auto r = add_column_if_not_exists(conn, "requests", "closed_reason", "TEXT"); !r) return r;
  // When this daemon began to run an approved request: a stop can only have
  // interrupted one that carries it (rows of earlier versions do not).
  if (auto r = add_column_if_not_exists(conn, "requests", "began_at", "TEXT"); !r) return r;
  if (auto r = conn.exec(kKeyedRequestsTable); !r) return r;
  return conn.exec(kDeletedRequestsTable);
}

std::expected<void, DbError> migrate_wallets(Connection& conn) {
  if (auto r = conn.exec("PRAGMA foreign_keys = ON"); !r) return r;
  if (auto r = conn.exec(kWalletsTable); !r) return r;
  if (auto r = add_all(conn, {
                                 {"wallets", "protection_level", "TEXT NOT NULL DEFAULT 'password'"},
                                 {"wallets", "unlock_timeout_secs", "INTEGER NOT NULL DEFAULT 300"},
                                 {"wallets", "custom_cluster", "TEXT"},
                                 {"wallets", "custom_rpc_url", "TEXT"},
                                 {"wallets", "auto_refresh_secs", "INTEGER NOT NULL DEFAULT 0"},
                                 {"wallets", "key_file_path", "TEXT"},
                                 {"wallets", "pinned", "INTEGER NOT NULL DEFAULT 0"},
                             });
      !r)
    return r;
  // wallet_secrets comes after wallets because it references that table.
  return conn.exec(kWalletSecretsTable);
}

std::expected<void, DbError> migrate_slks(Connection& conn) {
  if (auto r = conn.exec("PRAGMA foreign_keys = ON"); !r) return r;
  if (auto r = conn.exec(kSlksTable); !r) return r;
  if (auto r = add_all(conn, {
                                 {"slks", "can_send_tokens", "INTEGER NOT NULL DEFAULT 0"},
                                 {"slks", "allowed_tokens", "TEXT NOT NULL DEFAULT '[]'"},
                                 {"slks", "denied_tokens", "TEXT NOT NULL DEFAULT '[]'"},
                                 {"slks", "token_constraints", "TEXT NOT NULL DEFAULT '{}'"},
                                 {"slks", "all_wallets", "INTEGER NOT NULL DEFAULT 0"},
                                 {"slks", "visible_address_ids", "TEXT NOT NULL DEFAULT '[]'"},
                                 {"slks", "all_addresses", "INTEGER NOT NULL DEFAULT 0"},
                                 {"slks", "can_swap", "INTEGER NOT NULL DEFAULT 0"},
                                 {"slks", "max_slippage_bps", "INTEGER"},
                             });
      !r)
    return r;
  // slk_usage comes after slks because it references that table; its columns are then added to the
  // created table.
  if (auto r = conn.exec(kSlkUsageTable); !r) return r;
  // How a use ended: "success", "failed" or "unknown" (sent, landing not known);
  // and a keyed send's claim on the key's budget, open while its transaction
  // may still land: the request it ran, what it charged and how the claim ended.
  return add_all(conn, {
                           {"slk_usage", "outcome", "TEXT"},
                           {"slk_usage", "request_id", "TEXT"},
                           {"slk_usage", "claim", "TEXT"},  // "open", "kept" or "given_back"
                           {"slk_usage", "claim_sol", "TEXT"},
                           {"slk_usage", "claim_mint", "TEXT"},
                           {"slk_usage", "claim_token", "TEXT"},
                       });
}

std::expected<void, DbError> migrate_device(Connection& conn) { return conn.exec(kDeviceTable); }

std::expected<void, DbError> migrate_config(Connection& conn) { return conn.exec(kConfigTable); }

// The swap columns are added before the index statement runs; none of them are part of that index.
std::expected<void, DbError> migrate_transactions(Connection& conn) {
  if (auto r = conn.exec(kTransactionsTable); !r) return r;
  if (auto r = add_all(conn, {
                           {"transaction_history", "input_mint", "TEXT"},
                           {"transaction_history", "output_mint", "TEXT"},
                           {"transaction_history", "input_amount", "INTEGER"},
                           {"transaction_history", "output_amount", "INTEGER"},
                           {"transaction_history", "swap_platform", "TEXT"},
                           {"transaction_history", "price_impact", "TEXT"},
                       });
      !r)
    return r;
  // The new index is created before the old one is dropped, so the per-wallet slot order always
  // has an index to use.
  return conn.exec(kTransactionsHistoryIndex);
}

std::expected<void, DbError> migrate_address_book(Connection& conn) { return conn.exec(kAddressBookTable); }

// A new table gets handled_ids through the ALTER as well, since it is not in kWcSessionsTable.
std::expected<void, DbError> migrate_wc_sessions(Connection& conn) {
  if (auto r = conn.exec(kWcSessionsTable); !r) return r;
  // Message ids a session has handled, so a relay's redelivery after a restart
  // is not handled again.
  return add_column_if_not_exists(conn, "wc_sessions", "handled_ids", "TEXT NOT NULL DEFAULT '[]'");
}

// Steps run in list order, ending with migrate_sends from send_db.hpp. The first failure is
// returned, and the later steps do not run.
std::expected<void, DbError> run_all_migrations(Connection& conn) {
  for (auto step : {migrate_requests, migrate_wallets, migrate_slks, migrate_device, migrate_config,
                    migrate_transactions, migrate_address_book, migrate_wc_sessions, migrate_sends}) {
    if (auto r = step(conn); !r) return r;
  }
  return {};
}

// All steps run on the single connection that pool.run hands to the lambda.
boost::asio::awaitable<std::expected<void, DbError>> run_all_migrations(const DbPool& pool) {
  co_return co_await pool.run([](Connection& conn) { return run_all_migrations(conn); });
}

}  // namespace vorn_db
