// The address book, configuration, device and WalletConnect session stores.
#include <limits>

#include "db/address_book_db.hpp"
#include "db/config_db.hpp"
#include "db/time_text.hpp"
#include "db/wc_session_db.hpp"
#include "db_test_support.hpp"

namespace {

using namespace vorn_db;
using vorn_db_test::block_on;
using vorn_db_test::DbFixture;

// ---- Address book ----

using AddressBook = DbFixture;

TEST_F(AddressBook, ListsByNameInByteOrder) {
  AddressBookDb book(pool());
  EXPECT_TRUE(block_on(book.list_all())->empty());
  ASSERT_TRUE(block_on(book.insert("alice", "A1", "solana", std::nullopt)));
  ASSERT_TRUE(block_on(book.insert("Bob", "B1", "solana", "friend")));
  auto rows = block_on(book.list_all());
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0].name, "Bob");
  EXPECT_EQ((*rows)[0].memo, "friend");
  EXPECT_EQ((*rows)[1].name, "alice");
  EXPECT_FALSE((*rows)[1].memo);
  EXPECT_LT((*rows)[1].id, (*rows)[0].id);
  EXPECT_NEAR(static_cast<double>((*rows)[0].created_at), static_cast<double>(unix_seconds_now()), 5);
}

TEST_F(AddressBook, OneContactPerAddressAndNetwork) {
  AddressBookDb book(pool());
  ASSERT_TRUE(block_on(book.insert("a", "X", "solana", std::nullopt)));
  ASSERT_TRUE(block_on(book.insert("b", "X", "ethereum", std::nullopt)));
  auto dup = block_on(book.insert("c", "X", "solana", std::nullopt));
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().to_string(),
            "database error: UNIQUE constraint failed: address_book.address, address_book.network");
  auto rows = block_on(book.list_all());
  ASSERT_EQ(rows->size(), 2u);
  // Updating into an existing pair fails the same way and changes nothing.
  auto moved = block_on(book.update((*rows)[1].id, "b", "X", "solana", std::nullopt));
  ASSERT_FALSE(moved);
  EXPECT_EQ(block_on(book.list_all())->at(1).network, "ethereum");
}

TEST_F(AddressBook, UpdateDeleteAndIdsNeverReused) {
  AddressBookDb book(pool());
  ASSERT_TRUE(block_on(book.insert("a", "X", "solana", "memo")));
  ASSERT_TRUE(block_on(book.insert("b", "Y", "solana", std::nullopt)));
  auto rows = *block_on(book.list_all());
  ASSERT_TRUE(block_on(book.update(rows[0].id, "a2", "X2", "solana", std::nullopt)));
  ASSERT_TRUE(block_on(book.update(999, "z", "z", "z", std::nullopt)));
  auto after = *block_on(book.list_all());
  EXPECT_EQ(after[0].name, "a2");
  EXPECT_FALSE(after[0].memo);
  EXPECT_EQ(after[0].created_at, rows[0].created_at);

  std::int64_t highest = rows[1].id;
  ASSERT_TRUE(block_on(book.remove(highest)));
  ASSERT_TRUE(block_on(book.remove(12345)));
  ASSERT_TRUE(block_on(book.insert("c", "Z", "solana", std::nullopt)));
  auto last = *block_on(book.list_all());
  EXPECT_GT(last.back().id, highest);
}

TEST(AddressBookJson, ObjectAndArrayForms) {
  auto read = [](std::string_view t) { return vorn_json::from_text(t, read_address_book_row); };
  auto obj = read(R"({"id":3,"name":"n","address":"a","network":"solana","memo":null,"other":1})");
  ASSERT_TRUE(obj) << obj.error().to_string();
  EXPECT_EQ(*obj, (AddressBookRow{3, "n", "a", "solana", std::nullopt, 0}));
  auto five = read(R"([3,"n","a","solana","m"])");
  ASSERT_TRUE(five) << five.error().to_string();
  EXPECT_EQ(*five, (AddressBookRow{3, "n", "a", "solana", "m", 0}));
  auto six = read(R"([3,"n","a","solana",null,7])");
  ASSERT_TRUE(six);
  EXPECT_EQ(six->created_at, 7);

  auto no_network = read(R"({"id":3,"name":"n","address":"a"})");
  ASSERT_FALSE(no_network);
  EXPECT_EQ(no_network.error().message, "missing field `network`");
  auto four = read(R"([3,"n","a","solana"])");
  ASSERT_FALSE(four);
  EXPECT_EQ(four.error().message, "invalid length 4, expected struct AddressBookRow with 6 elements");
  auto seven = vorn_json::from_value(*vorn_json::parse(R"([3,"n","a","solana",null,7,8])"), read_address_book_row);
  ASSERT_FALSE(seven);
  EXPECT_EQ(seven.error().message, "invalid length 7, expected fewer elements in array");

  AddressBookRow row{9, "x", "y", "solana", "m", 100};
  EXPECT_EQ(*vorn_json::from_value(write_address_book_row(row), read_address_book_row), row);
}

// ---- Configuration ----

using ConfigStore = DbFixture;

TEST_F(ConfigStore, SaveAllCreatesAndReplacesTheRow) {
  ConfigDb config(pool());
  EXPECT_FALSE(*block_on(config.get_all()));
  ASSERT_TRUE(block_on(config.save_all("{\"s\":1}", "{\"k\":1}", "{\"w\":1}")));
  ASSERT_TRUE(block_on(config.save_all("S", "K", "W")));
  auto row = block_on(config.get_all());
  ASSERT_TRUE(row && *row);
  EXPECT_EQ(**row, (ConfigRow{"S", "K", "W"}));
  ASSERT_TRUE(block_on(config.save_wallet_config("W2")));
  EXPECT_EQ(**block_on(config.get_all()), (ConfigRow{"S", "K", "W2"}));
  ASSERT_TRUE(block_on(config.save_settings("S2")));
  EXPECT_EQ(**block_on(config.get_all()), (ConfigRow{"S2", "K", "W2"}));
}

TEST_F(ConfigStore, SingleSaveWithoutARowCreatesIt) {
  ConfigDb config(pool());
  ASSERT_TRUE(block_on(config.save_settings("{\"theme\":1}")));
  EXPECT_EQ(**block_on(config.get_all()), (ConfigRow{"{\"theme\":1}", "{}", "{}"}));

  auto other = side();
  ASSERT_TRUE(other.exec("DELETE FROM app_config"));
  ASSERT_TRUE(block_on(config.save_wallet_config("{\"w\":2}")));
  EXPECT_EQ(**block_on(config.get_all()), (ConfigRow{"{}", "{}", "{\"w\":2}"}));
}

// ---- Device ----

using DeviceStore = DbFixture;

TEST_F(DeviceStore, FirstValuesStayAndAllSeedBitsRoundTrip) {
  DeviceDb device(pool());
  EXPECT_FALSE(*block_on(device.get_device_id()));
  EXPECT_FALSE(*block_on(device.get_device_seed()));

  auto id1 = *vorn_codec::parse_uuid("67e55044-10b1-426f-9247-bb680e5fe0c8");
  auto id2 = *vorn_codec::parse_uuid("00000000-0000-4000-8000-000000000001");
  const auto max = std::numeric_limits<std::uint64_t>::max();
  ASSERT_TRUE(block_on(device.init_device(max, id1)));
  ASSERT_TRUE(block_on(device.init_device(7, id2)));
  EXPECT_EQ(**block_on(device.get_device_seed()), max);
  EXPECT_EQ(**block_on(device.get_device_id()), id1);

  auto c = side();
  auto stored = query_optional(c, "SELECT device_seed, device_id FROM device_info", [](Statement&) {},
                               [](const Statement& s) -> std::expected<std::pair<std::int64_t, std::string>, DbError> {
                                 VORN_DB_TRY(seed, s.integer("device_seed"));
                                 VORN_DB_TRY(id, s.text("device_id"));
                                 return std::pair{seed, id};
                               });
  EXPECT_EQ((*stored)->first, -1);
  EXPECT_EQ((*stored)->second, "67e55044-10b1-426f-9247-bb680e5fe0c8");
}

TEST_F(DeviceStore, UnreadableIdIsAParseError) {
  sql("INSERT INTO device_info (id, device_seed, device_id) VALUES (1, 5, 'not-a-uuid')");
  auto id = block_on(DeviceDb(pool()).get_device_id());
  ASSERT_FALSE(id);
  EXPECT_EQ(id.error().kind, DbErrorKind::Parse);
  EXPECT_TRUE(id.error().to_string().starts_with("parse error: invalid device_id uuid: ")) << id.error().to_string();
}

// ---- WalletConnect sessions ----

WcSessionRow session(std::string topic, std::int64_t expiry, std::int64_t created) {
  return WcSessionRow{std::move(topic), "pair", {1, 2, 3}, "peer", "https://x", "desc", "not json", "{}",
                      "self", "peerkey", "wallet", "addr", expiry, created};
}

using WcSessions = DbFixture;

TEST_F(WcSessions, ExpiryBoundaryAtNowPlusMinusOne) {
  WcSessionDb store(pool());
  const std::int64_t now = 1'700'000'000;
  ASSERT_TRUE(block_on(store.save_session(session("before", now - 1, 3))));
  ASSERT_TRUE(block_on(store.save_session(session("at", now, 2))));
  ASSERT_TRUE(block_on(store.save_session(session("after", now + 1, 1))));
  auto active = block_on(store.list_active_at(now));
  ASSERT_TRUE(active);
  ASSERT_EQ(active->size(), 1u);
  EXPECT_EQ(active->front().topic, "after");
  EXPECT_EQ(active->front().peer_icons, "not json");  // kept as given
  EXPECT_EQ(*block_on(store.purge_expired_at(now)), 2u);
  EXPECT_EQ(*block_on(store.purge_expired_at(now)), 0u);
}

TEST_F(WcSessions, SaveReplacesByTopicAndListsByCreation) {
  WcSessionDb store(pool());
  EXPECT_TRUE(block_on(store.list_active())->empty());
  auto far = unix_seconds_now() + 3600;
  ASSERT_TRUE(block_on(store.save_session(session("t1", far + 100, 10))));
  ASSERT_TRUE(block_on(store.save_session(session("t2", far, 20))));
  auto replaced = session("t1", far + 100, 5);
  replaced.sym_key.assign(40, 0xab);
  ASSERT_TRUE(block_on(store.save_session(replaced)));
  auto rows = *block_on(store.list_active());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].topic, "t2");  // created_at order, not expiry
  EXPECT_EQ(rows[1], replaced);
  ASSERT_TRUE(block_on(store.delete_session("t2")));
  ASSERT_TRUE(block_on(store.delete_session("none")));
  EXPECT_EQ(block_on(store.list_active())->size(), 1u);
}

TEST_F(WcSessions, HandledIdsAreStoredWithTheSessionAndUpdatedAlone) {
  WcSessionDb store(pool());
  auto far = unix_seconds_now() + 3600;
  ASSERT_TRUE(block_on(store.save_session(session("t1", far, 1))));
  EXPECT_EQ(block_on(store.list_active())->front().handled_ids, "[]");
  ASSERT_TRUE(block_on(store.save_handled_ids("t1", "[5,6]")));
  ASSERT_TRUE(block_on(store.save_handled_ids("none", "[7]")));  // no row: no change, no error
  auto rows = *block_on(store.list_active());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].handled_ids, "[5,6]");
  EXPECT_EQ(rows[0].peer_name, "peer");
}

TEST_F(WcSessions, UnreadableRowIsLeftOut) {
  sql("INSERT INTO wc_sessions (topic, pairing_topic, sym_key, peer_name, self_public_key, peer_public_key, wallet_id, "
      "wallet_address, expiry, created_at) VALUES ('t', 'p', 'text-not-blob', 'n', 's', 'p', 'w', 'a', 9999999999, 1)");
  auto rows = block_on(WcSessionDb(pool()).list_active());
  ASSERT_TRUE(rows) << rows.error().to_string();
  EXPECT_TRUE(rows->empty());
}

}  // namespace
