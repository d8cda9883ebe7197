// The wallet store with its conversions to and from the engine's records.
#include <limits>

#include "db/wallet_convert.hpp"
#include "db/wallet_db.hpp"
#include "db_test_support.hpp"

namespace {

using namespace vorn_db;
using vorn_db_test::block_on;
using vorn_db_test::DbFixture;
using vorn_db_test::sample_time;

// Each id built here differs from the others only in its last byte, so n must stay within 0 to 255
// for ids to stay distinct; bytes 6 and 8 hold the same fixed values in every id.
vorn_codec::Uuid wallet_id(int n) {
  vorn_codec::Uuid u;
  u.bytes[15] = static_cast<std::uint8_t>(n);
  u.bytes[6] = 0x40;
  u.bytes[8] = 0x80;
  return u;
}

// Every field gets a non-default value, so a round trip that dropped or truncated a column would
// show up as an inequality. created_at grows with n, which is what NewestFirst relies on to expect
// the order 3, 2, 1 after inserting 1, 3, 2.
vorn_wallet::Wallet wallet(int n, std::string address) {
  vorn_wallet::Wallet w;
  w.id = wallet_id(n);
  w.name = "Wallet " + std::to_string(n);
  w.network = vorn_wallet::Network::Solana;
  w.public_address = std::move(address);
  w.private_key_hash = std::string(64, 'a');
  w.created_at = sample_time(123'456'789 + static_cast<std::int64_t>(n) * 1'000'000'000);
  // A balance at the unsigned 64-bit maximum and an unlock timeout above 2^63 check that values
  // past the signed 64-bit range survive being stored and read back.
  w.balance = std::numeric_limits<std::uint64_t>::max();
  w.protection_level = vorn_wallet::ProtectionLevel::KeyFile;
  w.unlock_timeout_secs = (1ull << 63) + 5;
  w.custom_cluster = "devnet";
  w.auto_refresh_secs = 30;
  w.key_file_path = "/keys/k.json";
  w.pinned = true;
  return w;
}

// Apart from the id, only the fill byte of the 48-byte blob varies, which lets a test tell a
// replaced blob (fill 9 or 7) from the first one (fill 1).
vorn_wallet::EncryptedWallet sealed(int n, std::uint8_t fill = 1) {
  return vorn_wallet::EncryptedWallet{wallet_id(n), std::vector<std::uint8_t>(48, fill), std::vector<std::uint8_t>(16, 2),
                                      std::vector<std::uint8_t>(12, 3)};
}

class WalletStore : public DbFixture {
 protected:
  void SetUp() override {
    DbFixture::SetUp();
    store.emplace(pool());
  }
  // Both engine records are converted to rows and the store's call is waited on, so each test step
  // finishes before the next starts.
  std::expected<void, DbError> insert(const vorn_wallet::Wallet& w, const vorn_wallet::EncryptedWallet& e) {
    return block_on(store->insert_wallet(to_wallet_row(w), to_encrypted_row(e)));
  }
  // A store error is passed through unchanged; otherwise to_wallets converts the rows, and a row
  // it cannot convert is left out rather than failing the whole list.
  std::expected<std::vector<vorn_wallet::Wallet>, DbError> wallets() {
    auto rows = block_on(store->list_wallets());
    if (!rows) return std::unexpected(rows.error());
    return to_wallets(*rows);
  }
  // The table name is pasted into the SQL text, so only fixed test table names go here. COUNT(*)
  // always yields one row, which is why the expected and the optional are both dereferenced
  // without checks.
  std::int64_t count(const std::string& table) {
    auto c = side();
    auto v = query_optional(c, "SELECT COUNT(*) FROM " + table, [](Statement&) {},
                            [](const Statement& s) { return s.integer_at(0); });
    return **v;
  }
  // Held in an optional so it can be built in SetUp, once the fixture's pool exists.
  std::optional<WalletDb> store;
};

TEST_F(WalletStore, InsertedWalletReadsBackExactly) {
  auto w = wallet(1, "Addr1");
  ASSERT_TRUE(insert(w, sealed(1)));
  auto list = wallets();
  ASSERT_TRUE(list) << list.error().to_string();
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ(list->front(), w);
  auto secrets = block_on(store->get_encrypted_secrets(w.id));
  ASSERT_TRUE(secrets && *secrets);
  EXPECT_EQ(*to_encrypted_wallet(**secrets), sealed(1));
  // An unknown id is a success carrying an empty optional, not an error.
  EXPECT_FALSE(*block_on(store->get_encrypted_secrets(wallet_id(99))));
}

TEST_F(WalletStore, NewestFirst) {
  ASSERT_TRUE(insert(wallet(1, "A"), sealed(1)));
  ASSERT_TRUE(insert(wallet(3, "C"), sealed(3)));
  ASSERT_TRUE(insert(wallet(2, "B"), sealed(2)));
  auto list = wallets();
  ASSERT_TRUE(list);
  EXPECT_EQ((*list)[0].public_address, "C");
  EXPECT_EQ((*list)[2].public_address, "A");
}

TEST_F(WalletStore, FailedInsertLeavesNeitherRow) {
  ASSERT_TRUE(insert(wallet(1, "Same"), sealed(1)));
  auto dup = insert(wallet(2, "Same"), sealed(2));
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().to_string(), "database error: UNIQUE constraint failed: wallets.public_address");
  auto orphan = insert(wallet(3, "Other"), sealed(42));  // secrets name a wallet that does not exist
  ASSERT_FALSE(orphan);
  EXPECT_EQ(orphan.error().to_string(), "database error: FOREIGN KEY constraint failed");
  // The duplicate fails on the wallets row, and the orphan fails on the secrets row because
  // sealed(42) names an id no wallet has; one row in each table shows that neither failed insert
  // left its wallet row behind.
  EXPECT_EQ(count("wallets"), 1);
  EXPECT_EQ(count("wallet_secrets"), 1);
}

TEST_F(WalletStore, StoredTextsReadThroughTheEngineParsers) {
  sql("INSERT INTO wallets (id, name, network, public_address, private_key_hash, created_at, balance, protection_level, pinned) VALUES "
      "('67e55044-10b1-426f-9247-bb680e5fe0c8', 'a', 'SOL', 'A', '', '2024-05-01T10:00:00+02:00', NULL, 'Pass', 2),"
      "('67e55044-10b1-426f-9247-bb680e5fe0c9', 'b', 'Solana', 'B', '', '2024-05-01T07:00:00+00:00', 3, 'none', 0)");
  auto list = wallets();
  ASSERT_TRUE(list) << list.error().to_string();
  EXPECT_EQ((*list)[0].network, vorn_wallet::Network::Solana);
  // Row a's 10:00+02:00 is 08:00 UTC, an hour after row b's 07:00 UTC, so a is listed first, and
  // its parsed instant equals sample_time().
  EXPECT_EQ((*list)[0].created_at, sample_time());
  // A NULL balance reads as 0, and a stored pinned value of 2 reads as true.
  EXPECT_EQ((*list)[0].balance, 0u);
  EXPECT_TRUE((*list)[0].pinned);
  EXPECT_EQ((*list)[0].protection_level, vorn_wallet::ProtectionLevel::Password);
  EXPECT_EQ((*list)[0].unlock_timeout_secs, 300u);  // column default
  EXPECT_EQ((*list)[1].protection_level, vorn_wallet::ProtectionLevel::Cleartext);

  // A stored text the engine does not know leaves that wallet out; the rest is listed.
  sql("UPDATE wallets SET network = 'tron' WHERE name = 'b'");
  auto rest = wallets();
  ASSERT_TRUE(rest) << rest.error().to_string();
  ASSERT_EQ(rest->size(), 1u);
  EXPECT_EQ((*rest)[0].name, "a");
  // The raw row list still holds b at index 1; converting that row alone shows the error that made
  // wallets() drop it.
  EXPECT_EQ(to_wallet((*block_on(store->list_wallets()))[1]).error().to_string(),
            "database error: error occurred while decoding: invalid network: unknown network: tron");
}

TEST_F(WalletStore, SingleColumnUpdates) {
  auto w = wallet(1, "A");
  ASSERT_TRUE(insert(w, sealed(1)));
  ASSERT_TRUE(block_on(store->update_balance(w.id, 42)));
  ASSERT_TRUE(block_on(store->update_wallet_pinned(w.id, false)));
  ASSERT_TRUE(block_on(store->rename_wallet(w.id, "Renamed")));
  // Passing std::nullopt for the first two settings clears custom_cluster and custom_rpc_url, as
  // the checks below show.
  ASSERT_TRUE(block_on(store->update_wallet_settings(w.id, std::nullopt, std::nullopt, 0)));
  ASSERT_TRUE(block_on(store->update_balance(wallet_id(77), 1)));  // no such wallet: fine
  auto got = wallets()->front();
  EXPECT_EQ(got.balance, 42u);
  EXPECT_FALSE(got.pinned);
  EXPECT_EQ(got.name, "Renamed");
  EXPECT_FALSE(got.custom_cluster);
  EXPECT_FALSE(got.custom_rpc_url);
  ASSERT_TRUE(block_on(store->update_wallet_pinned(w.id, true)));
  auto c = side();
  // Read straight from the column to check that true is stored as 1.
  auto pinned = query_optional(c, "SELECT pinned FROM wallets", [](Statement&) {}, [](const Statement& s) { return s.integer_at(0); });
  EXPECT_EQ(**pinned, 1);
}

TEST_F(WalletStore, ProtectionChangesBothTablesOrNeither) {
  auto w = wallet(1, "A");
  ASSERT_TRUE(insert(w, sealed(1)));
  ASSERT_TRUE(block_on(store->update_wallet_protection(w.id, "password", std::nullopt, to_encrypted_row(sealed(1, 9)))));
  auto got = wallets()->front();
  EXPECT_EQ(got.protection_level, vorn_wallet::ProtectionLevel::Password);
  EXPECT_FALSE(got.key_file_path);
  EXPECT_EQ((*block_on(store->get_encrypted_secrets(w.id)))->encrypted_blob, std::vector<std::uint8_t>(48, 9));

  sql("CREATE TRIGGER refuse_secrets BEFORE UPDATE ON wallet_secrets BEGIN SELECT RAISE(ABORT, 'refused'); END");
  // The trigger makes the secrets update abort; because the wallets row still shows Password and
  // no key file afterwards, the two tables are changed in one step that is undone as a whole.
  auto r = block_on(store->update_wallet_protection(w.id, "keyfile", "/k", to_encrypted_row(sealed(1, 7))));
  ASSERT_FALSE(r);
  got = wallets()->front();
  EXPECT_EQ(got.protection_level, vorn_wallet::ProtectionLevel::Password);
  EXPECT_FALSE(got.key_file_path);
}

TEST_F(WalletStore, DeleteTakesTheSecretsAlong) {
  auto w = wallet(1, "A");
  ASSERT_TRUE(insert(w, sealed(1)));
  ASSERT_TRUE(block_on(store->delete_wallet(w.id)));
  // A second delete of the same id still reports success.
  ASSERT_TRUE(block_on(store->delete_wallet(w.id)));
  EXPECT_FALSE(*block_on(store->get_encrypted_secrets(w.id)));
  EXPECT_EQ(count("wallet_secrets"), 0);
}

}  // namespace
