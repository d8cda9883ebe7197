// The transaction history cache: paging, the filtered query and its parsing.
#include "db/transaction_db.hpp"
#include "db/tx_filter_convert.hpp"
#include "db_test_support.hpp"

namespace {

using namespace vorn_db;
using vorn_db_test::block_on;
using vorn_db_test::DbFixture;

// Builds a minimal row: every one gets direction "Sent" and fetched_at of 1000 plus the slot, so
// slot 5 gives 1005, and the rest stay default; two calls with the same arguments therefore
// compare equal, which the round-trip test relies on.
TransactionRow tx(std::string sig, std::string address, std::int64_t slot) {
  TransactionRow r;
  r.signature = std::move(sig);
  r.wallet_address = std::move(address);
  r.slot = slot;
  r.direction = "Sent";
  r.fetched_at = 1000 + slot;
  return r;
}

// Each test gets a fresh TransactionDb on the fixture's pool; the optional lets it be built only
// after DbFixture::SetUp has made that pool.
class History : public DbFixture {
 protected:
  void SetUp() override {
    DbFixture::SetUp();
    store.emplace(pool());
  }
  void insert(const TransactionRow& r) { ASSERT_TRUE(block_on(store->insert(r))); }
  // Queries wallet "A" unless told otherwise; a failed query is recorded with its message and
  // yields an empty page, so later checks see no rows and a total of 0 instead of reading an error
  // as a page.
  HistoryPage filtered(const HistoryFilter& f, std::string address = "A") {
    auto page = block_on(store->get_filtered(address, f));
    EXPECT_TRUE(page) << page.error().to_string();
    return page ? *page : HistoryPage{};
  }
  std::vector<std::string> sigs(const std::vector<TransactionRow>& rows) {
    std::vector<std::string> out;
    for (auto& r : rows) out.push_back(r.signature);
    return out;
  }
  std::optional<TransactionDb> store;
};

TEST_F(History, EmptyAddress) {
  // With nothing stored, both listings are empty and the latest signature is an empty optional
  // inside a successful result.
  EXPECT_TRUE(block_on(store->get_by_address("A", 200, 0))->empty());
  auto page = filtered({});
  EXPECT_TRUE(page.rows.empty());
  EXPECT_EQ(page.total, 0u);
  EXPECT_FALSE(*block_on(store->get_latest_signature("A")));
}

TEST_F(History, EveryFieldRoundTripsAndReplaceMovesARow) {
  TransactionRow full = tx("s1", "A", 5);
  // A negative timestamp, false success and both int64 extremes show that values are stored
  // without clamping or sign loss.
  full.timestamp = -3;
  full.success = false;
  full.direction = "Swap";
  full.amount = std::numeric_limits<std::int64_t>::min();
  full.counterparty = "C";
  full.token_mint = "M";
  full.token_symbol = "USDC";
  full.memo = "hi";
  full.input_mint = "I";
  full.output_mint = "O";
  full.input_amount = 1;
  full.output_amount = std::numeric_limits<std::int64_t>::max();
  full.swap_platform = "jupiter";
  full.price_impact = "0.1";
  insert(full);
  // Whole-row equality, so a field that failed to round-trip would fail here.
  EXPECT_EQ(block_on(store->get_by_address("A", 10, 0))->at(0), full);
  // Same signature for wallet B replaces the row instead of adding one: afterwards A has nothing
  // and B holds the plain row.
  insert(tx("s1", "B", 5));
  EXPECT_TRUE(block_on(store->get_by_address("A", 10, 0))->empty());
  EXPECT_EQ(block_on(store->get_by_address("B", 10, 0))->at(0), tx("s1", "B", 5));
}

TEST_F(History, PagingAndLatestBySlot) {
  // by-time has the larger timestamp (999) and fetched_at (99999) but the lower slot (50), so
  // listing and latest follow slot alone: by-slot (100), by-time, low (10).
  auto late_slot = tx("by-slot", "A", 100);
  late_slot.timestamp = 1;
  auto late_time = tx("by-time", "A", 50);
  late_time.timestamp = 999;
  late_time.fetched_at = 99999;
  insert(late_time);
  insert(late_slot);
  insert(tx("low", "A", 10));
  EXPECT_EQ(**block_on(store->get_latest_signature("A")), "by-slot");
  EXPECT_EQ(sigs(*block_on(store->get_by_address("A", 2, 0))), (std::vector<std::string>{"by-slot", "by-time"}));
  EXPECT_EQ(sigs(*block_on(store->get_by_address("A", 2, 2))), (std::vector<std::string>{"low"}));
}

TEST_F(History, PageSizeClampsAndCountIgnoresPaging) {
  // 120 rows for A and one for B; B's row must never appear in A's total.
  for (int i = 0; i < 120; ++i) insert(tx("s" + std::to_string(i), "A", i));
  insert(tx("other", "B", 1));
  struct Case {
    std::optional<std::uint32_t> limit, offset;
    std::size_t rows;
  };
  // No limit gives 20, 500 is cut to 100, 0 gives none, offset 100 leaves 20 of 120, offset 120
  // leaves none; the total stays 120 in every case.
  for (auto c : {Case{std::nullopt, std::nullopt, 20}, Case{500, std::nullopt, 100}, Case{0, std::nullopt, 0},
                 Case{50, 100, 20}, Case{10, 120, 0}}) {
    HistoryFilter f;
    f.limit = c.limit;
    f.offset = c.offset;
    auto page = filtered(f);
    EXPECT_EQ(page.rows.size(), c.rows) << c.limit.value_or(0) << "/" << c.offset.value_or(0);
    EXPECT_EQ(page.total, 120u);
  }
  // Default order is highest slot first, so s119 leads.
  EXPECT_EQ(filtered({}).rows.front().signature, "s119");
}

// Every page of a filtered listing is the slice LIMIT/OFFSET gives over the
// matches, highest slot first, whatever the offset.
TEST_F(History, PagesAreTheSlicesOfTheMatchesAtEveryOffset) {
  for (int i = 0; i < 60; ++i) {
    auto row = tx("s" + std::to_string(i), "A", i);
    // Slots 0, 3, …, 57 are Received (20 rows), leaving 40 Sent rows from s59 down to s1.
    row.direction = i % 3 == 0 ? "Received" : "Sent";
    insert(row);
  }
  HistoryFilter sent;
  sent.direction = "Sent";
  sent.limit = 100;
  const auto all = sigs(filtered(sent).rows);
  ASSERT_EQ(all.size(), 40u);
  EXPECT_EQ(all.front(), "s59");
  EXPECT_EQ(all.back(), "s1");
  // Offsets cover the start, the middle, the last match (39), exactly the end (40) and past it;
  // from and to are clamped, so offset 39 expects only s1 and offsets 40, 41 and 1000 expect an
  // empty page.
  for (std::uint32_t offset : {0u, 1u, 7u, 33u, 39u, 40u, 41u, 1000u}) {
    sent.limit = 7;
    sent.offset = offset;
    const auto page = filtered(sent);
    const auto from = std::min<std::size_t>(offset, all.size());
    const auto to = std::min<std::size_t>(from + 7, all.size());
    EXPECT_EQ(sigs(page.rows), std::vector<std::string>(all.begin() + from, all.begin() + to)) << offset;
    EXPECT_EQ(page.total, 40u) << offset;
  }
}

TEST_F(History, FiltersMatchExactlyAndNullsNeverMatch) {
  auto a = tx("a", "A", 1);
  a.amount = 15;
  a.timestamp = 100;
  a.counterparty = "X";
  a.token_mint = "M";
  auto b = tx("b", "A", 2);
  b.amount = 14;
  b.timestamp = 200;
  b.direction = "Received";
  // c has no amount or timestamp, so any amount or time bound must exclude it.
  auto c = tx("c", "A", 3);  // amount and timestamp NULL
  for (auto& r : {a, b, c}) insert(r);

  auto with = [](auto set) {
    HistoryFilter f;
    set(f);
    return f;
  };
  // "+15" parses to 15 and the bound is inclusive: a (15) matches, b (14) does not; max 14
  // likewise keeps only b.
  EXPECT_EQ(sigs(filtered(with([](HistoryFilter& f) { f.min_amount = "+15"; })).rows), std::vector<std::string>{"a"});
  EXPECT_EQ(sigs(filtered(with([](HistoryFilter& f) { f.max_amount = "14"; })).rows), std::vector<std::string>{"b"});
  // The lowest possible minimum still excludes c's NULL amount; a and b come back in slot order, b
  // first.
  EXPECT_EQ(sigs(filtered(with([](HistoryFilter& f) { f.min_amount = "-9223372036854775808"; })).rows),
            (std::vector<std::string>{"b", "a"}));
  // after and before bound the timestamp: 150 splits a (100) from b (200).
  EXPECT_EQ(sigs(filtered(with([](HistoryFilter& f) { f.after = 150; })).rows), std::vector<std::string>{"b"});
  EXPECT_EQ(sigs(filtered(with([](HistoryFilter& f) { f.before = 150; })).rows), std::vector<std::string>{"a"});
  // b is Received, so Sent keeps c and a, highest slot first.
  EXPECT_EQ(sigs(filtered(with([](HistoryFilter& f) { f.direction = "Sent"; })).rows), (std::vector<std::string>{"c", "a"}));
  // Several filters combine with AND: only a has both counterparty X and mint M.
  EXPECT_EQ(sigs(filtered(with([](HistoryFilter& f) {
                   f.counterparty = "X";
                   f.token_mint = "M";
                 })).rows),
            std::vector<std::string>{"a"});
}

TEST_F(History, FilterTextsAreBoundNeverSpliced) {
  insert(tx("a", "A", 1));
  HistoryFilter f;
  // Quote characters in filter texts are compared literally, so these strings match no row.
  f.direction = "Sent' OR '1'='1";
  f.counterparty = "'; DROP TABLE transaction_history; --";
  EXPECT_EQ(filtered(f).total, 0u);
  // The wallet address is bound the same way, so this text matches no wallet.
  EXPECT_EQ(filtered({}, "A' OR '1'='1").total, 0u);
  // The unfiltered count is still 1: the earlier texts changed nothing in the table.
  EXPECT_EQ(filtered({}).total, 1u);
}

TEST_F(History, WhereTextAndBindingOrder) {
  HistoryFilter f;
  f.before = 9;
  f.token_mint = "M";
  f.after = 3;
  f.direction = "Sent";
  // Members were set in a scrambled order; the clause order checked below is fixed whatever order
  // the filter's members are set in.
  auto w = build_history_where("ADDR", f);
  ASSERT_TRUE(w);
  // after maps to timestamp >= and before to timestamp <=, so both bounds are inclusive.
  EXPECT_EQ(w->sql, "wallet_address = ? AND direction = ? AND token_mint = ? AND timestamp >= ? AND timestamp <= ?");
  // values lines up one to one with the placeholders; text entries point into text_values by
  // text_index while integers are held inline, so values[3] is after (3) and values[4] is before
  // (9).
  ASSERT_EQ(w->values.size(), 5u);
  EXPECT_EQ(w->text_values[w->values[0].text_index], "ADDR");
  EXPECT_EQ(w->values[3].integer, 3);
  EXPECT_EQ(w->values[4].integer, 9);
}

TEST(HistoryFilterConversion, CarriesEveryMember) {
  zere_zover::TxFilter f;
  f.direction = "Sent";
  f.min_amount = "1";
  f.max_amount = "2";
  f.counterparty = "C";
  f.token_mint = "M";
  f.after = 3;
  f.before = 4;
  f.limit = 5;
  f.offset = 6;
  // Each TxFilter member must reach the HistoryFilter unchanged, the unsigned limit and offset
  // included.
  auto h = to_history_filter(f);
  EXPECT_EQ(h.direction, "Sent");
  EXPECT_EQ(h.min_amount, "1");
  EXPECT_EQ(h.max_amount, "2");
  EXPECT_EQ(h.counterparty, "C");
  EXPECT_EQ(h.token_mint, "M");
  EXPECT_EQ(h.after, 3);
  EXPECT_EQ(h.before, 4);
  EXPECT_EQ(h.limit, 5u);
  EXPECT_EQ(h.offset, 6u);
}

TEST(AmountFilterText, ExactParseTexts) {
  struct Case {
    const char* text;
    std::expected<std::int64_t, std::string> want;
  };
  // A leading + or - and leading zeros are accepted; empty text, a bare sign, a decimal point,
  // leading space and values beyond the int64 range each fail with their own message.
  const Case cases[] = {
      {"15", 15},
      {"+15", 15},
      {"-7", -7},
      {"007", 7},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"", std::unexpected("cannot parse integer from empty string")},
      {"+", std::unexpected("invalid digit found in string")},
      {"-", std::unexpected("invalid digit found in string")},
      {"1.5", std::unexpected("invalid digit found in string")},
      {" 1", std::unexpected("invalid digit found in string")},
      {"9223372036854775808", std::unexpected("number too large to fit in target type")},
      {"-9223372036854775809", std::unexpected("number too small to fit in target type")},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_i64_text(c.text), c.want) << c.text;
}

TEST_F(History, BadAmountTextFailsBeforeAnyQuery) {
  HistoryFilter f;
  f.min_amount = "1.5";
  f.max_amount = "x";
  // Both amounts are bad, and the error names min_amount, so min_amount is parsed before
  // max_amount and the first failure is reported.
  auto page = block_on(store->get_filtered("A", f));
  ASSERT_FALSE(page);
  EXPECT_EQ(page.error().to_string(), "parse error: invalid min_amount: invalid digit found in string");
  // With min_amount gone, the max_amount error surfaces, with the reason from parse_i64_text after
  // the member name.
  f.min_amount.reset();
  f.max_amount = "9223372036854775808";
  EXPECT_EQ(block_on(store->get_filtered("A", f)).error().to_string(),
            "parse error: invalid max_amount: number too large to fit in target type");
  f.max_amount = "";
  EXPECT_EQ(block_on(store->get_filtered("A", f)).error().to_string(),
            "parse error: invalid max_amount: cannot parse integer from empty string");
}

// A page's count and the rows its offset skips come from one walk of the
// history index alone: a count that read every matching row of the table grew
// with the table, not with the matches (32x for 10x the rows).
TEST_F(History, CountAndSkippedRowsComeFromTheIndexForEveryFilter) {
  auto c = side();
  // Joins the detail column of every EXPLAIN QUERY PLAN row into one text, so a search can check
  // for index use or sorting anywhere in the plan.
  auto plan_of = [&](const std::string& sql) {
    auto plan = query_all(c, "EXPLAIN QUERY PLAN " + sql, [](Statement&) {},
                          [](const Statement& s) { return s.text("detail"); });
    EXPECT_TRUE(plan);
    std::string all;
    for (auto& d : plan.value_or(std::vector<std::string>{})) all += d + "\n";
    return all;
  };
  HistoryFilter direction, amounts, counterparty, token, times, everything;
  direction.direction = "Sent";
  amounts.min_amount = "1000";
  amounts.max_amount = "5000";
  counterparty.counterparty = "B";
  token.token_mint = "M";
  times.after = 10;
  times.before = 20;
  everything = amounts;
  everything.direction = "Received";
  everything.counterparty = "B";
  everything.token_mint = "M";
  everything.after = 1;
  // Covers no filter, each filter alone, and nearly all of them combined (everything has after but
  // no before); the walk must read only the covering index every time.
  for (const auto& filter : {HistoryFilter{}, direction, amounts, counterparty, token, times, everything}) {
    auto where = build_history_where("A", filter);
    ASSERT_TRUE(where);
    // Names the WHERE text in any failure, so it shows which filter lost the index.
    SCOPED_TRACE(where->sql);
    const std::string walk = plan_of(history_walk_sql(*where));
    EXPECT_NE(walk.find("USING COVERING INDEX idx_txh_history"), std::string::npos) << walk;
    // The index gives the order: no sort of the matches per page.
    EXPECT_EQ(walk.find("TEMP B-TREE"), std::string::npos) << walk;
  }
}

}  // namespace
