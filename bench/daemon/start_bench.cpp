// How long the daemon takes from spawn to its first answer on the client
// socket, after a clean stop, over an empty database and over one of a million
// history rows: the start must not grow with the file (the full damage check
// runs after start then, beside the work). Five starts each, median and worst.
// Usage: bench_daemon_start [--quick]   (--quick: 100,000 rows, three starts)
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

#include <fmt/core.h>

#include "daemon/daemon_process.hpp"
#include "db/block_on.hpp"
#include "db/connection.hpp"
#include "db/request_db.hpp"
#include "db/schema.hpp"
#include "support/history_rows.hpp"
#include "support/temp_dir.hpp"

using namespace dadur::test;
using Clock = std::chrono::steady_clock;
using Action = zere_zover::DaemonAction;

namespace {

[[noreturn]] void die(const std::string& why) {
  std::fprintf(stderr, "bench_daemon_start: %s\n", why.c_str());
  std::exit(1);
}

ProcessOptions options_for(const std::filesystem::path& root, const std::filesystem::path& data) {
  ProcessOptions o;
  o.home = root / "home";
  o.stderr_file = root / "daemon.err";
  o.extra_env = {"VORN_DATA_DIR=" + data.string()};
  return o;
}

// Spawn to the first answered status command, in ms; the daemon then stops cleanly.
double one_start(const std::filesystem::path& root, const std::filesystem::path& data) {
  const auto sockets = root / "sockets";
  const auto started = Clock::now();
  VornProcess daemon({"daemon", "--socket-dir", sockets.string()}, options_for(root, data));
  while (!command_at(sockets / "vorn.sock", Action{Action::DaemonStatus{}})) {
    if (Clock::now() - started > std::chrono::seconds(60)) die("the daemon did not answer: " + daemon.stderr_text());
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  if (::kill(daemon.pid(), SIGTERM) != 0 || daemon.wait_exit(std::chrono::seconds(120)) != 0)
    die("the daemon did not stop cleanly");
  return ms;
}

// A migrated database of `rows` history rows, left after a clean stop.
void prepare(const std::filesystem::path& root, const std::filesystem::path& data, int rows) {
  using namespace vorn_db;
  {
    auto db = block_on(RequestDb::open(data / "vorn.db"));
    if (!db || !block_on(run_all_migrations(db->pool()))) die("database");
    if (rows > 0) {
      auto c = Connection::open(data / "vorn.db");
      if (!c || !vorn_bench::fill_history(*c, rows, 1000)) die("history rows");
    }
  }
  (void)one_start(root, data);  // the daemon's own first start (its migrations), not measured
}

void measure(const std::string& what, int rows, int starts) {
  vorn_test::TempDir root("vorn-bench-start");
  const auto data = root.path() / "data";
  prepare(root.path(), data, rows);
  std::vector<double> ms;
  for (int i = 0; i < starts; ++i) ms.push_back(one_start(root.path(), data));
  std::sort(ms.begin(), ms.end());
  const auto mib = static_cast<double>(std::filesystem::file_size(data / "vorn.db")) / (1024.0 * 1024.0);
  std::printf("%-60s %10s   %s\n", fmt::format("start to first answer, {} ({:.0f} MiB), median", what, mib).c_str(),
              fmt::format("{:.1f} ms (max {:.1f})", ms[ms.size() / 2], ms.back()).c_str(), "<= 100 ms");
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  const int starts = quick ? 3 : 5;
  measure("empty database", 0, starts);
  measure(quick ? "100,000 history rows" : "1,000,000 history rows", quick ? 100'000 : 1'000'000, starts);
  return 0;
}
