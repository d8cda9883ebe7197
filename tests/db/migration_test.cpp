// The schema: what a fresh migration creates, that running it again changes
// nothing, that older databases gain their columns, and the identifier check.
#include <map>
#include <vector>

#include "db_test_support.hpp"

namespace {

using namespace vorn_db;
using vorn_db_test::block_on;
using vorn_db_test::DbFixture;
using vorn_db_test::TempDir;

struct Column {
  std::string name, type;
  std::int64_t notnull;
  std::optional<std::string> dflt;
  bool operator==(const Column&) const = default;
};

std::vector<Column> columns_of(Connection& c, const std::string& table) {
  auto rows = query_all(c, "PRAGMA table_info(" + table + ")", [](Statement&) {},
                        [](const Statement& s) -> std::expected<Column, DbError> {
                          VORN_DB_TRY(name, s.text("name"));
                          VORN_DB_TRY(type, s.text("type"));
                          VORN_DB_TRY(notnull, s.integer("notnull"));
                          VORN_DB_TRY(dflt, s.optional_text("dflt_value"));
                          return Column{name, type, notnull, dflt};
                        });
  // EXPECT_TRUE records a failed query but lets the test go on. The empty vector returned then
  // makes the caller's comparison fail instead of the test crashing.
  EXPECT_TRUE(rows);
  return rows ? *rows : std::vector<Column>{};
}

// Keeps only the names from columns_of, in the same declared order, so a column added at the wrong
// position fails a comparison.
std::vector<std::string> names_of(Connection& c, const std::string& table) {
  std::vector<std::string> out;
  for (auto& col : columns_of(c, table)) out.push_back(col.name);
  return out;
}

// Everything the catalogue says: every object's statement text and every column.
std::string catalogue(Connection& c) {
  std::string out;
  // SQLite stores a NULL sql for the indexes it makes itself for UNIQUE and PRIMARY KEY; COALESCE
  // turns that NULL into ''. ORDER BY type, name gives the same order on every run, so two
  // snapshots can be compared as plain strings.
  auto rows = query_all(c, "SELECT type, name, tbl_name, COALESCE(sql, '') AS sql FROM sqlite_master ORDER BY type, name",
                        [](Statement&) {},
                        [](const Statement& s) -> std::expected<std::vector<std::string>, DbError> {
                          VORN_DB_TRY(type, s.text("type"));
                          VORN_DB_TRY(name, s.text("name"));
                          VORN_DB_TRY(tbl, s.text("tbl_name"));
                          VORN_DB_TRY(sql, s.text("sql"));
                          return std::vector<std::string>{type, name, tbl, sql};
                        });
  EXPECT_TRUE(rows);
  for (auto& r : *rows) {
    // Each catalogue object becomes one "type|name|tbl_name|sql" line.
    out += r[0] + "|" + r[1] + "|" + r[2] + "|" + r[3] + "\n";
    // Only tables get column lines. For example, a column declared "balance INTEGER DEFAULT 0"
    // becomes "  balance INTEGER 0 0", and a column with no default ends in "NULL".
    if (r[0] == "table")
      for (auto& col : columns_of(c, r[1]))
        out += "  " + col.name + " " + col.type + " " + std::to_string(col.notnull) + " " + col.dflt.value_or("NULL") + "\n";
  }
  return out;
}

// SQLite raises schema_version at every schema change, so an equal value before and after shows
// that no CREATE or ALTER ran, even one that would leave the text the same.
std::int64_t schema_version(Connection& c) {
  auto v = query_optional(c, "PRAGMA schema_version", [](Statement&) {}, [](const Statement& s) { return s.integer_at(0); });
  // v is an expected holding an optional, and both layers are checked. A failed query and a
  // missing row both give -1, which no real counter value equals.
  return v && *v ? **v : -1;
}

// Checks each table's full column list against this map, and then, through the two queries below,
// checks that there are no extra tables or indexes.
TEST_F(DbFixture, FreshDatabaseHasItsTablesWithTheirColumnsInOrder) {
  auto c = side();
  const std::map<std::string, std::vector<std::string>> expected = {
      {"requests",
       {"id", "action", "description", "status", "received_at", "decided_at", "tx_signature", "outcome_success",
        "outcome_error", "details", "closed_reason", "began_at"}},
      // Ids of requests that ran under a key: one request id, one request.
      {"keyed_requests", {"id", "received_at"}},
      // Ids of requests the human deleted: never used again.
      {"deleted_requests", {"id", "deleted_at"}},
      {"wallets",
       {"id", "name", "network", "public_address", "private_key_hash", "created_at", "balance", "protection_level",
        "unlock_timeout_secs", "custom_cluster", "custom_rpc_url", "auto_refresh_secs", "key_file_path", "pinned"}},
      {"wallet_secrets", {"wallet_id", "encrypted_blob", "salt", "nonce"}},
      {"slks",
       {"id", "token", "name", "wallet_ids", "can_balance", "can_receive", "can_send", "can_sign", "can_send_tokens",
        "allowed_tokens", "denied_tokens", "max_amount_per_tx", "total_amount", "amount_used", "whitelist",
        "token_constraints", "valid_from", "valid_until", "fallback_to_approval", "revoked", "revoked_at", "created_at",
        "all_wallets", "visible_address_ids", "all_addresses", "can_swap", "max_slippage_bps"}},
      {"slk_usage",
       {"id", "slk_id", "timestamp", "operation", "wallet_id", "network", "amount", "recipient", "tx_id", "success",
        "error", "outcome", "request_id", "claim", "claim_sol", "claim_mint", "claim_token"}},
      {"device_info", {"id", "device_seed", "device_id"}},
      {"app_config", {"id", "settings_json", "keybindings_json", "wallet_config_json"}},
      {"transaction_history",
       {"signature", "wallet_address", "slot", "timestamp", "success", "direction", "amount", "counterparty",
        "token_mint", "token_symbol", "memo", "fetched_at", "input_mint", "output_mint", "input_amount",
        "output_amount", "swap_platform", "price_impact"}},
      {"address_book", {"id", "name", "address", "network", "memo", "created_at"}},
      {"wc_sessions",
       {"topic", "pairing_topic", "sym_key", "peer_name", "peer_url", "peer_description", "peer_icons", "namespaces",
        "self_public_key", "peer_public_key", "wallet_id", "wallet_address", "expiry", "created_at", "handled_ids"}},
      {"sends",
       {"signature", "wallet_id", "request_id", "kind", "recipient", "mint", "amount", "last_valid_block_height",
        "sent_at", "state", "error", "settled_at", "answered_unsure", "rpc_url", "read_at_slot", "priority_fee",
        "command_id", "payer", "sender_waits"}},
  };
  // The trailing << table names the table whose list differed.
  for (const auto& [table, cols] : expected) EXPECT_EQ(names_of(c, table), cols) << table;

  // The NOT LIKE filter leaves out SQLite's own sqlite_ tables, which are not part of this schema.
  auto tables = query_all(c, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name",
                          [](Statement&) {}, [](const Statement& s) { return s.text_at(0); });
  // Comparing the count catches a table that is missing from the map. The map has 13 entries.
  EXPECT_EQ(tables->size(), expected.size());
  // sql IS NOT NULL keeps only the indexes made by CREATE INDEX and drops the automatic ones.
  auto indexes = query_all(c, "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name",
                           [](Statement&) {}, [](const Statement& s) { return s.text_at(0); });
  // The expected names are listed in the ORDER BY name order that the query returns.
  EXPECT_EQ(*indexes, (std::vector<std::string>{"idx_ab_address_network", "idx_requests_received_at",
                                                 "idx_requests_status", "idx_sends_request",
                                                 "idx_sends_wallet_state", "idx_slk_usage_open_claim",
                                                 "idx_slk_usage_slk_id",
                                                 "idx_slk_usage_timestamp", "idx_slks_token", "idx_txh_address",
                                                 "idx_txh_history", "idx_wallets_address", "idx_wallets_network"}));
}

TEST_F(DbFixture, SecondRunLeavesTheCatalogueByteIdentical) {
  auto c = side();
  auto before = catalogue(c);
  // The catalogue text and the counter are both taken on the first connection before any further
  // migration run.
  auto version = schema_version(c);
  // The full migration runs twice more, plus once through db->migrate(), so repeated runs through
  // both entry points are covered.
  ASSERT_TRUE(block_on(run_all_migrations(pool())));
  ASSERT_TRUE(block_on(db->migrate()));
  ASSERT_TRUE(block_on(run_all_migrations(pool())));
  // A new connection reads the catalogue after the runs for comparison with the first snapshot.
  auto c2 = side();
  EXPECT_EQ(catalogue(c2), before);
  EXPECT_EQ(schema_version(c2), version);  // no ALTER, no CREATE ran
}

// Builds older, shorter versions of four tables by hand, each holding one row, then migrates them
// and checks that the added columns sit at the end with their defaults and that the old values
// survive.
TEST(Migration, OldSchemaGainsItsColumnsWithDefaultsAndKeepsItsRows) {
  TempDir dir;
  auto file = dir.path() / "vorn.db";
  {
    auto c = Connection::open(file);
    ASSERT_TRUE(c);
    // The connection opened in this block is closed at the brace below, before RequestDb opens the
    // same file.
    ASSERT_TRUE(c->exec(R"(
      CREATE TABLE wallets (id TEXT PRIMARY KEY, name TEXT NOT NULL, network TEXT NOT NULL,
        public_address TEXT NOT NULL UNIQUE, private_key_hash TEXT NOT NULL, created_at TEXT NOT NULL,
        balance INTEGER DEFAULT 0);
      INSERT INTO wallets VALUES ('w1', 'main', 'solana', 'addr1', 'h', '2024-01-01T00:00:00+00:00', 5);
      CREATE TABLE slks (id TEXT PRIMARY KEY, token TEXT NOT NULL UNIQUE, name TEXT NOT NULL, wallet_ids TEXT NOT NULL,
        can_balance INTEGER NOT NULL DEFAULT 0, can_receive INTEGER NOT NULL DEFAULT 0,
        can_send INTEGER NOT NULL DEFAULT 0, can_sign INTEGER NOT NULL DEFAULT 0,
        max_amount_per_tx TEXT, total_amount TEXT, amount_used TEXT NOT NULL DEFAULT '0',
        whitelist TEXT NOT NULL DEFAULT '[]', valid_from TEXT NOT NULL, valid_until TEXT NOT NULL,
        fallback_to_approval INTEGER NOT NULL DEFAULT 0, revoked INTEGER NOT NULL DEFAULT 0, revoked_at TEXT,
        created_at TEXT NOT NULL);
      INSERT INTO slks (id, token, name, wallet_ids, valid_from, valid_until, created_at)
        VALUES ('k1', 't1', 'key', '[]', 'a', 'b', 'c');
      CREATE TABLE transaction_history (signature TEXT PRIMARY KEY, wallet_address TEXT NOT NULL, slot INTEGER NOT NULL,
        timestamp INTEGER, success INTEGER NOT NULL DEFAULT 1, direction TEXT NOT NULL, amount INTEGER,
        counterparty TEXT, token_mint TEXT, token_symbol TEXT, memo TEXT, fetched_at INTEGER NOT NULL);
      INSERT INTO transaction_history (signature, wallet_address, slot, direction, fetched_at) VALUES ('s', 'a', 1, 'Sent', 2);
      CREATE TABLE requests (id TEXT PRIMARY KEY, action TEXT NOT NULL, description TEXT NOT NULL,
        status TEXT NOT NULL CHECK (status IN ('pending', 'approved', 'denied')), received_at TEXT NOT NULL, decided_at TEXT);
      INSERT INTO requests VALUES ('r', 'a', 'd', 'pending', 't', NULL);
    )"));
  }
  auto db = block_on(RequestDb::open(file));
  ASSERT_TRUE(db) << db.error().to_string();
  // Migration runs explicitly on the opened database's pool.
  auto migrated = block_on(run_all_migrations(db->pool()));
  ASSERT_TRUE(migrated) << migrated.error().to_string();

  auto c = Connection::open(file);
  auto slk_names = names_of(*c, "slks");
  // The old slks table has 18 columns and the fresh one has 27, so the last 27 − 18 = 9 names must
  // be the added ones in this order. transaction_history (12 to 18) and requests (6 to 12) work
  // the same way.
  EXPECT_EQ(std::vector<std::string>(slk_names.end() - 9, slk_names.end()),
            (std::vector<std::string>{"can_send_tokens", "allowed_tokens", "denied_tokens", "token_constraints",
                                      "all_wallets", "visible_address_ids", "all_addresses", "can_swap",
                                      "max_slippage_bps"}));
  auto tx_names = names_of(*c, "transaction_history");
  EXPECT_EQ(std::vector<std::string>(tx_names.end() - 6, tx_names.end()),
            (std::vector<std::string>{"input_mint", "output_mint", "input_amount", "output_amount", "swap_platform",
                                      "price_impact"}));
  auto request_names = names_of(*c, "requests");
  EXPECT_EQ(std::vector<std::string>(request_names.end() - 6, request_names.end()),
            (std::vector<std::string>{"tx_signature", "outcome_success", "outcome_error", "details", "closed_reason",
                                      "began_at"}));

  // Runs a query returning one text value and compares it. A fatal ASSERT inside the lambda leaves
  // only the lambda, so the remaining checks still run.
  auto check = [&](const std::string& q, const std::string& expected) {
    auto v = query_optional(*c, q, [](Statement&) {}, [](const Statement& s) { return s.text_at(0); });
    ASSERT_TRUE(v && *v) << q;
    EXPECT_EQ(**v, expected) << q;
  };
  // The values are joined with '/' so that one query checks all four new wallet defaults plus the
  // balance of 5 already stored in the old row.
  check("SELECT protection_level || '/' || unlock_timeout_secs || '/' || auto_refresh_secs || '/' || pinned || '/' || "
        "balance FROM wallets WHERE id = 'w1'",
        "password/300/0/0/5");
  // "[][]{}[]0000null" reads as allowed_tokens, denied_tokens, token_constraints and
  // visible_address_ids, then the four flags at 0, then max_slippage_bps as NULL. In SQLite, ||
  // with a NULL gives NULL, hence the COALESCE.
  check("SELECT allowed_tokens || denied_tokens || token_constraints || visible_address_ids || all_wallets || "
        "all_addresses || can_swap || can_send_tokens || COALESCE(max_slippage_bps, 'null') FROM slks",
        "[][]{}[]0000null");
  // These added columns have no default, so the old row holds NULL in them.
  check("SELECT COALESCE(input_mint, 'null') || COALESCE(price_impact, 'null') FROM transaction_history", "nullnull");
  check("SELECT COALESCE(tx_signature, 'null') FROM requests", "null");
}

TEST(Migration, IdentifierCheck) {
  // Accepted names include ones that start with a digit and a lone underscore.
  for (const char* ok : {"a", "slks", "Table_1", "1abc", "_"}) EXPECT_TRUE(is_safe_identifier(ok)) << ok;
  // Rejected names include the empty string, spaces, hyphens, both quote marks, a non-ASCII byte
  // sequence, a semicolon and parentheses.
  for (const char* bad : {"", "a b", "a-b", "a'b", "a\"b", "caf\xc3\xa9", "x;DROP", "t(x)"})
    EXPECT_FALSE(is_safe_identifier(bad)) << bad;
}

// A bad table or column name is refused with a parse error that names both. The unchanged
// schema_version shows that no statement reached the database.
TEST_F(DbFixture, UnsafeIdentifierFailsWithoutTouchingTheDatabase) {
  auto c = side();
  auto before = schema_version(c);
  // The column text here holds a second statement, which must be refused before any ALTER is built
  // from it.
  auto r = block_on(add_column_if_not_exists(pool(), "wallets", "x; DROP TABLE wallets", "TEXT"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(),
            "parse error: invalid identifier in migration: table=wallets, column=x; DROP TABLE wallets");
  // The table name is checked as well: a space in it alone causes the refusal.
  r = block_on(add_column_if_not_exists(pool(), "wal lets", "ok", "TEXT"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "parse error: invalid identifier in migration: table=wal lets, column=ok");
  EXPECT_EQ(schema_version(c), before);
}

TEST_F(DbFixture, ColumnAddedBehindTheProbeCountsAsSuccess) {
  auto c = side();
  // Another process added the column after our probe: the ALTER meets it.
  auto r = c.exec("ALTER TABLE wallets ADD COLUMN pinned INTEGER");
  // The fresh schema already has pinned, so this raw ALTER fails, and its error text starting with
  // "duplicate column name" is checked.
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().detail.starts_with("duplicate column name")) << r.error().detail;
  // On that same existing column, add_column_if_not_exists reports success instead of passing the
  // duplicate error on.
  EXPECT_TRUE(add_column_if_not_exists(c, "wallets", "pinned", "INTEGER NOT NULL DEFAULT 0"));
}

TEST_F(DbFixture, ColumnOfAnotherLetterCaseStopsTheMigration) {
  // SQLite compares column names without regard to letter case, so the renamed PRICE_IMPACT still
  // clashes with the price_impact the migration tries to add.
  sql("ALTER TABLE transaction_history RENAME COLUMN price_impact TO PRICE_IMPACT");
  auto r = block_on(run_all_migrations(pool()));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, DbErrorKind::Database);
  // Here the duplicate-column error is returned as a Database error and the migration fails,
  // unlike the case above where the column's name matches exactly.
  EXPECT_EQ(r.error().to_string(), "database error: duplicate column name: price_impact");
}

TEST_F(DbFixture, ConstraintsAndCascades) {
  auto c = side();
  // A device_info row with id 2 is rejected.
  EXPECT_FALSE(c.exec("INSERT INTO device_info (id, device_seed, device_id) VALUES (2, 1, 'x')"));
  // An app_config row with id 2 is rejected.
  EXPECT_FALSE(c.exec("INSERT INTO app_config (id) VALUES (2)"));
  // The status CHECK compares case-sensitively, so 'Pending' is refused where 'pending' is
  // accepted.
  EXPECT_FALSE(c.exec("INSERT INTO requests (id, action, description, status, received_at) VALUES ('r','a','d','Pending','t')"));
  ASSERT_TRUE(c.exec("INSERT INTO address_book (name, address, network, created_at) VALUES ('a', 'x', 'solana', 1)"));
  // Same address on the same network as the first row: the (address, network) pair must be unique,
  // and the error detail names both columns.
  auto dup = c.exec("INSERT INTO address_book (name, address, network, created_at) VALUES ('b', 'x', 'solana', 1)");
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().detail, "UNIQUE constraint failed: address_book.address, address_book.network");
}

}  // namespace
