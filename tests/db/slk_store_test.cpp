// The short-lived key store: rows, conversions, scope, usage and budgets.
#include <atomic>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/thread_pool.hpp>

#include "core/landing.hpp"
#include "db/send_db.hpp"
#include "db/slk_db.hpp"
#include "db/time_text.hpp"
#include "db_test_support.hpp"
#include "../support/fixture_stop.hpp"

namespace {

using namespace vorn_db;
using vorn_db_test::block_on;
using vorn_db_test::DbFixture;
using vorn_db_test::sample_time;

// Tests the short-lived key store against a database set up by DbFixture, checking both what the
// store returns and the raw column text it writes. The helpers build fixed ids, a key with every
// field set, and a successful use row. The SlkStore fixture opens one SlkDb on the fixture's pool
// and reads single values through a side connection. Parameterised suites pair keyed uses with
// SendDb settling, and one test charges a budget from two pools at once. uuid(n) puts n in the
// last two bytes and sets the bytes that show as "4" and "8" in the text form, so uuid(100) reads
// "00000000-0000-4000-8000-000000000064".
vorn_codec::Uuid uuid(int n) {
  vorn_codec::Uuid u;
  u.bytes[15] = static_cast<std::uint8_t>(n);
  u.bytes[14] = static_cast<std::uint8_t>(n >> 8);
  u.bytes[6] = 0x40;
  u.bytes[8] = 0x80;
  return u;
}

// Builds a key with every permission and constraint set, including a MintA budget of 25 and a 3
// SOL total, and valid for one day from sample_time(). created_at is 1.25 s after the sample time
// for key(1) and 3.25 s for key(3), so a larger n is always the newer key in listings.
vorn_core::Slk key(int n, std::string token) {
  vorn_core::Slk k;
  k.id = uuid(n);
  k.token = std::move(token);
  k.name = "agent key";
  k.wallet_ids = {uuid(100), uuid(101)};
  k.permissions.can_balance = true;
  k.permissions.can_send = true;
  k.permissions.can_swap = true;
  k.permissions.allowed_tokens = {"MintA"};
  k.permissions.denied_tokens = {"MintB", "MintC"};
  k.constraints.max_amount_per_tx = "0.5";
  k.constraints.total_amount = "3";
  k.constraints.whitelist = {"Recipient1"};
  // The four values fill max_amount_per_tx, total_budget, amount_used and recipient_whitelist, in
  // the order the stored JSON shows them.
  k.constraints.token_constraints["MintA"] = vorn_core::TokenConstraints{"10", "25", "", {"R"}};
  k.constraints.max_slippage_bps = 50;
  k.amount_used = "0";
  k.valid_from = sample_time();
  k.valid_until = sample_time(86'400'000'000'000);
  k.fallback_to_approval = true;
  k.created_at = sample_time(250'000'000 + static_cast<std::int64_t>(n) * 1'000'000'000);
  return k;
}

// Use n gets id uuid(1000 + n) and a time n nanoseconds after the sample time, so a larger n sorts
// as newer in history. It charges "1" to Recipient1 and starts as succeeded.
vorn_core::SlkUsage usage_of(const vorn_core::Slk& k, int n) {
  return vorn_core::SlkUsage{uuid(1000 + n), k.id, sample_time(n), "wallet_send", uuid(100), "solana",
                             "1", "Recipient1", std::nullopt, true, std::nullopt, std::string(vorn_core::kUseSucceeded)};
}

// Fixture that gives each test a fresh store on the DbFixture pool.
class SlkStore : public DbFixture {
 protected:
  // The store is only built once the base setup has run, because it opens on that pool.
  void SetUp() override {
    DbFixture::SetUp();
    store.emplace(pool());
  }
  // Returns the first column of the first row of q, read through a side connection and not through
  // the store. A failed query or missing value fails the expectation, names the query, and returns
  // an empty string.
  std::string column(const std::string& q) {
    auto c = side();
    auto v = query_optional(c, q, [](Statement&) {}, [](const Statement& s) { return s.text_at(0); });
    EXPECT_TRUE(v && *v) << q;
    return v && *v ? **v : std::string();
  }
  // Held in an optional so it can be built in SetUp instead of at construction.
  std::optional<SlkDb> store;
};

// A key written and read back must compare equal in every field. Token lookup matches exactly, so
// "TOK-1" finds nothing.
TEST_F(SlkStore, InsertThenReadBackEveryField) {
  auto k = key(1, "tok-1");
  ASSERT_TRUE(block_on(store->insert_slk(k)));
  auto got = block_on(store->get_slk_by_token("tok-1"));
  ASSERT_TRUE(got) << got.error().to_string();
  ASSERT_TRUE(*got);
  EXPECT_EQ(**got, k);
  EXPECT_FALSE(*block_on(store->get_slk_by_token("TOK-1")));
  // Times are stored as UTC text with +00:00. Milliseconds appear only when they are not zero, as
  // in key(1)'s created_at of 1.250 s, and a missing revoked_at stays SQL NULL.
  EXPECT_EQ(column("SELECT valid_from || '|' || created_at || '|' || COALESCE(revoked_at, 'NULL') FROM slks"),
            "2024-05-01T08:00:00+00:00|2024-05-01T08:00:01.250+00:00|NULL");
  // List and map fields are stored as JSON text. uuid(100) and uuid(101) become ...064 and ...065.
  EXPECT_EQ(column("SELECT wallet_ids || denied_tokens || token_constraints FROM slks"),
            "[\"00000000-0000-4000-8000-000000000064\",\"00000000-0000-4000-8000-000000000065\"]"
            "[\"MintB\",\"MintC\"]"
            "{\"MintA\":{\"max_amount_per_tx\":\"10\",\"total_budget\":\"25\",\"amount_used\":\"\","
            "\"recipient_whitelist\":[\"R\"]}}");
}

// An empty table lists as empty. With keys inserted in the order 1, 3, 2, the newest created_at
// comes first, so "c" leads and "a" is last.
TEST_F(SlkStore, ListNewestFirstAndEmpty) {
  EXPECT_TRUE(block_on(store->list_slks())->empty());
  ASSERT_TRUE(block_on(store->insert_slk(key(1, "a"))));
  ASSERT_TRUE(block_on(store->insert_slk(key(3, "c"))));
  ASSERT_TRUE(block_on(store->insert_slk(key(2, "b"))));
  auto list = block_on(store->list_slks());
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0].token, "c");
  EXPECT_EQ((*list)[2].token, "a");
  // A second key with a new id but an existing token is refused, and the database's
  // unique-constraint text comes back as the error.
  auto dup = block_on(store->insert_slk(key(4, "a")));
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().to_string(), "database error: UNIQUE constraint failed: slks.token");
}

// Rows written by hand in other accepted forms must still read. These are a braced upper-case id,
// dash-free and urn wallet ids, can_send = 2 read as true, and a +02:00 offset converted to UTC.
TEST_F(SlkStore, StoredFormsReadLeniently) {
  sql("INSERT INTO slks (id, token, name, wallet_ids, can_send, valid_from, valid_until, created_at, max_slippage_bps) "
      "VALUES ('{67E55044-10B1-426F-9247-BB680E5FE0C8}', 't', 'n', "
      "'[\"67e5504410b1426f9247bb680e5fe0c8\",\"urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8\"]', 2, "
      "'2025-01-01T10:00:00+02:00', '2025-01-02T00:00:00Z', '2025-01-01T00:00:00+00:00', 70000)");
  auto k = block_on(store->get_slk_by_token("t"));
  ASSERT_TRUE(k) << k.error().to_string();
  EXPECT_EQ((*k)->id, *vorn_codec::parse_uuid("67e55044-10b1-426f-9247-bb680e5fe0c8"));
  EXPECT_EQ((*k)->wallet_ids.size(), 2u);
  EXPECT_TRUE((*k)->permissions.can_send);
  // 70000 does not fit the field and reads back as 70000 − 65536 = 4464.
  EXPECT_EQ((*k)->constraints.max_slippage_bps, 4464);
  EXPECT_EQ(utc_text((*k)->valid_from), "2025-01-01T08:00:00+00:00");
}

// Each row has one or more unreadable columns. The error names the first one in the order id,
// wallet_ids, whitelist, valid_until, so the first case reports the uuid and not its bad
// whitelist.
TEST_F(SlkStore, ConversionFailuresNameTheFirstBadColumn) {
  struct Case {
    const char* id;
    const char* wallet_ids;
    const char* whitelist;
    const char* valid_until;
    const char* prefix;
  };
  const Case cases[] = {
      {"broken", "[]", "not json", "2025-01-01T00:00:00Z", "parse error: invalid uuid: "},
      {"67e55044-10b1-426f-9247-bb680e5fe0c8", "{", "[]", "2025-01-01T00:00:00Z", "parse error: invalid wallet_ids JSON: "},
      {"67e55044-10b1-426f-9247-bb680e5fe0c8", "[]", "[1]", "2025-01-01T00:00:00Z", "parse error: invalid whitelist JSON: "},
      {"67e55044-10b1-426f-9247-bb680e5fe0c8", "[]", "[]", "soon", "parse error: invalid valid_until: "},
  };
  for (const auto& c : cases) {
    // Clears the previous case's row so the token "t" is unique again.
    sql("DELETE FROM slks");
    sql(std::string("INSERT INTO slks (id, token, name, wallet_ids, whitelist, valid_from, valid_until, created_at) VALUES ('") +
        c.id + "', 't', 'n', '" + c.wallet_ids + "', '" + c.whitelist + "', '2025-01-01T00:00:00Z', '" + c.valid_until +
        "', '2025-01-01T00:00:00Z')");
    // Its token finds no key; the warning names the key and the first bad column.
    vorn_db_test::LogLines log;
    auto one = block_on(store->get_slk_by_token("t"));
    ASSERT_TRUE(one) << one.error().to_string();
    EXPECT_FALSE(*one) << c.prefix;
    const auto lines = log.taken();
    // Exactly one warning is expected from the single lookup.
    ASSERT_EQ(lines.size(), 1u) << c.prefix;
    EXPECT_NE(lines[0].find(std::string("that cannot be read: ") + c.prefix), std::string::npos) << lines[0];
    // The list leaves the key out (with a warning) rather than failing.
    auto listed = block_on(store->list_slks());
    ASSERT_TRUE(listed) << listed.error().to_string();
    EXPECT_TRUE(listed->empty());
  }
}

// The scope is passed as insert_slk_with_scope(key, all_wallets, visible_address_ids,
// all_addresses). Concatenating the columns shows the stored flags and JSON side by side.
TEST_F(SlkStore, ScopeIsWrittenWithTheKey) {
  auto k = key(1, "t");
  ASSERT_TRUE(block_on(store->insert_slk_with_scope(k, true, {}, false)));
  EXPECT_EQ(column("SELECT all_wallets || visible_address_ids || all_addresses FROM slks"), "1[]0");
  // The largest 64-bit id must survive as exact JSON digits.
  ASSERT_TRUE(block_on(store->insert_slk_with_scope(key(2, "u"), false, {1, 18446744073709551615ull}, true)));
  EXPECT_EQ(column("SELECT visible_address_ids FROM slks WHERE token = 'u'"), "[1,18446744073709551615]");
  // A key that cannot be stored leaves nothing behind.
  ASSERT_FALSE(block_on(store->insert_slk_with_scope(key(3, "t"), true, {}, true)));
  EXPECT_EQ(block_on(store->list_slks())->size(), 2u);
}

// Revoking or deleting an unknown id succeeds but reports false. A real revoke stamps revoked_at
// with the current time, so it must not be earlier than `before`.
TEST_F(SlkStore, RevokeAndDeleteReportWhetherAKeyWasThere) {
  auto k = key(1, "t");
  ASSERT_TRUE(block_on(store->insert_slk(k)));
  ASSERT_TRUE(block_on(store->record_usage(usage_of(k, 1), {})));
  EXPECT_FALSE(*block_on(store->revoke_slk(uuid(77))));
  auto before = vorn_codec::utc_now();
  EXPECT_TRUE(*block_on(store->revoke_slk(k.id)));
  auto got = **block_on(store->get_slk_by_token("t"));
  EXPECT_TRUE(got.revoked);
  ASSERT_TRUE(got.revoked_at);
  EXPECT_GE(*got.revoked_at, before);

  // Revoking keeps the key's usage rows. Only a delete removes them.
  EXPECT_EQ(block_on(store->get_usage_history(k.id))->size(), 1u);
  EXPECT_FALSE(*block_on(store->delete_slk(uuid(77))));
  EXPECT_TRUE(*block_on(store->delete_slk(k.id)));
  EXPECT_TRUE(block_on(store->get_usage_history(k.id))->empty());  // cascade
  // Appending '' makes the count text, so column() can read it.
  EXPECT_EQ(column("SELECT COUNT(*) || '' FROM slk_usage"), "0");
}

// Uses are recorded in the order 2, 1, 3 but listed by time. Use 3 therefore comes first and use 1
// (uuid(1001)) comes last.
TEST_F(SlkStore, UsageHistoryNewestFirst) {
  auto k = key(1, "t");
  ASSERT_TRUE(block_on(store->insert_slk(k)));
  for (int i : {2, 1, 3}) ASSERT_TRUE(block_on(store->record_usage(usage_of(k, i), {})));
  auto history = block_on(store->get_usage_history(k.id));
  ASSERT_TRUE(history);
  ASSERT_EQ(history->size(), 3u);
  EXPECT_EQ((*history)[0], usage_of(k, 3));
  EXPECT_EQ((*history)[2].id, uuid(1001));
  // Setting the failed outcome on use 3 must also turn its success flag off and store the error
  // text.
  ASSERT_TRUE(block_on(store->update_usage_result(uuid(1003), std::string(vorn_core::kUseFailed), "sig", "failed")));
  history = block_on(store->get_usage_history(k.id));
  EXPECT_FALSE((*history)[0].success);
  EXPECT_EQ((*history)[0].error, "failed");
}

TEST_F(SlkStore, RecordUsageEnforcesTheBudgets) {
  auto k = key(1, "t");  // 3 SOL total; MintA budget 25
  ASSERT_TRUE(block_on(store->insert_slk(k)));
  auto sol = [](const char* amount) { return UsageCharge{amount, std::nullopt, std::nullopt}; };
  auto token = [](const char* mint, const char* amount) { return UsageCharge{std::nullopt, mint, amount}; };
  EXPECT_EQ(*block_on(store->record_usage(usage_of(k, 1), sol("2.5"))), UsageOutcome::Recorded);
  EXPECT_EQ(*block_on(store->record_usage(usage_of(k, 2), sol("0.500000000001"))), UsageOutcome::BudgetExceeded);
  EXPECT_EQ(*block_on(store->record_usage(usage_of(k, 3), sol("0.5"))), UsageOutcome::Recorded);
  EXPECT_EQ(*block_on(store->record_usage(usage_of(k, 4), sol("0.000000001"))), UsageOutcome::BudgetExceeded);
  EXPECT_EQ((*block_on(store->get_slk_by_token("t")))->amount_used, "3");

  // MintA's own budget is 25: 20 fits, but 20 + 5.1 = 25.1 does not. A mint with no constraint has
  // no limit.
  EXPECT_EQ(*block_on(store->record_usage(usage_of(k, 5), token("MintA", "20"))), UsageOutcome::Recorded);
  EXPECT_EQ(*block_on(store->record_usage(usage_of(k, 6), token("MintA", "5.1"))), UsageOutcome::TokenBudgetExceeded);
  EXPECT_EQ(*block_on(store->record_usage(usage_of(k, 7), token("Unlimited", "1000"))), UsageOutcome::Recorded);
  auto got = **block_on(store->get_slk_by_token("t"));
  EXPECT_EQ(got.constraints.token_constraints.at("MintA").amount_used, "20");
  // Only uses 1, 3, 5 and 7 were recorded.
  EXPECT_EQ(block_on(store->get_usage_history(k.id))->size(), 4u);  // refusals write nothing

  auto missing = key(9, "never stored");
  // The checks go in this order: a missing key, then an amount that does not parse (an error, not
  // an outcome), then a revoked key. The revoked key refuses even a zero charge.
  EXPECT_EQ(*block_on(store->record_usage(usage_of(missing, 8), {})), UsageOutcome::KeyNotFound);
  auto bad = block_on(store->record_usage(usage_of(k, 9), sol("-1")));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, DbErrorKind::Parse);
  ASSERT_TRUE(block_on(store->revoke_slk(k.id)));
  EXPECT_EQ(*block_on(store->record_usage(usage_of(k, 10), sol("0"))), UsageOutcome::KeyRevoked);
}

// Use 1 charges 1.5 SOL and 4 MintA, and use 2 charges 0.5 SOL. Releasing use 1 twice must take
// its amounts off only once, leaving 2 − 1.5 = 0.5 SOL and 4 − 4 = 0 MintA.
TEST_F(SlkStore, AReleasedUseGivesItsAmountsBackOnce) {
  auto k = key(1, "t");
  ASSERT_TRUE(block_on(store->insert_slk(k)));
  const UsageCharge both{std::string("1.5"), std::string("MintA"), std::string("4")};
  ASSERT_EQ(*block_on(store->record_keyed_use("req-1", usage_of(k, 1), both)), UsageOutcome::Recorded);
  ASSERT_EQ(*block_on(store->record_keyed_use("req-2", usage_of(k, 2),
                                              UsageCharge{std::string("0.5"), std::nullopt, std::nullopt})),
            UsageOutcome::Recorded);
  // Given back twice (the send's own answer and the chain's settling): once only.
  ASSERT_TRUE(block_on(store->release_usage(uuid(1001), "Quote failed: none")));
  ASSERT_TRUE(block_on(store->release_usage(uuid(1001), "Quote failed: none")));
  auto got = **block_on(store->get_slk_by_token("t"));
  EXPECT_EQ(got.amount_used, "0.5");
  EXPECT_EQ(got.constraints.token_constraints.at("MintA").amount_used, "0");
  auto history = block_on(store->get_usage_history(k.id));
  ASSERT_EQ(history->size(), 2u);
  // The attempt stays on record, failed and without an amount.
  EXPECT_EQ((*history)[1].id, uuid(1001));
  EXPECT_FALSE((*history)[1].success);
  EXPECT_EQ((*history)[1].amount, std::nullopt);
  EXPECT_EQ((*history)[1].error, "Quote failed: none");
}

// A keyed request's one write: the id is claimed once, and the claim stays
// when the key refuses the charge; the charge itself is not kept then.
TEST_F(SlkStore, AKeyedUseClaimsItsRequestIdInTheSameWrite) {
  // A request id taken by a refused charge cannot be reused, and the usage table keeps only the
  // one recorded use.
  auto k = key(1, "t");  // 3 SOL total
  ASSERT_TRUE(block_on(store->insert_slk(k)));
  const UsageCharge one{std::string("1"), std::nullopt, std::nullopt};
  const UsageCharge five{std::string("5"), std::nullopt, std::nullopt};
  EXPECT_EQ(*block_on(store->record_keyed_use("r1", usage_of(k, 1), one)), UsageOutcome::Recorded);
  EXPECT_EQ(*block_on(store->record_keyed_use("r1", usage_of(k, 2), one)), UsageOutcome::RequestIdUsed);
  EXPECT_EQ(*block_on(store->record_keyed_use("r2", usage_of(k, 3), five)), UsageOutcome::BudgetExceeded);
  EXPECT_EQ(*block_on(store->record_keyed_use("r2", usage_of(k, 4), one)), UsageOutcome::RequestIdUsed);
  EXPECT_EQ((*block_on(store->get_slk_by_token("t")))->amount_used, "1");
  EXPECT_EQ(block_on(store->get_usage_history(k.id))->size(), 1u);
  // The claim is shared with RequestDb: "r2" is already taken there, while "r3" is still free.
  RequestDb requests(pool());
  EXPECT_FALSE(*block_on(requests.claim_keyed_request_id("r2")));
  EXPECT_TRUE(*block_on(requests.claim_keyed_request_id("r3")));
}

// A keyed swap's use while its send goes and after: as long as its claim is
// open it may have landed, naming the send kept for it; then it reads as the
// chain ended it, still naming that send. Failed on the chain, the swap paid
// its priority fee, which stays on the key whether its agent was answered at
// once or the settler found it, and also when the send was kept without its
// fee (as an earlier release kept swaps): then the use's record of it counts.
struct FailedSwap {
  const char* name;
  const char* use_amount;                  // as the use recorded it
  const char* claimed;                     // SOL charged to the key
  std::optional<std::string> kept_fee;     // on the kept send
  bool settled_later;                      // by the settler, not while its agent waited
  const char* amount_used;                 // after
  std::optional<std::string> shown_amount; // the use's amount after
};

// Runs one failed keyed swap per FailedSwap case.
class KeyedSwapUse : public SlkStore, public ::testing::WithParamInterface<FailedSwap> {
 protected:
  // Reads the history again on each call and keeps it in the member, so the returned reference
  // stays valid until the next call. Any count other than one stops the test.
  const vorn_core::SlkUsage& only_use() {
    history = block_on(store->get_usage_history(uuid(1)));
    if (!history || history->size() != 1) vorn_test::stop_test("not one use");
    return history->front();
  }
  std::expected<std::vector<vorn_core::SlkUsage>, DbError> history;
};

TEST_P(KeyedSwapUse, ReadsMayHaveLandedWhileItsClaimIsOpenAndKeepsThePriorityFeeItPaid) {
  const FailedSwap& c = GetParam();
  auto k = key(1, "t");
  ASSERT_TRUE(block_on(store->insert_slk(k)));
  // The use starts neither succeeded nor with an outcome. Its amount text may carry the priority
  // fee after a " + ".
  vorn_core::SlkUsage use{uuid(2000), k.id, sample_time(1), "wallet_swap", uuid(100), "solana",
                          std::string(c.use_amount), std::nullopt, std::nullopt, false, std::nullopt, std::nullopt};
  ASSERT_EQ(*block_on(store->record_keyed_use("swap-1", use, UsageCharge{c.claimed, std::nullopt, std::nullopt})),
            UsageOutcome::Recorded);
  // Charged, nothing signed yet: not failed, and no signature to name.
  EXPECT_EQ(only_use().outcome, "unknown");
  EXPECT_EQ(only_use().tx_id, std::nullopt);

  const SendDb sends(pool());
  // The send carries the same request id "swap-1". Recording it makes the use name this signature
  // and report that it may have landed.
  SendRecord swap{"SwapSig1", vorn_codec::to_string(uuid(100)), std::string("swap-1"), "swap", std::nullopt,
                  std::nullopt, std::nullopt, 1000, SendState::Unsure, std::nullopt};
  swap.priority_fee = c.kept_fee;
  ASSERT_TRUE(*block_on(sends.record(swap)));
  EXPECT_EQ(only_use().outcome, "unknown");
  EXPECT_FALSE(only_use().success);
  EXPECT_EQ(only_use().tx_id, "SwapSig1");
  EXPECT_EQ(vorn_core::may_have_landed_signature(only_use().error.value_or("")), "SwapSig1")
      << only_use().error.value_or("");

  const std::string failure = "Transaction failed: Error processing Instruction 2: custom program error: 0x1";
  // The chain's failure arrives either through the settler or directly with the use. In the direct
  // case the kept fee is handed over as well.
  if (c.settled_later) {
    ASSERT_TRUE(block_on(sends.settle_from_chain("SwapSig1", ChainEnd::FailedOnChain, failure)));
  } else {
    ASSERT_TRUE(block_on(sends.settle_with_use("SwapSig1", SendState::Failed, failure,
                                               vorn_codec::to_string(uuid(2000)), std::string(vorn_core::kUseFailed),
                                               failure, c.kept_fee)));
  }
  EXPECT_EQ(only_use().outcome, "failed");
  EXPECT_EQ(only_use().tx_id, "SwapSig1");
  EXPECT_EQ(only_use().error, failure);
  // Example: 0.15 is claimed, and failing gives back the 0.1 swap but keeps the 0.05 fee. When the
  // send kept no fee, the fee is read from the use's own text. With no fee there, or a fee like
  // "a" that does not read, everything comes back to 0 and no amount is shown.
  EXPECT_EQ(only_use().amount, c.shown_amount);
  EXPECT_EQ((*block_on(store->get_slk_by_token("t")))->amount_used, c.amount_used);
}

// Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    Swaps, KeyedSwapUse,
    ::testing::Values(
        FailedSwap{"AnsweredAtOnce", "0.1 + 0.05 SOL priority fee", "0.15", "0.05", false, "0.05",
                   "0.05 SOL priority fee"},
        FailedSwap{"SettledLater", "0.1 + 0.05 SOL priority fee", "0.15", "0.05", true, "0.05",
                   "0.05 SOL priority fee"},
        FailedSwap{"KeptWithoutItsFee", "0.1 + 0.05 SOL priority fee", "0.15", std::nullopt, true, "0.05",
                   "0.05 SOL priority fee"},
        FailedSwap{"KeptWithoutAFeeItNeverSet", "0.1", "0.1", std::nullopt, true, "0", std::nullopt},
        FailedSwap{"KeptWithAFeeTextThatDoesNotRead", "0.1 + a SOL priority fee", "0.1", std::nullopt, true, "0",
                   std::nullopt}),
    [](const ::testing::TestParamInfo<FailedSwap>& info) { return std::string(info.param.name); });

// A keyed send the chain settled while its request still waited for the
// node's answer: the late answer ("may have landed") leaves the use as the
// chain ended it, with the key's claim, also after a start.
struct SettledFirst {
  // One chain ending, with the use outcome and key charge expected after a late "may have landed"
  // answer.
  const char* name;
  ChainEnd end;
  std::optional<std::string> chain_error;
  const char* outcome;      // the use's, after the late answer
  const char* amount_used;  // the key's
};

// Runs the same keyed send once for each ChainEnd.
class KeyedSendSettledFirst : public SlkStore, public ::testing::WithParamInterface<SettledFirst> {};

TEST_P(KeyedSendSettledFirst, ALateMayHaveLandedLeavesTheUseAsTheChainEndedIt) {
  const SettledFirst& c = GetParam();
  auto k = key(1, "t");
  ASSERT_TRUE(block_on(store->insert_slk(k)));
  // Starts the use as the send's first answer would leave it: not succeeded, no outcome.
  vorn_core::SlkUsage use = usage_of(k, 1);
  use.success = false;
  use.outcome = std::nullopt;
  ASSERT_EQ(*block_on(store->record_keyed_use("send-1", use, UsageCharge{"0.2", std::nullopt, std::nullopt})),
            UsageOutcome::Recorded);
  const SendDb sends(pool());
  SendRecord sent{"Sig1", vorn_codec::to_string(uuid(100)), std::string("send-1"), "transfer", std::string("Recipient1"),
                  std::nullopt, std::string("200000000"), 1000, SendState::Unsure, std::nullopt};
  ASSERT_TRUE(*block_on(sends.record(sent)));
  // The chain settles the send before the request's own answer arrives.
  ASSERT_TRUE(block_on(sends.settle_from_chain("Sig1", c.end, c.chain_error)));

  const std::string late = "Send failed: RPC error: Transaction failed: unable to confirm transaction Sig1 within 60 s" +
                           vorn_core::may_have_landed_note("Sig1");
  // The late answer is Unsure with an unknown outcome. It must not override what the chain already
  // decided.
  ASSERT_TRUE(block_on(sends.settle_with_use("Sig1", SendState::Unsure, std::nullopt, vorn_codec::to_string(use.id),
                                             std::string(vorn_core::kUseUnknown), late, std::nullopt)));
  // The second pass runs after close_interrupted_requests at the end of the first pass, so the
  // chain's result must also survive a start.
  for (const char* when : {"after the late answer", "after a start"}) {
    SCOPED_TRACE(when);
    auto history = block_on(store->get_usage_history(k.id));
    ASSERT_TRUE(history && history->size() == 1u);
    const vorn_core::SlkUsage& ended = history->front();
    EXPECT_EQ(ended.outcome, std::optional<std::string>(c.outcome));
    EXPECT_EQ(ended.success, c.end == ChainEnd::Landed);
    EXPECT_EQ(ended.tx_id, "Sig1");
    EXPECT_EQ(ended.error, c.chain_error);
    // A landed send keeps its 0.2 charge. A failed or never-landed one gives it back, leaving 0.
    EXPECT_EQ((*block_on(store->get_slk_by_token("t")))->amount_used, c.amount_used);
    auto send = block_on(sends.find("Sig1"));
    ASSERT_TRUE(send && *send);
    EXPECT_EQ((*send)->state, c.end == ChainEnd::Landed ? SendState::Landed : SendState::Failed);
    ASSERT_TRUE(block_on(sends.close_interrupted_requests()));
  }
}

INSTANTIATE_TEST_SUITE_P(
    ChainEnds, KeyedSendSettledFirst,
    ::testing::Values(
        SettledFirst{"Landed", ChainEnd::Landed, std::nullopt, "success", "0.2"},
        SettledFirst{"FailedOnChain", ChainEnd::FailedOnChain,
                     std::string("Transaction failed: Error processing Instruction 0: custom program error: 0x1"),
                     "failed", "0"},
        SettledFirst{"NeverLanded", ChainEnd::NeverLanded,
                     std::string("Not landed: the transaction's blockhash expired before the network took it; "
                                 "nothing was paid"),
                     "failed", "0"}),
    [](const ::testing::TestParamInfo<SettledFirst>& info) { return std::string(info.param.name); });

// Twenty callers at once, from two pools on the same file (as the daemon and
// the terminal interface are), against a budget that fits three.
TEST_F(SlkStore, ParallelUsageNeverPassesTheBudget) {
  // Each of the 20 uses charges 1 against a total of 3, so exactly 3 can be recorded.
  auto k = key(1, "t");
  k.constraints.total_amount = "3";
  ASSERT_TRUE(block_on(store->insert_slk(k)));
  // A second pool on the same database file, so the budget check cannot depend on one pool's own
  // locking.
  SlkDb other(DbPool::create(pool().path()));
  boost::asio::thread_pool threads(4);
  std::atomic<int> recorded{0}, refused{0}, failed{0};
  for (int i = 0; i < 20; ++i) {
    // Even callers use the fixture's store and odd callers use the second pool.
    const SlkDb* target = i % 2 == 0 ? &*store : &other;
    // The counters and k are captured by reference. That is allowed because join() below waits for
    // every coroutine before they go out of scope.
    boost::asio::co_spawn(
        threads,
        [&, i, target]() -> boost::asio::awaitable<void> {
          // Named arguments: g++ 12 mishandles temporaries inside a co_await expression.
          auto usage = usage_of(k, i + 1);
          UsageCharge charge{"1", std::nullopt, std::nullopt};
          auto r = co_await target->record_usage(std::move(usage), std::move(charge));
          if (!r) ++failed;
          else if (*r == UsageOutcome::Recorded) ++recorded;
          else if (*r == UsageOutcome::BudgetExceeded) ++refused;
        },
        boost::asio::detached);
  }
  // Waits until every detached coroutine has finished before the counts are read.
  threads.join();
  EXPECT_EQ(recorded.load(), 3);
  EXPECT_EQ(refused.load(), 17);
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ((*block_on(store->get_slk_by_token("t")))->amount_used, "3");
  EXPECT_EQ(block_on(store->get_usage_history(k.id))->size(), 3u);
}

// Budget amounts are whole counts of 10^-12: "1.5" is 1.5 × 10^12, and one unit is
// "0.000000000001". A 13th decimal, a sign, or text that is not a number fails to parse.
// Formatting drops trailing zeros, so 2.5 × 10^12 becomes "2.5".
TEST(BudgetAmounts, ExactText) {
  EXPECT_EQ(parse_budget_amount(""), 0u);
  EXPECT_EQ(parse_budget_amount("1.5"), 1'500'000'000'000u);
  EXPECT_EQ(parse_budget_amount("0.000000000001"), 1u);
  EXPECT_FALSE(parse_budget_amount("0.0000000000001"));
  EXPECT_FALSE(parse_budget_amount("-1"));
  EXPECT_FALSE(parse_budget_amount("abc"));
  EXPECT_EQ(format_budget_amount(2'500'000'000'000u), "2.5");
  EXPECT_EQ(format_budget_amount(0), "0");
}

}  // namespace
