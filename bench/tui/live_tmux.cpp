// `vorn tui` on the Requests tab in tmux (200x60), with a real daemon over a
// database of 10,000 requests and 20 pinned wallets (or as many pinned wallets
// and active keys as the two arguments say: `bench_tui_live 3000 3000`, each
// then in the sidebar), measured from outside:
//  1. the interface's idle CPU over 10 s (/proc/PID/stat; goal at most 3 % of a core);
//  2. how long a key takes to show, alone and right after a burst of 100 agent
//     requests (goal 200 ms), and how long until all 100 are listed; five
//     rounds each, as the figures of a loaded machine scatter;
//  3. with keys, the idle CPU again on the Keys tab (goal: as with few keys).
// The key times include tmux's send-keys and capture-pane round trips.
#include <cstdio>

#include "daemon/flood_scenario.hpp"
#include "db/block_on.hpp"
#include "db/request_db.hpp"
#include "db/schema.hpp"
#include "db/slk_db.hpp"
#include "db/time_text.hpp"
#include "db/wallet_convert.hpp"
#include "db/wallet_db.hpp"
#include "sample_data.hpp"
#include "tui/tmux_harness.hpp"
#include "test_paths.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using vorn_test::TmuxHarness;
using vorn_test::shell_quote;

constexpr std::size_t kRequests = 10'000;
constexpr int kBurst = 100;
constexpr int kRounds = 5;

// Run by the pool inside its own transaction.
std::expected<void, vorn_db::DbError> insert_requests(vorn_db::Connection& conn) {
  for (const auto& r : vorn_bench::stored_requests(kRequests)) {
    auto stmt = conn.prepare(
        "INSERT INTO requests (id, action, description, status, received_at, decided_at, tx_signature)\n"
        "VALUES (?, ?, ?, ?, ?, ?, ?)");
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, r.id).bind(2, r.action).bind(3, r.description).bind(4, vorn_db::stored_text(r.status));
    stmt->bind(5, vorn_db::utc_text(r.received_at));
    stmt->bind(6, r.decided_at ? std::optional(vorn_db::utc_text(*r.decided_at)) : std::nullopt);
    stmt->bind(7, r.tx_signature);
    if (auto done = stmt->execute(); !done) return std::unexpected(done.error());
  }
  return {};
}

// The database the daemon and the interface will open, filled before either starts.
bool seed(const std::filesystem::path& data_dir, std::size_t wallet_count, std::size_t key_count) {
  using vorn_db::block_on;
  const auto failed = [](const char* step, const vorn_db::DbError& e) {
    std::fprintf(stderr, "%s: %s\n", step, e.to_string().c_str());
    return false;
  };
  auto path = vorn_db::RequestDb::default_db_path(data_dir);
  if (!path) return failed("database path", path.error());
  auto db = block_on(vorn_db::RequestDb::open(*path));
  if (!db) return failed("database", db.error());
  if (auto migrated = block_on(vorn_db::run_all_migrations(db->pool())); !migrated) {
    return failed("migrations", migrated.error());
  }
  if (auto filled = block_on(db->pool().run(insert_requests)); !filled) return failed("requests", filled.error());
  const vorn_db::WalletDb wallets(db->pool());
  for (const auto& w : vorn_bench::pinned_wallets(wallet_count)) {
    vorn_db::EncryptedWalletRow secrets{vorn_codec::to_string(w.id), std::vector<std::uint8_t>(80, 1),
                                        std::vector<std::uint8_t>(16, 2), std::vector<std::uint8_t>(24, 3)};
    auto row = vorn_db::to_wallet_row(w);
    row.created_at = vorn_db::now_text();
    if (!block_on(wallets.insert_wallet(std::move(row), std::move(secrets)))) return false;
  }
  const vorn_db::SlkDb keys(db->pool());
  for (auto& k : vorn_bench::active_keys(key_count)) {
    if (auto kept = block_on(keys.insert_slk(std::move(k))); !kept) {
      std::fprintf(stderr, "key: %s\n", kept.error().to_string().c_str());
      return false;
    }
  }
  return true;
}

double core_percent(long ticks, Clock::duration over) {
  return 100.0 * static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK)) /
         std::chrono::duration<double>(over).count();
}

// Sends `key` and returns the ms until `shown` is on the screen, or -1.
double key_to_screen_ms(const TmuxHarness& h, const std::string& key, const std::string& shown) {
  const auto t0 = Clock::now();
  h.literal(key);
  if (!h.wait_for(shown, std::chrono::seconds(10))) return -1;
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The same round trip through tmux to `cat` in a second window: what the
// measuring itself costs.
double tmux_round_trip_ms(const TmuxHarness& h, const std::string& marker) {
  const auto t0 = Clock::now();
  (void)vorn_test::run_capture(h.tmux("send-keys -t main:1 -l " + marker));
  while (vorn_test::run_capture(h.tmux("capture-pane -p -t main:1")).find(marker) == std::string::npos) {
    if (Clock::now() - t0 > std::chrono::seconds(10)) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

int run(std::size_t wallet_count, std::size_t key_count) {
  TmuxHarness h;
  if (!seed(h.root() / "data", wallet_count, key_count)) {
    std::fprintf(stderr, "could not fill the database\n");
    return 1;
  }
  const auto out = h.out_dir().string();
  const std::string script = "sh -c 'echo $$ > " + out + "/pid; exec \"$0\" tui' " + shell_quote(VORN_EXE) + " 2> " +
                             out + "/stderr; exec sleep 600";
  if (!h.start(script, 200, 60) || !h.wait_for("Explorer", std::chrono::seconds(30))) {
    std::fprintf(stderr, "the interface did not start:\n%s\n", h.capture().c_str());
    return 1;
  }
  const pid_t tui = std::stoi(TmuxHarness::read_file(h.out_dir() / "pid"));
  const pid_t daemon = h.daemon_pid();
  h.literal(" ");
  h.literal("req");
  h.keys("Enter");
  const std::string all = "/" + std::to_string(kRequests);
  if (!h.wait_for(all, std::chrono::seconds(30))) {
    std::fprintf(stderr, "the Requests tab did not show %zu requests:\n%s\n", kRequests, h.capture().c_str());
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));  // let start-up work settle

  const long tui_before = dadur::flood::cpu_ticks(tui), daemon_before = dadur::flood::cpu_ticks(daemon);
  const auto started = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(10));
  const auto window = Clock::now() - started;
  const double tui_idle = core_percent(dadur::flood::cpu_ticks(tui) - tui_before, window);
  const double daemon_idle = core_percent(dadur::flood::cpu_ticks(daemon) - daemon_before, window);

  // Keys: the help popup opened and closed, alone and right after each burst.
  const std::string help = "Press Esc or ? to close";
  const auto key_shown_ms = [&] {
    const double ms = key_to_screen_ms(h, "?", help);
    h.keys("Escape");
    h.wait_gone(help);
    return ms;
  };
  std::vector<double> quiet, after_burst, listed;
  for (int i = 0; i < kRounds; ++i) quiet.push_back(key_shown_ms());
  std::vector<dadur::flood::Fds> agents(kRounds);
  for (int i = 0; i < kRounds; ++i) {
    const auto burst_at = Clock::now();
    dadur::flood::park_agents(agents[static_cast<std::size_t>(i)], h.sock_dir() / "link.sock", kBurst,
                              "burst" + std::to_string(i) + "-");
    after_burst.push_back(key_shown_ms());
    const std::string now_listed = "/" + std::to_string(kRequests + static_cast<std::size_t>((i + 1) * kBurst));
    if (!h.wait_for(now_listed, std::chrono::seconds(30))) {
      std::fprintf(stderr, "burst %d was not listed within 30 s:\n%s\n", i + 1, h.capture().c_str());
      return 1;
    }
    listed.push_back(std::chrono::duration<double, std::milli>(Clock::now() - burst_at).count());
  }
  std::vector<double> round_trips;
  h.run_in_window("exec cat");
  for (int i = 0; i < kRounds; ++i) round_trips.push_back(tmux_round_trip_ms(h, "m" + std::to_string(i)));

  const auto figures = [](const std::vector<double>& v) {
    return "median " + std::to_string(static_cast<int>(dadur::flood::percentile(v, 0.5))) + " ms, max " +
           std::to_string(static_cast<int>(*std::ranges::max_element(v))) + " ms";
  };
  std::printf("vorn tui, Requests tab, %zu requests, %zu pinned wallets, %zu active keys, 200x60 in tmux (%d rounds each)\n",
              kRequests, wallet_count, key_count, kRounds);
  std::printf("  idle CPU over 10 s: interface %.2f %% of a core (goal <= 3 %%), daemon %.2f %%\n", tui_idle,
              daemon_idle);
  std::printf("  key to screen, quiet: %s\n", figures(quiet).c_str());
  std::printf("  key to screen right after a burst of %d requests: %s (goal <= 200 ms)\n", kBurst,
              figures(after_burst).c_str());
  std::printf("  tmux itself (a key to `cat` in a second window): %s\n", figures(round_trips).c_str());
  std::printf("  a burst fully listed after: %s\n", figures(listed).c_str());
  if (key_count > 0) {
    h.literal(" ");
    if (!h.wait_for("Command Palette", std::chrono::seconds(10))) return 1;
    h.literal("keys");
    h.keys("Enter");
    const std::string title = " Keys (" + std::to_string(key_count) + ")";
    if (!h.wait_for(title, std::chrono::seconds(30))) {
      std::fprintf(stderr, "the Keys tab did not list %zu keys:\n%s\n", key_count, h.capture().c_str());
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long before = dadur::flood::cpu_ticks(tui);
    const auto from = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double keys_idle = core_percent(dadur::flood::cpu_ticks(tui) - before, Clock::now() - from);
    std::printf("  idle CPU over 10 s on the Keys tab (%zu keys): interface %.2f %% of a core (goal <= 3 %%)\n",
                key_count, keys_idle);
  }
  h.literal("q");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  dadur::flood::raise_open_files_limit();
  const std::size_t wallets = argc > 1 ? std::stoul(argv[1]) : 20;
  const std::size_t keys = argc > 2 ? std::stoul(argv[2]) : 0;
  return run(wallets, keys);
}
