// Every list of the stores leaves out a row it cannot read, with a warning that
// names the row, and lists the rest; a failure of the file itself names the file.
#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "db/address_book_db.hpp"
#include "db/slk_db.hpp"
#include "db/storage_notice.hpp"
#include "db/transaction_db.hpp"
#include "db/wallet_convert.hpp"
#include "db/wallet_db.hpp"
#include "db/wc_session_db.hpp"
#include "db_test_support.hpp"

namespace unreadable_rows_test {

using namespace vorn_db;
using vorn_db_test::block_on;
using vorn_db_test::DbFixture;

using Ids = std::vector<std::string>;

template <class T, class IdOf>
std::expected<Ids, DbError> ids_of(std::expected<std::vector<T>, DbError> rows, IdOf id_of) {
  if (!rows) return std::unexpected(rows.error());
  Ids ids;
  for (const auto& row : *rows) ids.push_back(id_of(row));
  return ids;
}

constexpr const char* kKeyId = "67e55044-10b1-426f-9247-bb680e5fe0c8";
constexpr const char* kBadKeyId = "67e55044-10b1-426f-9247-bb680e5fe0c9";

struct Case {
  const char* store;
  // Rows the stores would write, and one they never would (planted past them).
  std::string rows;
  std::function<std::expected<Ids, DbError>(const DbPool&)> list;
  Ids listed;
  const char* warning_target;
  std::string warning_field;  // "<field>":"<id of the unreadable row>"
};

std::vector<Case> cases() {
  const std::string key_row =
      "INSERT INTO slks (id, token, name, wallet_ids, valid_from, valid_until, created_at) VALUES ";
  return {
      {"requests",
       "PRAGMA ignore_check_constraints = ON;"
       "INSERT INTO requests (id, action, description, status, received_at) VALUES "
       "('r1', 'a', 'd', 'pending', '2024-05-01T08:00:00+00:00'), ('r2', 'a', 'd', 'maybe', '2024-05-01T09:00:00+00:00'),"
       "('r3', 'a', 'd', 'denied', '2024-05-01T07:00:00+00:00');"
       "PRAGMA ignore_check_constraints = OFF",
       [](const DbPool& pool) {
         return ids_of(block_on(RequestDb(pool).list_requests()), [](const StoredRequest& r) { return r.id; });
       },
       {"r1", "r3"}, "vorn_db::requests", R"("request_id":"r2")"},
      {"request outcomes",
       "INSERT INTO requests (id, action, description, status, received_at, outcome_success, outcome_error) VALUES "
       "('r1', 'a', 'd', 'approved', '2024-05-01T08:00:00+00:00', 1, NULL),"
       "('r2', 'a', 'd', 'approved', '2024-05-01T09:00:00+00:00', 'maybe', NULL),"
       "('r3', 'a', 'd', 'approved', '2024-05-01T07:00:00+00:00', 0, 'failed')",
       [](const DbPool& pool) -> std::expected<Ids, DbError> {
         auto outcomes = block_on(RequestDb(pool).list_outcomes());
         if (!outcomes) return std::unexpected(outcomes.error());
         Ids ids;
         for (const auto& [id, outcome] : *outcomes) ids.push_back(id);
         return ids;
       },
       {"r1", "r3"}, "vorn_db::requests", R"("request_id":"r2")"},
      {"request details",
       "INSERT INTO requests (id, action, description, status, received_at, details, closed_reason) VALUES "
       "('r1', 'a', 'd', 'pending', '2024-05-01T08:00:00+00:00', '{}', NULL),"
       "('r2', 'a', 'd', 'pending', '2024-05-01T09:00:00+00:00', x'7b7d', NULL),"
       "('r3', 'a', 'd', 'denied', '2024-05-01T07:00:00+00:00', NULL, 'gone')",
       [](const DbPool& pool) -> std::expected<Ids, DbError> {
         auto shown = block_on(RequestDb(pool).list_shown());
         if (!shown) return std::unexpected(shown.error());
         Ids ids;
         for (const auto& [id, details] : *shown) ids.push_back(id);
         return ids;
       },
       {"r1", "r3"}, "vorn_db::requests", R"("request_id":"r2")"},
      {"wallets (a column of another kind)",
       "INSERT INTO wallets (id, name, network, public_address, private_key_hash, created_at, unlock_timeout_secs) "
       "VALUES ('67e55044-10b1-426f-9247-bb680e5fe0c1', 'a', 'solana', 'A', '', '2024-05-01T08:00:00+00:00', 300),"
       "('67e55044-10b1-426f-9247-bb680e5fe0c2', 'b', 'solana', 'B', '', '2024-05-01T07:00:00+00:00', 'soon')",
       [](const DbPool& pool) {
         return ids_of(block_on(WalletDb(pool).list_wallets()), [](const WalletRow& w) { return w.name; });
       },
       {"a"}, "vorn_db::wallets", R"("wallet_id":"67e55044-10b1-426f-9247-bb680e5fe0c2")"},
      {"wallets (a value the wallet does not know)",
       "INSERT INTO wallets (id, name, network, public_address, private_key_hash, created_at) VALUES "
       "('67e55044-10b1-426f-9247-bb680e5fe0c1', 'a', 'tron', 'A', '', '2024-05-01T08:00:00+00:00'),"
       "('67e55044-10b1-426f-9247-bb680e5fe0c2', 'b', 'solana', 'B', '', '2024-05-01T07:00:00+00:00')",
       [](const DbPool& pool) -> std::expected<Ids, DbError> {
         auto rows = block_on(WalletDb(pool).list_wallets());
         if (!rows) return std::unexpected(rows.error());
         Ids ids;
         for (const auto& w : to_wallets(*rows)) ids.push_back(w.name);
         return ids;
       },
       {"b"}, "vorn_db::wallets", R"("wallet_id":"67e55044-10b1-426f-9247-bb680e5fe0c1")"},
      {"keys",
       key_row + "('" + kKeyId + "', 't1', 'good', '[]', '2025-01-01T00:00:00Z', '2026-01-01T00:00:00Z', " +
           "'2025-01-01T00:00:00Z'), ('" + kBadKeyId + "', 't2', 'bad', '[]', '2025-01-01T00:00:00Z', 'soon', " +
           "'2025-01-02T00:00:00Z')",
       [](const DbPool& pool) {
         return ids_of(block_on(SlkDb(pool).list_slks()), [](const vorn_core::Slk& k) { return k.name; });
       },
       {"good"}, "vorn_db::slks", std::string(R"("slk_id":")") + kBadKeyId + "\""},
      {"key uses",
       key_row + "('" + kKeyId + "', 't1', 'k', '[]', '2025-01-01T00:00:00Z', '2026-01-01T00:00:00Z', " +
           "'2025-01-01T00:00:00Z');"
           "INSERT INTO slk_usage (id, slk_id, timestamp, operation, wallet_id, network, success) VALUES "
           "('67e55044-10b1-426f-9247-bb680e5fe0d1', '" + kKeyId + "', '2025-01-03T00:00:00+00:00', 'send', "
           "'67e55044-10b1-426f-9247-bb680e5fe0c1', 'solana', 1),"
           "('67e55044-10b1-426f-9247-bb680e5fe0d2', '" + kKeyId + "', '2025-01-02T00:00:00+00:00', 'send', "
           "'67e55044-10b1-426f-9247-bb680e5fe0c1', 'solana', 'yes')",
       [](const DbPool& pool) {
         return ids_of(block_on(SlkDb(pool).get_usage_history(*vorn_codec::parse_uuid(kKeyId))),
                       [](const vorn_core::SlkUsage& u) { return vorn_codec::to_string(u.id); });
       },
       {"67e55044-10b1-426f-9247-bb680e5fe0d1"}, "vorn_db::slk_usage",
       R"("usage_id":"67e55044-10b1-426f-9247-bb680e5fe0d2")"},
      {"contacts",
       "INSERT INTO address_book (id, name, address, network, created_at) VALUES "
       "(7, 'a', 'A', 'solana', 1), (8, 'b', 'B', 'solana', 'yesterday'), (9, 'c', 'C', 'solana', 3)",
       [](const DbPool& pool) {
         return ids_of(block_on(AddressBookDb(pool).list_all()), [](const AddressBookRow& c) { return c.name; });
       },
       {"a", "c"}, "vorn_db::address_book", R"("contact_id":"8")"},
      {"WalletConnect sessions",
       "INSERT INTO wc_sessions (topic, pairing_topic, sym_key, peer_name, self_public_key, peer_public_key, "
       "wallet_id, wallet_address, expiry, created_at) VALUES "
       "('t1', 'p', x'00', 'n', 's', 'p', 'w', 'a', 9999999999, 2), "
       "('t2', 'p', 'text-not-blob', 'n', 's', 'p', 'w', 'a', 9999999999, 1)",
       [](const DbPool& pool) {
         return ids_of(block_on(WcSessionDb(pool).list_active()), [](const WcSessionRow& s) { return s.topic; });
       },
       {"t1"}, "vorn_db::wc_sessions", R"("topic":"t2")"},
      {"history by address",
       "INSERT INTO transaction_history (signature, wallet_address, slot, direction, fetched_at) VALUES "
       "('s1', 'A', 3, 'in', 1), ('s2', 'A', 2, 'in', 'later'), ('s3', 'A', 1, 'out', 1)",
       [](const DbPool& pool) {
         return ids_of(block_on(TransactionDb(pool).get_by_address("A", 10, 0)),
                       [](const TransactionRow& t) { return t.signature; });
       },
       {"s1", "s3"}, "vorn_db::transaction_history", R"("signature":"s2")"},
      {"history pages",
       "INSERT INTO transaction_history (signature, wallet_address, slot, direction, fetched_at) VALUES "
       "('s1', 'A', 3, 'in', 1), ('s2', 'A', 2, 'in', 'later'), ('s3', 'A', 1, 'out', 1)",
       [](const DbPool& pool) -> std::expected<Ids, DbError> {
         auto page = block_on(TransactionDb(pool).get_filtered("A", HistoryFilter{}));
         if (!page) return std::unexpected(page.error());
         Ids ids;
         for (const auto& t : page->rows) ids.push_back(t.signature);
         return ids;
       },
       {"s1", "s3"}, "vorn_db::transaction_history", R"("signature":"s2")"},
  };
}

using UnreadableRows = DbFixture;

TEST_F(UnreadableRows, EachListLeavesOutTheRowItCannotReadNamingItAndListsTheRest) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.store);
    sql("DELETE FROM requests; DELETE FROM slk_usage; DELETE FROM slks; DELETE FROM wallets; "
        "DELETE FROM address_book; DELETE FROM wc_sessions; DELETE FROM transaction_history");
    sql(c.rows);
    vorn_db_test::LogLines log;
    auto listed = c.list(pool());
    ASSERT_TRUE(listed) << listed.error().to_string();
    EXPECT_EQ(*listed, c.listed);
    const auto lines = log.taken();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("\"level\":\"WARN\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(std::string("\"target\":\"") + c.warning_target + "\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(c.warning_field), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("that cannot be read: "), std::string::npos) << lines[0];
  }
}

TEST_F(UnreadableRows, AKeyThatCannotBeReadIsNoKeyToItsTokenAndIsCountedForTheHuman) {
  // An id no other test here plants: the count is the process's own.
  const std::string hidden_id = "67e55044-10b1-426f-9247-bb680e5fe0ca";
  sql("INSERT INTO slks (id, token, name, wallet_ids, valid_from, valid_until, created_at) VALUES ('" +
      hidden_id + "', 'vorn_slk_hidden', 'bad', '[]', '2025-01-01T00:00:00Z', 'soon', " +
      "'2025-01-02T00:00:00Z')");
  const std::size_t seen_before = unreadable_rows_seen();
  vorn_db_test::LogLines log;
  SlkDb keys(pool());
  // However it is looked up, the token finds no key (the agent hears "SLK not
  // found or invalid"), not a database error.
  auto plain = block_on(keys.get_slk_by_token("vorn_slk_hidden"));
  ASSERT_TRUE(plain) << plain.error().to_string();
  EXPECT_FALSE(*plain);
  auto scoped = block_on(keys.get_slk_with_scope_by_token("vorn_slk_hidden"));
  ASSERT_TRUE(scoped) << scoped.error().to_string();
  EXPECT_FALSE(*scoped);
  auto keyed = block_on(keys.lookup_keyed_request("vorn_slk_hidden", WalletRows::Read));
  ASSERT_TRUE(keyed) << keyed.error().to_string();
  EXPECT_FALSE(keyed->key);
  // The log names the row by its id, never by its token.
  const auto lines = log.taken();
  ASSERT_FALSE(lines.empty());
  for (const auto& line : lines) {
    EXPECT_NE(line.find(R"("slk_id":")" + hidden_id + "\""), std::string::npos) << line;
    EXPECT_EQ(line.find("vorn_slk_hidden"), std::string::npos) << line;
  }
  // Counted once for the human's interfaces, however often it was met.
  EXPECT_EQ(unreadable_rows_seen(), seen_before + 1);
  auto notice = storage_notice();
  ASSERT_TRUE(notice);
  EXPECT_NE(notice->find(" could not be read; the daemon's log names each one"), std::string::npos) << *notice;
}

// The tests run as root, whom file modes do not stop: a connection that may
// only read stands in for a read-only file or directory.
TEST_F(UnreadableRows, AWriteIntoAReadOnlyDatabaseNamesTheFile) {
  ASSERT_TRUE(block_on(pool().run([](Connection& c) { return c.exec("PRAGMA query_only = ON"); })));
  const std::string file = pool().path().string();
  auto inserted = block_on(db->insert_request("r", "a", "d"));
  ASSERT_FALSE(inserted);
  EXPECT_EQ(inserted.error().to_string(), "database error: attempt to write a readonly database (" + file + ")");
  // Through a shared commit too.
  auto deleted = block_on(db->delete_request("r"));
  ASSERT_FALSE(deleted);
  EXPECT_EQ(deleted.error().to_string(), "database error: attempt to write a readonly database (" + file + ")");
  // A statement's own fault names no file: it is not one of the file.
  ASSERT_TRUE(block_on(pool().run([](Connection& c) { return c.exec("PRAGMA query_only = OFF"); })));
  ASSERT_TRUE(block_on(AddressBookDb(pool()).insert("n", "A", "solana", std::nullopt)));
  auto twice = block_on(AddressBookDb(pool()).insert("n", "A", "solana", std::nullopt));
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().to_string(),
            "database error: UNIQUE constraint failed: address_book.address, address_book.network");
}

}  // namespace unreadable_rows_test

namespace unreadable_rows_test {

std::uint32_t big_endian_at(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = at; i < at + 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[i]);
  return v;
}

// One damaged page of the contacts' table (its last leaf, zeroed while no
// connection is open): the contacts on the other pages are listed, in their
// order, and each one left out is counted for the human.
TEST(UnreadableContactPage, TheReadableContactsAreListedAndTheRestCounted) {
  vorn_db_test::TempDir dir;
  const auto file = dir.path() / "vorn.db";
  constexpr int kContacts = 120;
  std::int64_t root = 0;
  {
    auto db = block_on(RequestDb::open(file));
    ASSERT_TRUE(db) << db.error().to_string();
    ASSERT_TRUE(block_on(run_all_migrations(db->pool())));
    AddressBookDb book(db->pool());
    for (int i = 0; i < kContacts; ++i) {
      const std::string n = std::to_string(1000 + i);
      ASSERT_TRUE(block_on(book.insert("contact " + n, "Address" + n, "solana", std::string(400, 'm'))));
    }
    auto found = block_on(db->pool().read([](Connection& conn) {
      return query_optional(conn, "SELECT rootpage FROM sqlite_schema WHERE name = 'address_book'", [](Statement&) {},
                            [](const Statement& s) { return s.integer_at(0); });
    }));
    ASSERT_TRUE(found && *found);
    root = **found;
  }
  std::string bytes;
  {
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::size_t page_size = (static_cast<unsigned char>(bytes[16]) << 8) | static_cast<unsigned char>(bytes[17]);
  const std::size_t root_at = (static_cast<std::size_t>(root) - 1) * page_size;
  ASSERT_EQ(bytes[root_at], 0x05) << "the table's root is no interior page";
  const std::size_t last_leaf = big_endian_at(bytes, root_at + 8);
  {
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>((last_leaf - 1) * page_size));
    const std::string zeros(page_size, '\0');
    out.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
  }
  forget_storage_notices();
  auto db = block_on(RequestDb::open(file));
  ASSERT_TRUE(db) << db.error().to_string();
  vorn_db_test::LogLines log;
  auto listed = block_on(AddressBookDb(db->pool()).list_all());
  ASSERT_TRUE(listed) << listed.error().to_string();
  ASSERT_FALSE(listed->empty());
  const std::size_t left_out = kContacts - listed->size();
  EXPECT_GT(left_out, 0u);
  for (std::size_t i = 0; i < listed->size(); ++i) {
    EXPECT_EQ((*listed)[i].memo, std::string(400, 'm'));
    if (i > 0) {
      EXPECT_LT((*listed)[i - 1].name, (*listed)[i].name);
    }
  }
  EXPECT_EQ((*listed)[0].name, "contact 1000");
  EXPECT_EQ(unreadable_rows_seen(), left_out);
  const auto lines = log.taken();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) {
                            return line.find("Skipping a stored contact that cannot be read") != std::string::npos;
                          }),
            static_cast<std::ptrdiff_t>(left_out));
  auto notice = storage_notice();
  ASSERT_TRUE(notice);
  EXPECT_TRUE(notice->starts_with(std::to_string(left_out) + " records could not be read")) << *notice;
}

}  // namespace unreadable_rows_test
