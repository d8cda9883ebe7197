// History queries over 100,000 cached rows of 50 addresses, and 10,000 single
// inserts through the store, each operation through the pool as the daemon uses it.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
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

namespace {

using namespace vorn_db;

constexpr int kAddresses = 50;
constexpr int kRows = 100'000;

using vorn_bench::history_address;

// One io_context reused across iterations, so the figures are the store's.
template <class T>
T run(boost::asio::io_context& io, boost::asio::awaitable<T> op) {
  std::optional<T> out;
  auto wrapper = [](boost::asio::awaitable<T> inner, std::optional<T>& result) -> boost::asio::awaitable<void> {
    result.emplace(co_await std::move(inner));
  };
  boost::asio::co_spawn(io, wrapper(std::move(op), out), boost::asio::detached);
  io.restart();
  io.run();
  return std::move(*out);
}

struct Fixture {
  Fixture() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorn-db-bench-XXXXXX").string();
    dir = ::mkdtemp(pattern.data());
    db.emplace(*block_on(RequestDb::open(dir / "vorn.db")));
    (void)block_on(run_all_migrations(db->pool()));
    auto c = Connection::open(dir / "vorn.db");
    if (!c || !vorn_bench::fill_history(*c, kRows, kAddresses)) std::abort();
    auto plan = query_all(*c,
                          "EXPLAIN QUERY PLAN SELECT * FROM transaction_history WHERE wallet_address = ? AND "
                          "direction = ? ORDER BY slot DESC LIMIT ? OFFSET ?",
                          [](Statement&) {}, [](const Statement& s) { return s.text("detail"); });
    for (auto& d : *plan) query_plan += d + "; ";
  }
  ~Fixture() {
    db.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::filesystem::path dir;
  std::optional<RequestDb> db;
  std::string query_plan;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_GetFiltered(benchmark::State& state) {
  auto& f = fixture();
  TransactionDb store(f.db->pool());
  boost::asio::io_context io;
  int i = 0;
  for (auto _ : state) {
    HistoryFilter filter;
    filter.direction = "Sent";
    filter.min_amount = "1000";
    filter.limit = 20;
    filter.offset = static_cast<std::uint32_t>(i % 3) * 20;
    auto page = run(io, store.get_filtered(history_address(i++ % kAddresses), filter));
    benchmark::DoNotOptimize(page);
  }
  state.SetLabel("plan: " + f.query_plan);
}
BENCHMARK(BM_GetFiltered)->Unit(benchmark::kMicrosecond);


// The same page query straight on a connection of the calling thread: the
// difference to BM_GetFiltered is what the pool's hand-off costs.
void BM_GetFilteredDirect(benchmark::State& state) {
  auto& f = fixture();
  auto c = Connection::open(f.dir / "vorn.db");
  if (state.range(0) == 1) (void)c->exec("PRAGMA cache_size = -65536");
  if (state.range(0) == 2) (void)c->exec("PRAGMA mmap_size = 268435456");
  int i = 0;
  for (auto _ : state) {
    HistoryFilter filter;
    filter.direction = "Sent";
    filter.min_amount = "1000";
    auto where = build_history_where(history_address(i++ % kAddresses), filter);
    auto rows = query_all(*c, "SELECT * FROM transaction_history WHERE " + where->sql + " ORDER BY slot DESC LIMIT 20",
                          [&](Statement& s) {
                            s.bind(1, where->text_values[0]).bind(2, where->text_values[1]).bind(3, std::int64_t{1000});
                          },
                          [](const Statement& s) { return s.text("signature"); });
    benchmark::DoNotOptimize(rows);
  }
}
// tuning 0: SQLite's defaults (what the pool uses); 1: a 64 MiB page cache; 2: memory-mapped reads.
BENCHMARK(BM_GetFilteredDirect)->Unit(benchmark::kMicrosecond)->ArgName("tuning")->Arg(0)->Arg(1)->Arg(2);

void BM_GetByAddress(benchmark::State& state) {
  auto& f = fixture();
  TransactionDb store(f.db->pool());
  boost::asio::io_context io;
  int i = 0;
  for (auto _ : state) {
    auto rows = run(io, store.get_by_address(history_address(i++ % kAddresses), 200, 0));
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_GetByAddress)->Unit(benchmark::kMicrosecond);

void BM_Insert10k(benchmark::State& state) {
  auto& f = fixture();
  TransactionDb store(f.db->pool());
  boost::asio::io_context io;
  int round = 0;
  for (auto _ : state) {
    for (int i = 0; i < 10'000; ++i) {
      TransactionRow row;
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

BENCHMARK_MAIN();
