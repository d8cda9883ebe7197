// The daemon and the bridge as a user meets them, each figure beside the peer
// or floor it is judged against, all measured in this run:
//   keyed agent requests (1 and 64 clients) against one fdatasync on the data
//   directory's disk plus one raw Unix-socket round trip; the status command
//   while ten wallets unlock; the daemon's memory after the unlocks; a history
//   page of 100,000 rows through the pool; the memory of 500 parked agent
//   requests and the status command beside them; `vorn link` spawn + MCP
//   initialize and peak memory against the official Node SDK server.
// Usage: bench_daemon [--quick]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fmt/core.h>

#include "daemon/flood_scenario.hpp"
#include "db/block_on.hpp"
#include "db/connection.hpp"
#include "db/request_db.hpp"
#include "db/schema.hpp"
#include "db/statements.hpp"
#include "db/transaction_db.hpp"
#include "json/write.hpp"
#include "proto/daemon_messages.hpp"
#include "proto/mcp_request.hpp"
#include "proto/relay_message.hpp"
#include "support/history_rows.hpp"
#include "test_paths.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using dadur::flood::connect_unix;
using dadur::flood::percentile;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

[[noreturn]] void die(const std::string& why) {
  std::fprintf(stderr, "bench_daemon: %s\n", why.c_str());
  std::exit(1);
}

bool write_all(int fd, const std::string& s) {
  std::size_t sent = 0;
  while (sent < s.size()) {
    auto n = ::send(fd, s.data() + sent, s.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// One line, or none at end of stream or after 30 s.
std::optional<std::string> read_line(int fd) {
  std::string out;
  char c[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 30'000) <= 0) return std::nullopt;
    auto n = ::read(fd, c, sizeof c);
    if (n <= 0) return std::nullopt;
    out.append(c, static_cast<std::size_t>(n));
    if (auto nl = out.find('\n'); nl != std::string::npos) return out.substr(0, nl);
  }
}

// A new connection per call, as the bridge and the command line do. The
// client socket also pushes events (a request arrived) to every connection:
// those lines are passed over.
std::optional<std::string> round_trip(const fs::path& socket, const std::string& line) {
  int fd = connect_unix(socket);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> reply;
  if (write_all(fd, line + "\n")) {
    std::string pending;
    char c[4096];
    while (!reply) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 30'000) <= 0) break;
      auto n = ::read(fd, c, sizeof c);
      if (n <= 0) break;
      pending.append(c, static_cast<std::size_t>(n));
      for (auto nl = pending.find('\n'); nl != std::string::npos && !reply; nl = pending.find('\n')) {
        std::string one = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        if (!one.starts_with(R"({"event":)")) reply = std::move(one);
      }
    }
  }
  ::close(fd);
  return reply;
}

vorn_json::Value command(const fs::path& socket, zere_zover::DaemonAction action) {
  zere_zover::DaemonCommand c{"bench", std::move(action)};
  auto line = round_trip(socket, zere_zover::to_json(c));
  if (!line) die("no answer from the client socket");
  auto r = zere_zover::daemon_response_from_text(*line);
  if (!r || r->status != zere_zover::DaemonResponseStatus::Ok) die("command failed: " + *line);
  return r->data.value_or(vorn_json::Value());
}

struct Child {
  pid_t pid = -1;
  int in = -1;   // its standard input, when piped
  int out = -1;  // its standard output, when piped
};

Child spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, bool piped) {
  int to[2] = {-1, -1}, from[2] = {-1, -1};
  if (piped && (::pipe2(to, O_CLOEXEC) != 0 || ::pipe2(from, O_CLOEXEC) != 0)) die("pipe failed");
  pid_t pid = ::fork();
  if (pid < 0) die("fork failed");
  if (pid == 0) {
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(piped ? to[0] : null, 0);
    ::dup2(piped ? from[1] : null, 1);
    ::dup2(null, 2);
    for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  Child c;
  c.pid = pid;
  if (piped) {
    ::close(to[0]);
    ::close(from[1]);
    c.in = to[1];
    c.out = from[0];
  }
  return c;
}

// Peak resident memory in KiB, after the child has ended.
long reap(Child& c, std::chrono::milliseconds grace) {
  if (c.in >= 0) ::close(c.in);
  auto deadline = Clock::now() + grace;
  int status = 0;
  rusage ru{};
  for (;;) {
    pid_t r = ::wait4(c.pid, &status, WNOHANG, &ru);
    if (r == c.pid) break;
    if (Clock::now() > deadline) {
      ::kill(c.pid, SIGKILL);
      ::wait4(c.pid, &status, 0, &ru);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (c.out >= 0) ::close(c.out);
  return ru.ru_maxrss;
}

// Floors -----------------------------------------------------------------

// A raw round trip: connect, one line out, one line back, close.
std::vector<double> socket_round_trips(const fs::path& dir, int n) {
  auto path = dir / "echo.sock";
  int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, 128) != 0)
    die("echo socket");
  std::thread server([&] {
    for (int i = 0; i < n; ++i) {
      int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      if (auto line = read_line(fd)) write_all(fd, *line + "\n");
      ::close(fd);
    }
  });
  std::vector<double> out;
  const std::string line(200, 'x');
  for (int i = 0; i < n; ++i) {
    auto t = Clock::now();
    if (!round_trip(path, line)) die("echo round trip");
    out.push_back(ms_since(t));
  }
  server.join();
  ::close(listener);
  fs::remove(path);
  return out;
}

// A 4 KiB write and fdatasync of a file beside the database.
std::vector<double> fdatasyncs(const fs::path& dir, int n) {
  auto path = dir / "sync-probe";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) die("sync probe");
  std::string page(4096, 'p');
  std::vector<double> out;
  for (int i = 0; i < n; ++i) {
    auto t = Clock::now();
    if (::pwrite(fd, page.data(), page.size(), static_cast<off_t>((i % 16) * 4096)) < 0 || ::fdatasync(fd) != 0)
      die("fdatasync");
    out.push_back(ms_since(t));
  }
  ::close(fd);
  fs::remove(path);
  return out;
}

// The daemon -------------------------------------------------------------

// What the daemon holds in memory now, from its page tables (exact, where the
// status file's figure may lag): resident in all, of it anonymous (heap,
// stacks, caches) and file pages (code and libraries), in KiB.
struct Resident {
  long total = 0, anon = 0, file = 0;
};
Resident resident(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/smaps_rollup");
  Resident r;
  std::string line;
  auto field = [&](const char* name, long& out) {
    if (line.rfind(name, 0) == 0) out = std::stol(line.substr(std::string_view(name).size()));
  };
  while (std::getline(f, line)) {
    field("Rss:", r.total);
    field("Anonymous:", r.anon);
  }
  if (r.total == 0) die("cannot read the daemon's memory");
  r.file = r.total - r.anon;
  return r;
}

struct DaemonRun {
  fs::path root, sockets, data;
  Child child;
  fs::path client() const { return sockets / "vorn.sock"; }
  fs::path agent() const { return sockets / "link.sock"; }
};

DaemonRun start_daemon(const fs::path& root) {
  DaemonRun d;
  d.root = root;
  d.sockets = root / "s";
  d.data = root / "data";
  fs::create_directories(d.data);
  fs::create_directories(root / "config");
  d.child = spawn({VORN_EXE, "daemon", "--socket-dir", d.sockets.string()},
                  {"VORN_DATA_DIR=" + d.data.string(), "VORN_CONFIG_DIR=" + (root / "config").string(),
                   "HOME=" + root.string(), "VORN_LOG_LEVEL=error"},
                  false);
  for (int i = 0; i < 300; ++i) {
    int a = connect_unix(d.client()), b = connect_unix(d.agent());
    if (a >= 0) ::close(a);
    if (b >= 0) ::close(b);
    if (a >= 0 && b >= 0) return d;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  die("the daemon did not start");
}

std::string keyed_line(const std::string& token, int i) {
  zere_zover::McpRequestEnvelope e{token, zere_zover::McpRequest{zere_zover::McpRequest::WalletDetails{
                                              "bench-" + std::to_string(i), "bench"}}};
  return zere_zover::to_json(e);
}

bool keyed_ok(const std::optional<std::string>& reply) {
  return reply && reply->find("\"wallet_details\"") != std::string::npos;
}

void print_row(const std::string& measure, const std::string& now, const std::string& goal) {
  std::printf("| %-52s | %-48s | %s\n", measure.c_str(), now.c_str(), goal.c_str());
}

// Runs `job` n times on a thread of its own, each time woken by this one
// after `idle` (a request's hand-off to the database writer); without `idle`,
// back to back on this thread. Gives what each run measured.
std::vector<double> runs(int n, std::optional<std::chrono::microseconds> idle, const std::function<double(int)>& job) {
  std::vector<double> out(static_cast<std::size_t>(n));
  if (!idle) {
    for (int i = 0; i < n; ++i) out[static_cast<std::size_t>(i)] = job(i);
    return out;
  }
  std::mutex mu;
  std::condition_variable cv;
  int started = 0, finished = 0;  // protected by mu
  std::thread worker([&] {
    for (int i = 0; i < n; ++i) {
      {
        std::unique_lock lock(mu);
        cv.wait(lock, [&] { return started > i; });
      }
      double ms = job(i);
      std::lock_guard lock(mu);
      out[static_cast<std::size_t>(i)] = ms;
      finished = i + 1;
      cv.notify_all();
    }
  });
  for (int i = 0; i < n; ++i) {
    std::this_thread::sleep_for(*idle);
    std::unique_lock lock(mu);
    started = i + 1;
    cv.notify_all();
    cv.wait(lock, [&] { return finished > i; });
  }
  worker.join();
  return out;
}

// The storage part of a keyed request: its two rows (the id's claim and the
// use) committed by SQLite alone, with the daemon's connection settings, on the
// database the daemon left behind; back to back, or each on a thread that was
// idle for `idle` first, as the daemon's writer is between requests.
std::vector<double> bare_use_commits(const fs::path& db, int n, std::optional<std::chrono::microseconds> idle) {
  auto conn = vorn_db::Connection::open(db);
  if (!conn) die("cannot open the daemon's database: " + conn.error().to_string());
  auto key = vorn_db::query_optional(*conn, "SELECT id FROM slks LIMIT 1", [](vorn_db::Statement&) {},
                                     [](const vorn_db::Statement& s) { return s.text_at(0); });
  if (!key || !*key) die("no key in the daemon's database");
  std::mt19937_64 random(idle ? 7 : 42);
  auto uuid = [&] {
    return fmt::format("{:08x}-{:04x}-4{:03x}-a{:03x}-{:012x}", random() & 0xffffffff, random() & 0xffff,
                       random() & 0xfff, random() & 0xfff, random() & 0xffffffffffff);
  };
  const std::string now = "2026-12-14T13:06:21.971499017+00:00";
  const std::string prefix = idle ? "paced-" : "bare-";
  auto commit = [&](int i) {
    auto t = Clock::now();
    bool ok = conn->exec("BEGIN IMMEDIATE").has_value() &&
              vorn_db::execute(*conn, "INSERT INTO keyed_requests (id, received_at) VALUES (?, ?)",
                               [&](vorn_db::Statement& s) { s.bind(1, prefix + std::to_string(i)).bind(2, now); })
                  .has_value() &&
              vorn_db::execute(*conn,
                               "INSERT INTO slk_usage (id, slk_id, timestamp, operation, wallet_id, network, success) "
                               "VALUES (?, ?, ?, 'wallet_details', ?, 'solana', 1)",
                               [&](vorn_db::Statement& s) { s.bind(1, uuid()).bind(2, **key).bind(3, now).bind(4, uuid()); })
                  .has_value() &&
              conn->exec("COMMIT").has_value();
    if (!ok) die("bare commit failed");
    return ms_since(t);
  };
  auto all = runs(300 + n, idle, commit);
  return std::vector<double>(all.begin() + 300, all.end());
}

// History ----------------------------------------------------------------

std::vector<double> history_pages(const fs::path& dir, int n) {
  using namespace vorn_db;
  constexpr int kAddresses = 50, kRows = 100'000;
  using vorn_bench::history_address;
  auto db = block_on(RequestDb::open(dir / "history.db"));
  if (!db || !block_on(run_all_migrations(db->pool()))) die("history database");
  {
    auto c = Connection::open(dir / "history.db");
    if (!c || !vorn_bench::fill_history(*c, kRows, kAddresses)) die("history rows");
  }
  TransactionDb store(db->pool());
  std::vector<double> out;
  for (int i = 0; i < n; ++i) {
    HistoryFilter filter;
    filter.limit = 20;
    filter.offset = static_cast<std::uint32_t>(i % 3) * 20;
    auto t = Clock::now();
    auto page = block_on(store.get_filtered(history_address(i % kAddresses), filter));
    double took = ms_since(t);
    if (!page || page->rows.size() != 20) die("history page");
    if (i >= 10) out.push_back(took);
  }
  return out;
}

// The bridge -------------------------------------------------------------

struct StartUp {
  std::vector<double> ms;
  long peak_kib = 0;
};

// A server spawned as agent hosts do (posix_spawn: no copy of this process's page tables, which
// a fork of the bench would add to both servers' figures), standard error to /dev/null.
Child spawn_server(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  int to[2] = {-1, -1}, from[2] = {-1, -1};
  if (::pipe2(to, O_CLOEXEC) != 0 || ::pipe2(from, O_CLOEXEC) != 0) die("pipe failed");
  std::vector<std::string> env_text(env);
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    const auto name = entry.substr(0, entry.find('=') + 1);
    if (std::none_of(env.begin(), env.end(), [&](const std::string& mine) { return mine.starts_with(name); })) {
      env_text.emplace_back(entry);
    }
  }
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to[0], 0);
  posix_spawn_file_actions_adddup2(&actions, from[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  Child c;
  const int rc = ::posix_spawnp(&c.pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(to[0]);
  ::close(from[1]);
  if (rc != 0) die("cannot start " + argv[0]);
  c.in = to[1];
  c.out = from[0];
  return c;
}

// The peak resident memory of the program a child runs now (VmHWM belongs to the memory of the
// exec'd program; a spawning process's own size never enters it), in KiB.
long peak_kib(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(f, line);) {
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  die("no VmHWM for " + std::to_string(pid));
}

StartUp mcp_start_ups(const std::vector<std::string>& argv, const std::vector<std::string>& env, int n) {
  const std::string init =
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26",)"
      R"("capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})"
      "\n";
  StartUp s;
  for (int i = 0; i < n; ++i) {
    auto t = Clock::now();
    Child c = spawn_server(argv, env);
    if (::write(c.in, init.data(), init.size()) != static_cast<ssize_t>(init.size())) die("initialize write");
    auto reply = read_line(c.out);
    double took = ms_since(t);
    if (!reply || reply->find("\"result\"") == std::string::npos) die("no initialize answer from " + argv[0]);
    s.ms.push_back(took);
    s.peak_kib = std::max(s.peak_kib, peak_kib(c.pid));  // still running: it waits for more input
    reap(c, std::chrono::seconds(3));
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
  const int rounds = quick ? 200 : 1000;
  std::string pattern = (fs::temp_directory_path() / "vorn-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) die("mkdtemp");
  const fs::path root = pattern;

  DaemonRun d = start_daemon(root);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const Resident idle = resident(d.child.pid);

  auto wallet = command(d.client(), zere_zover::DaemonAction{zere_zover::DaemonAction::WalletCreate{
                                        "bench", std::nullopt, "solana"}});
  zere_zover::DaemonAction::SlkCreate key;
  key.name = "bench";
  key.wallet_ids = {wallet.find("id")->as_string()};
  key.duration_secs = 3600;
  key.can_balance = true;
  key.all_addresses = true;
  auto token = command(d.client(), zere_zover::DaemonAction{key}).find("token")->as_string();

  // Keyed requests, one client, against the floors measured now. The warm-up
  // brings the write-ahead log to its working size (about 1000 pages), which it
  // keeps from then on, restarts included.
  for (int i = 0; i < 300; ++i)
    if (!keyed_ok(round_trip(d.agent(), keyed_line(token, i)))) die("keyed request refused");
  std::vector<double> keyed;
  for (int i = 0; i < rounds; ++i) {
    auto t = Clock::now();
    auto reply = round_trip(d.agent(), keyed_line(token, 1000 + i));
    keyed.push_back(ms_since(t));
    if (!keyed_ok(reply)) die("keyed request failed: " + reply.value_or("(none)"));
  }
  auto rtt = percentile(socket_round_trips(root, rounds), 0.5);
  auto sync = percentile(fdatasyncs(d.data, quick ? 100 : 300), 0.5);
  auto keyed_p50 = percentile(keyed, 0.5);

  // Throughput with many clients, each answer a durable use.
  // Each request id is used once: every run and client has its own range.
  int run = 0;
  auto throughput = [&](int clients) {
    ++run;
    std::atomic<bool> stop{false};
    std::atomic<long> done{0}, failed{0};
    std::mutex first_mu;
    std::string first_failure;  // protected by first_mu
    std::vector<std::thread> threads;
    auto t = Clock::now();
    for (int c = 0; c < clients; ++c) {
      threads.emplace_back([&, c] {
        for (int i = 0; !stop; ++i) {
          auto reply = round_trip(d.agent(), keyed_line(token, 100'000'000 * run + 1'000'000 * (c + 1) + i));
          if (keyed_ok(reply)) {
            ++done;
          } else {
            ++failed;
            std::lock_guard lock(first_mu);
            if (first_failure.empty()) first_failure = reply.value_or("(no answer)");
          }
        }
      });
    }
    std::this_thread::sleep_for(std::chrono::seconds(quick ? 1 : 3));
    stop = true;
    for (auto& th : threads) th.join();
    if (failed > 0) die(fmt::format("{} keyed requests failed under load, first: {}", failed.load(), first_failure));
    return static_cast<double>(done) / (ms_since(t) / 1000.0);
  };
  double rps8 = throughput(8), rps64 = throughput(64);

  // The status command while ten wallets unlock.
  std::vector<std::string> locked;
  for (int i = 0; i < 10; ++i) {
    auto w = command(d.client(), zere_zover::DaemonAction{zere_zover::DaemonAction::WalletCreate{
                                     "locked-" + std::to_string(i), "pass-" + std::to_string(i), "solana"}});
    locked.push_back(w.find("id")->as_string());
  }
  const Resident before_unlocks = resident(d.child.pid);
  std::atomic<bool> unlocking{true};
  std::vector<double> status_ms;
  std::thread status([&] {
    zere_zover::DaemonCommand c{"status", zere_zover::DaemonAction{zere_zover::DaemonAction::DaemonStatus{}}};
    const std::string line = zere_zover::to_json(c);
    while (unlocking) {
      auto t = Clock::now();
      if (!round_trip(d.client(), line)) die("status failed");
      status_ms.push_back(ms_since(t));
    }
  });
  std::vector<std::thread> unlockers;
  auto unlock_start = Clock::now();
  for (int i = 0; i < 10; ++i)
    unlockers.emplace_back([&, i] {
      command(d.client(), zere_zover::DaemonAction{zere_zover::DaemonAction::UnlockWallet{
                              locked[static_cast<std::size_t>(i)], "pass-" + std::to_string(i)}});
    });
  for (auto& th : unlockers) th.join();
  double unlock_wall = ms_since(unlock_start);
  unlocking = false;
  status.join();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const Resident after_unlocks = resident(d.child.pid);

  // 500 agents whose requests wait for the human: what each parked request
  // holds in the daemon, and the status command meanwhile.
  constexpr int kParked = 500;
  const Resident before_parking = resident(d.child.pid);
  dadur::flood::Fds parked;
  dadur::flood::park_agents(parked, d.agent(), kParked, "parked-");
  std::size_t listed = 0;
  for (int i = 0; i < 200 && listed < kParked; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    listed = command(d.client(), zere_zover::DaemonAction{zere_zover::DaemonAction::ListRequests{}}).items().size();
  }
  if (listed < kParked) die(fmt::format("only {} of {} requests parked", listed, kParked));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const Resident with_parked = resident(d.child.pid);
  std::vector<double> parked_status_ms;
  {
    zere_zover::DaemonCommand c{"status", zere_zover::DaemonAction{zere_zover::DaemonAction::DaemonStatus{}}};
    const std::string line = zere_zover::to_json(c);
    for (int i = 0; i < (quick ? 300 : 1000); ++i) {
      auto t = Clock::now();
      if (!round_trip(d.client(), line)) die("status failed");
      parked_status_ms.push_back(ms_since(t));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  parked.close_all();

  ::kill(d.child.pid, SIGTERM);
  reap(d.child, std::chrono::seconds(10));
  auto bare = percentile(bare_use_commits(d.data / "vorn.db", rounds, std::nullopt), 0.5);
  auto paced = percentile(bare_use_commits(d.data / "vorn.db", rounds, std::chrono::microseconds(250)), 0.5);

  auto history = history_pages(root, quick ? 100 : 500);

  // The bridge against the official SDK server, alternating so both see the same load.
  const std::vector<std::string> link_env = {"VORN_SOCKET_PATH=" + (root / "none.sock").string(),
                                             "HOME=" + root.string(), "VORN_LOG_LEVEL=error"};
  StartUp link, node;
  for (int i = 0; i < (quick ? 3 : 10); ++i) {
    auto l = mcp_start_ups({VORN_EXE, "link"}, link_env, 3);
    link.ms.insert(link.ms.end(), l.ms.begin(), l.ms.end());
    link.peak_kib = std::max(link.peak_kib, l.peak_kib);
    auto n = mcp_start_ups({"node", VORN_PEERS_DIR "/mcp_sdk_server.js"}, {}, 1);
    node.ms.insert(node.ms.end(), n.ms.begin(), n.ms.end());
    node.peak_kib = std::max(node.peak_kib, n.peak_kib);
  }
  double link_p50 = percentile(link.ms, 0.5), node_p50 = percentile(node.ms, 0.5);

  std::error_code ec;
  fs::remove_all(root, ec);

  print_row("measure", "now (peer or floor in this run)", "goal");
  print_row("keyed agent request, 1 client, p50",
            fmt::format("{:.3f} ms ({:.2f}x fdatasync {:.3f} + socket RTT {:.3f})", keyed_p50,
                        keyed_p50 / (sync + rtt), sync, rtt),
            "<= 2x");
  print_row("  of it: the same two rows committed by SQLite alone",
            fmt::format("{:.3f} ms back to back, {:.3f} ms handed to a thread idle for 0.25 ms ({:.2f}x / {:.2f}x)",
                        bare, paced, bare / (sync + rtt), paced / (sync + rtt)),
            "(reference)");
  print_row("keyed requests, 8 / 64 clients", fmt::format("{:.0f} / {:.0f} req/s", rps8, rps64), ">= 5000 req/s");
  print_row("status p99 while 10 wallets unlock",
            fmt::format("{:.2f} ms (p50 {:.2f}, {} calls, unlocks took {:.0f} ms)", percentile(status_ms, 0.99),
                        percentile(status_ms, 0.5), status_ms.size(), unlock_wall),
            "<= 5 ms");
  print_row("daemon RSS 3 s after 10 unlocks",
            fmt::format("{:.1f} MB (anon {:.1f} + file {:.1f}; idle {:.1f} = {:.1f} + {:.1f}; before unlocks {:.1f})",
                        after_unlocks.total / 1024.0, after_unlocks.anon / 1024.0, after_unlocks.file / 1024.0,
                        idle.total / 1024.0, idle.anon / 1024.0, idle.file / 1024.0, before_unlocks.total / 1024.0),
            "<= idle + 10 MB");
  print_row("daemon memory per parked agent request",
            fmt::format("{:.1f} KB ({} parked: {:.1f} MB -> {:.1f} MB, anon {:.1f} -> {:.1f})",
                        static_cast<double>(with_parked.total - before_parking.total) * 1024.0 / 1000.0 / kParked,
                        kParked, before_parking.total / 1024.0, with_parked.total / 1024.0,
                        before_parking.anon / 1024.0, with_parked.anon / 1024.0),
            "<= 24 KB (earlier 23.8 KB)");
  print_row("status p99 with 500 parked requests",
            fmt::format("{:.2f} ms (p50 {:.2f}, {} calls)", percentile(parked_status_ms, 0.99),
                        percentile(parked_status_ms, 0.5), parked_status_ms.size()),
            "<= 5 ms");
  print_row("daemon RSS idle", fmt::format("{:.1f} MB (anon {:.1f} + file {:.1f})", idle.total / 1024.0,
                                           idle.anon / 1024.0, idle.file / 1024.0),
            "<= 15 MB");
  print_row("history page (count + 20) of 100,000 rows, p50",
            fmt::format("{:.3f} ms (p90 {:.3f})", percentile(history, 0.5), percentile(history, 0.9)), "<= 2 ms");
  print_row("vorn link spawn + MCP initialize, p50",
            fmt::format("{:.1f} ms ({:.1f}x faster than Node SDK server {:.1f} ms)", link_p50, node_p50 / link_p50,
                        node_p50),
            ">= 30x");
  print_row("vorn link peak RSS",
            fmt::format("{:.2f} MB (Node SDK server {:.1f} MB; earlier 6.5 MB)", link.peak_kib / 1024.0,
                        node.peak_kib / 1024.0),
            "<= 7 MB");
  return 0;
}
