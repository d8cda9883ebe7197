// History queries over 100,000 and 1,000,000 cached rows of 50 addresses, and
// 10,000 single inserts through the store, each operation through the pool as
// the daemon uses it. The filtered page is also run in the earlier shape (the
// index of (wallet_address, slot DESC) alone, whose count read every matching
// row of the table) on the same database, and both are printed side by side.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "db/block_on.hpp"
#include "db/request_db.hpp"
#include "db/schema.hpp"
#include "db/statements.hpp"
#include "db/transaction_db.hpp"
#include "support/history_rows.hpp"
#include "support/side_by_side.hpp"

namespace {

using namespace vorn_db;

// Rows are spread over this many addresses, so 1,000,000 rows give each address 20,000 rows.
constexpr int kAddresses = 50;

using vorn_bench::history_address;

// One io_context reused across iterations, so the figures are the store's.
template <class T>
T run(boost::asio::io_context& io, boost::asio::awaitable<T> op) {
  // Runs op to completion on the reused io_context and moves its result out of `out`. The wrapper
  // coroutine is what stores the awaited value into `out`.
  std::optional<T> out;
  auto wrapper = [](boost::asio::awaitable<T> inner, std::optional<T>& result) -> boost::asio::awaitable<void> {
    result.emplace(co_await std::move(inner));
  };
  boost::asio::co_spawn(io, wrapper(std::move(op), out), boost::asio::detached);
  // A previous run() leaves the context stopped, and run() would then return at once with `out`
  // still empty; restart clears that.
  io.restart();
  io.run();
  return std::move(*out);
}

// A migrated database in a fresh temporary directory, filled with `rows` history rows plus the
// extra earlier index that only the earlier-shape benchmark names.
struct Fixture {
  explicit Fixture(int rows) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorn-db-bench-XXXXXX").string();
    dir = ::mkdtemp(pattern.data());
    db.emplace(*block_on(RequestDb::open(dir / "vorn.db")));
    (void)block_on(run_all_migrations(db->pool()));
    // The fill goes through a separate connection rather than the pool, so building the table is
    // set-up and is not measured.
    auto c = Connection::open(dir / "vorn.db");
    if (!c || !vorn_bench::fill_history(*c, rows, kAddresses)) std::abort();
    // The earlier index, for the earlier shape's figures only.
    if (!c->exec("CREATE INDEX idx_txh_address_slot ON transaction_history(wallet_address, slot DESC)")) std::abort();
  }
  // The store is closed before its directory is removed; removal errors land in ec and are
  // ignored.
  ~Fixture() {
    db.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::filesystem::path dir;
  std::optional<RequestDb> db;
};

// Keeps one Fixture per row count for the whole process, built on first use. The 100,000-row
// database is shared by BM_FilteredPage, BM_GetByAddress and BM_Insert10k, so the rows
// BM_Insert10k adds stay in that same file.
Fixture& fixture(int rows) {
  static std::map<int, std::unique_ptr<Fixture>> fixtures;
  auto& f = fixtures[rows];
  if (!f) f = std::make_unique<Fixture>(rows);
  return *f;
}

// What agents and clients ask most: sent transfers above an amount, 20 a page.
HistoryFilter sent_above(std::uint32_t offset) {
  // Two rows in three are Sent, and amounts are (i * 7919) % 1,000,000, so this filter keeps
  // almost every Sent row.
  HistoryFilter filter;
  filter.direction = "Sent";
  filter.min_amount = "1000";
  filter.limit = 20;
  filter.offset = offset;
  return filter;
}

void BM_FilteredPage(benchmark::State& state) {
  auto& f = fixture(static_cast<int>(state.range(0)));
  TransactionDb store(f.db->pool());
  boost::asio::io_context io;
  // Each iteration queries the next address in turn, cycling through all 50. range(0) picks the
  // fixture's row count and range(1) the page offset.
  int i = 0;
  for (auto _ : state) {
    auto page = run(io, store.get_filtered(history_address(i++ % kAddresses),
                                           sent_above(static_cast<std::uint32_t>(state.range(1)))));
    if (!page || page->total == 0) state.SkipWithError("no page");
    benchmark::DoNotOptimize(page);
  }
}

// The earlier shape on a reader connection as the pool's (no memory map): the
// same count and page, held to the earlier index.
void BM_FilteredPageEarlierIndex(benchmark::State& state) {
  // Opens its own read-only connection without a memory map, matching the pool's readers described
  // above, so only the index and query shape differ.
  auto& f = fixture(static_cast<int>(state.range(0)));
  auto c = Connection::open(f.dir / "vorn.db");
  if (!c || !c->exec("PRAGMA query_only = 1; PRAGMA mmap_size = 0")) std::abort();
  const auto offset = static_cast<std::int64_t>(state.range(1));
  int i = 0;
  for (auto _ : state) {
    // The filter is built with offset 0 because the offset is bound separately as parameter 4 of
    // the page query. Parameters 1 to 3 are the builder's two text values and the amount 1000.
    auto where = build_history_where(history_address(i++ % kAddresses), sent_above(0));
    auto bind = [&](Statement& s) {
      s.bind(1, where->text_values[0]).bind(2, where->text_values[1]).bind(3, std::int64_t{1000});
    };
    // The count and the page run as two separate queries, both held by INDEXED BY to the earlier
    // (wallet_address, slot DESC) index.
    auto count = query_optional(*c,
                                "SELECT COUNT(*) FROM transaction_history INDEXED BY idx_txh_address_slot WHERE " +
                                    where->sql,
                                bind, [](const Statement& s) { return s.integer_at(0); });
    auto rows = query_all(*c,
                          "SELECT * FROM transaction_history INDEXED BY idx_txh_address_slot WHERE " + where->sql +
                              " ORDER BY slot DESC LIMIT 20 OFFSET ?",
                          [&](Statement& s) {
                            bind(s);
                            s.bind(4, offset);
                          },
                          [](const Statement& s) { return s.text("signature"); });
    if (!count || !rows) state.SkipWithError("query failed");
    benchmark::DoNotOptimize(rows);
  }
}

// rows, offset: at 1,000,000 rows an address has about 13,300 matches.
void page_cases(benchmark::internal::Benchmark* b) {
  // At 1,000,000 rows each address has 20,000 rows, about two thirds of them Sent, which is
  // roughly 13,300 matches. Offset 13,000 is therefore close to the last page.
  b->ArgNames({"rows", "offset"});
  b->Args({100'000, 0});
  b->Args({1'000'000, 0});
  b->Args({1'000'000, 6'000});
  b->Args({1'000'000, 13'000});
  b->Unit(benchmark::kMicrosecond);
}
// Both benchmarks take the same cases, so their names line up, for example
// "BM_FilteredPage/rows:1000000/offset:0", for the comparison in main.
BENCHMARK(BM_FilteredPage)->Apply(page_cases);
BENCHMARK(BM_FilteredPageEarlierIndex)->Apply(page_cases);

void BM_GetByAddress(benchmark::State& state) {
  auto& f = fixture(100'000);
  TransactionDb store(f.db->pool());
  boost::asio::io_context io;
  int i = 0;
  for (auto _ : state) {
    // Fetches up to 200 rows from offset 0 of one address's history in the 100,000-row database.
    auto rows = run(io, store.get_by_address(history_address(i++ % kAddresses), 200, 0));
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_GetByAddress)->Unit(benchmark::kMicrosecond);

// One timed iteration of 10,000 single inserts, each a separate awaited store call through the
// pool.
void BM_Insert10k(benchmark::State& state) {
  auto& f = fixture(100'000);
  TransactionDb store(f.db->pool());
  boost::asio::io_context io;
  int round = 0;
  for (auto _ : state) {
    for (int i = 0; i < 10'000; ++i) {
      TransactionRow row;
      // `round` keeps signatures unique if more iterations run, for example "new0-0" versus
      // "new1-0". Slots from 200,000 lie above every filled slot.
      row.signature = "new" + std::to_string(round) + "-" + std::to_string(i);
      row.wallet_address = history_address(i % kAddresses);
      row.slot = 200'000 + i;
      row.direction = "Sent";
      row.amount = i;
      row.fetched_at = 1;
      auto r = run(io, store.insert(std::move(row)));
      benchmark::DoNotOptimize(r);
    }
    ++round;
  }
}
BENCHMARK(BM_Insert10k)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  // After the run, prints each filtered-page case beside its earlier-index twin; a case missing
  // either figure is skipped.
  return vorn_bench::run_side_by_side(argc, argv, [](const vorn_bench::Figures& figures) {
    std::printf("\nA filtered page (count + 20 rows) beside the earlier index, same run and database:\n");
    for (const char* args : {"rows:100000/offset:0", "rows:1000000/offset:0", "rows:1000000/offset:6000",
                             "rows:1000000/offset:13000"}) {
      const std::string name = args;
      auto vorn = figures.find("BM_FilteredPage/" + name), earlier = figures.find("BM_FilteredPageEarlierIndex/" + name);
      if (vorn == figures.end() || earlier == figures.end()) continue;
      vorn_bench::print_comparison(name, vorn->second, earlier->second, "earlier index",
                                   name.starts_with("rows:1000000") ? "<= 5 ms" : "(reference)");
    }
    auto first = figures.find("BM_FilteredPage/rows:1000000/offset:0");
    auto deep = figures.find("BM_FilteredPage/rows:1000000/offset:13000");
    if (first != figures.end() && deep != figures.end()) {
      // The ratio shows how the page cost grows with depth; for example, 2.0 ms against 1.0 ms
      // prints 2.00x.
      std::printf("| deepest page / first page at 1,000,000 rows: %.2fx (goal: flat)\n", deep->second / first->second);
    }
  });
}
