// The web interface as a browser meets it, beside the floor measured in this
// run: node:http serving one small fixed page, the web interface's own page
// (the same bytes), and doing the status route's job (one fresh daemon
// connection per call) as plainly as Node can. One
// client on a kept-alive connection (GET / and GET /api/status, the latter
// through a real daemon), then 8 clients at once for a few seconds each.
// Usage: bench_web [--quick]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "daemon/daemon_process.hpp"
#include "daemon/flood_scenario.hpp"
#include "support/temp_dir.hpp"
#include "test_paths.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using dadur::flood::percentile;

// Prints the reason and exits with status 1; [[noreturn]] lets callers put it after a failed check
// with nothing following.
[[noreturn]] void die(const std::string& why) {
  std::fprintf(stderr, "bench_web: %s\n", why.c_str());
  std::exit(1);
}

// The Node floor as a child process with a pipe on its standard input (it ends
// when the pipe closes) and one on its output (where it prints its port).
class NodeFloor {
 public:
  // Starts node with the script, the daemon socket, the status command line and the saved page as
  // its arguments, then waits for the port it prints.
  NodeFloor(const std::filesystem::path& daemon_socket, const std::string& status_command,
            const std::filesystem::path& same_page) {
    int in[2], out[2];
    // Both pipes are close-on-exec, but the descriptors dup2 puts on 0 and 1 in the child are not,
    // so the child keeps only its standard input and output.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) die("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::string node = "node", script = VORN_NODE_PAGE_SERVER, socket = daemon_socket.string(),
                command = status_command, page = same_page.string();
    char* argv[] = {node.data(), script.data(), socket.data(), command.data(), page.data(), nullptr};
    // posix_spawnp looks node up on PATH; a nonzero result means it could not be started.
    if (::posix_spawnp(&pid_, "node", &actions, nullptr, argv, environ) != 0) die("cannot start node");
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    // The parent keeps only the write end of the input pipe; the child's end was closed above, so
    // closing this one in the destructor gives node end of input.
    stdin_ = in[1];
    std::string line;
    char c = 0;
    pollfd p{out[0], POLLIN, 0};
    // Reads one byte at a time until a newline arrives; a 10 s wait with nothing to read, end of
    // file or a failed read also stops it.
    while (line.find('\n') == std::string::npos && ::poll(&p, 1, 10'000) > 0 && ::read(out[0], &c, 1) == 1)
      line += c;
    ::close(out[0]);
    // atoi of the line: "43125\n" gives 43125, while an empty or non-numeric line gives 0 and is
    // rejected.
    port_ = static_cast<unsigned short>(std::atoi(line.c_str()));
    if (port_ == 0) die("node printed no port");
  }
  // Closing standard input ends node; waitpid then blocks until it has exited and reaps it.
  ~NodeFloor() {
    ::close(stdin_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  NodeFloor(const NodeFloor&) = delete;
  NodeFloor& operator=(const NodeFloor&) = delete;
  unsigned short port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  unsigned short port_ = 0;
};

// One kept-alive HTTP/1.1 connection, blocking; every answer must be 200 with a
// content-length body.
class KeptAlive {
 public:
  explicit KeptAlive(unsigned short port) : fd_(dadur::flood::connect_tcp(port)), port_(port) {
    if (fd_ < 0) die("cannot connect to port " + std::to_string(port));
  }
  ~KeptAlive() { ::close(fd_); }
  KeptAlive(const KeptAlive&) = delete;
  KeptAlive& operator=(const KeptAlive&) = delete;

  // The body, until the next call.
  std::string_view get(std::string_view target) {
    // Drops the previous answer's bytes first, which is why the returned view lasts only until the
    // next call; bytes read past that answer stay for this one.
    pending_.erase(0, consumed_);
    std::string request = "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                          "\r\nAccept: */*\r\n\r\n";
    if (::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
      die("send failed");
    std::size_t head_end;
    while ((head_end = pending_.find("\r\n\r\n")) == std::string::npos) fill();
    const std::string_view head(pending_.data(), head_end);
    if (!head.starts_with("HTTP/1.1 200")) die("answer was not 200: " + std::string(head.substr(0, 40)));
    std::size_t length = 0;
    bool found = false;
    // Scans the header lines for a case-insensitive "content-length:" (15 characters); strtoul
    // skips the space after it, so "Content-Length: 512" gives 512, and a later match overwrites
    // an earlier one.
    for (std::size_t at = 0; at < head.size();) {
      auto eol = head.find("\r\n", at);
      if (eol == std::string_view::npos) eol = head.size();
      const auto line = head.substr(at, eol - at);
      if (line.size() > 15 && ::strncasecmp(line.data(), "content-length:", 15) == 0) {
        length = std::strtoul(std::string(line.substr(15)).c_str(), nullptr, 10);
        found = true;
      }
      at = eol + 2;
    }
    if (!found) die("answer without content-length");
    // With the head ending at offset 100 and a 512-byte body, the answer takes bytes 0 to 615 of
    // pending_; reading continues until all of them are there.
    consumed_ = head_end + 4 + length;
    while (pending_.size() < consumed_) fill();
    return std::string_view(pending_).substr(head_end + 4, length);
  }

 private:
  // One recv of up to 64 KiB; end of connection or an error ends the program, since every call
  // expects a complete answer.
  void fill() {
    char chunk[64 * 1024];
    const auto n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) die("connection closed mid-answer");
    pending_.append(chunk, static_cast<std::size_t>(n));
  }
  int fd_;
  unsigned short port_;
  std::string pending_;
  std::size_t consumed_ = 0;  // of pending_, by the last answer
};

// Microseconds of each of `n` requests on one connection, after `warm` unmeasured ones.
std::vector<double> one_client(unsigned short port, std::string_view target, int warm, int n) {
  // Warm-up requests go over the same connection and are not recorded.
  KeptAlive c(port);
  for (int i = 0; i < warm; ++i) c.get(target);
  std::vector<double> us;
  us.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const auto t = Clock::now();
    c.get(target);
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t).count());
  }
  return us;
}

// Microseconds of each of `n` daemon round trips as the status route makes
// them, without HTTP: connect, the command line out, its reply line back, close.
std::vector<double> daemon_alone(const std::filesystem::path& socket, const std::string& command, int warm, int n) {
  const std::string line = command + "\n";
  std::vector<double> us;
  us.reserve(static_cast<std::size_t>(n));
  // Runs warm + n round trips and records only the last n: warm 400 and n 2000 make 2,400 trips
  // and 2,000 samples, each timed from connect to close.
  for (int i = 0; i < warm + n; ++i) {
    const auto t = Clock::now();
    const int fd = dadur::flood::connect_unix(socket);
    if (fd < 0 || ::send(fd, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size()))
      die("cannot reach the daemon");
    std::string reply;
    char chunk[4096];
    // Reads until the first newline; the reply's content is not checked.
    while (reply.find('\n') == std::string::npos) {
      const auto got = ::recv(fd, chunk, sizeof chunk, 0);
      if (got <= 0) die("the daemon closed without a reply");
      reply.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    if (i >= warm) us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t).count());
  }
  return us;
}

// Calls per second of `clients` threads, each calling what `open` gave it back to back.
template <class Open>
double per_second(int clients, std::chrono::milliseconds length, Open open) {
  // Each thread calls open() once to get its own callable, then calls it until stop is set and
  // adds its count to done.
  std::atomic<bool> stop{false};
  std::atomic<long> done{0};
  std::vector<std::thread> threads;
  const auto t = Clock::now();
  for (int i = 0; i < clients; ++i) {
    threads.emplace_back([&] {
      auto ask = open();
      long mine = 0;
      while (!stop) {
        ask();
        ++mine;
      }
      done += mine;
    });
  }
  std::this_thread::sleep_for(length);
  stop = true;
  for (auto& th : threads) th.join();
  // The time is taken after every join, so it includes thread start-up and each thread's last
  // call; the result is total calls over that whole span.
  return static_cast<double>(done) / std::chrono::duration<double>(Clock::now() - t).count();
}

// Requests per second of `clients` kept-alive connections asking back to back.
double many_clients(unsigned short port, std::string_view target, int clients, std::chrono::milliseconds length) {
  return per_second(clients, length, [&] {
    // open runs inside each thread, so every client makes its own connection there; the shared_ptr
    // keeps it alive as long as the returned callable.
    return [connection = std::make_shared<KeptAlive>(port), target] { connection->get(target); };
  });
}

// Columns are left-aligned at widths 44 and 62, with the goal unpadded at the end.
void print_row(const std::string& measure, const std::string& now, const std::string& goal) {
  std::printf("| %-44s | %-62s | %s\n", measure.c_str(), now.c_str(), goal.c_str());
}

std::string fixed(double v, int decimals) {
  char out[64];
  std::snprintf(out, sizeof out, "%.*f", decimals, v);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  // --quick is recognised only as the first argument: 3 rounds of 500 samples and 1 s loads
  // instead of 5 rounds of 2,000 and 3 s.
  const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
  const int rounds = quick ? 3 : 5, per_round = quick ? 500 : 2000;
  const auto busy = std::chrono::milliseconds(quick ? 1000 : 3000);
  vorn_test::TempDir root("vorn-bench-web");
  dadur::test::ProcessOptions options;
  options.home = root.path() / "home";
  const auto sockets = root.path() / "s";

  options.stderr_file = root.path() / "daemon.err";
  dadur::test::VornProcess daemon({"daemon", "--socket-dir", sockets.string()}, options);
  // Waits until a DaemonStatus command at vorn.sock gets an answer; if it never does, exits with
  // the daemon's stderr.
  if (!dadur::test::eventually([&] {
        return dadur::test::command_at(sockets / "vorn.sock",
                                       zere_zover::DaemonAction{zere_zover::DaemonAction::DaemonStatus{}})
            .has_value();
      }))
    die("the daemon did not start: " + daemon.stderr_text());
  // The port is picked here and passed to the web process to bind.
  const unsigned short port = dadur::flood::free_tcp_port();
  options.stderr_file = root.path() / "web.err";
  dadur::test::VornProcess web(
      {"web", "--bind", "127.0.0.1:" + std::to_string(port), "--socket-dir", sockets.string()}, options);
  if (!dadur::test::eventually([&] { return dadur::flood::accepts_tcp(port); }))
    die("the web interface did not start: " + web.stderr_text());
  // The web interface's answer to GET / is saved to page.html and given to the Node floor, so
  // /same-page serves the same bytes.
  const auto same_page = root.path() / "page.html";
  {
    KeptAlive probe(port);
    std::ofstream(same_page, std::ios::binary) << probe.get("/");
  }
  // The same command line is sent by Node's status route and by daemon_alone, so both do the same
  // daemon work.
  const std::string status_command = zere_zover::to_json(
      zere_zover::DaemonCommand{"floor", zere_zover::DaemonAction{zere_zover::DaemonAction::DaemonStatus{}}});
  NodeFloor node(sockets / "vorn.sock", status_command, same_page);
  std::size_t node_bytes = 0;
  {
    KeptAlive probe(node.port());
    // Node's status route is checked once before any timing; node_bytes records the size of its
    // small page for the table.
    if (probe.get("/api/status").empty()) die("the Node floor's status route answered nothing");
    node_bytes = probe.get("/").size();
  }

  // Rounds alternate between the servers so that each sees the same machine.
  std::vector<double> node_us, node_same_us, node_status_us, page_us, status_us, daemon_us;
  for (int r = 0; r < rounds; ++r) {
    // A fifth of per_round is warm-up: with 2,000 samples per round, 400 are unrecorded.
    auto alone = daemon_alone(sockets / "vorn.sock", status_command, per_round / 5, per_round);
    daemon_us.insert(daemon_us.end(), alone.begin(), alone.end());
    // The five one-client series run in this order in each round, each on a fresh connection, and
    // their samples are pooled across rounds.
    for (auto [into, p, target] :
         {std::tuple{&node_us, node.port(), "/"}, std::tuple{&node_same_us, node.port(), "/same-page"},
          std::tuple{&node_status_us, node.port(), "/api/status"}, std::tuple{&page_us, port, "/"},
          std::tuple{&status_us, port, "/api/status"}}) {
      auto us = one_client(p, target, per_round / 5, per_round);
      into->insert(into->end(), us.begin(), us.end());
    }
  }
  // The 8-client loads run one after another, each for `busy`, so none shares the machine with
  // another.
  const double node_rps = many_clients(node.port(), "/", 8, busy);
  const double node_same_rps = many_clients(node.port(), "/same-page", 8, busy);
  const double page_rps = many_clients(port, "/", 8, busy);
  const double node_status_rps = many_clients(node.port(), "/api/status", 8, busy);
  const double status_rps = many_clients(port, "/api/status", 8, busy);
  // Each call here is a full connect, send, receive and close, the most the status route could
  // reach if its own work took no time.
  const double daemon_rps = per_second(8, busy, [&] {
    return [&] { daemon_alone(sockets / "vorn.sock", status_command, 0, 1); };
  });

  // Medians over the samples of every round together.
  const double node_p50 = percentile(node_us, 0.5), node_same_p50 = percentile(node_same_us, 0.5),
               page_p50 = percentile(page_us, 0.5), status_p50 = percentile(status_us, 0.5),
               node_status_p50 = percentile(node_status_us, 0.5), daemon_p50 = percentile(daemon_us, 0.5);
  // The saved file's size is the length of the web interface's body for GET /.
  const auto page_bytes = std::filesystem::file_size(same_page);
  print_row("measure", "vorn (beside the Node floor of this run)", "goal");
  print_row("one client, GET / p50",
            fixed(page_p50, 1) + " us = " + fixed(page_p50 / node_p50, 2) + "x Node's small page " +
                fixed(node_p50, 1) + " us",
            "<= 1.0x");
  print_row("  the same page (" + std::to_string(page_bytes) + " bytes; small: " + std::to_string(node_bytes) + ")",
            fixed(page_p50 / node_same_p50, 2) + "x Node serving it " + fixed(node_same_p50, 1) + " us",
            "(reference)");
  print_row("one client, GET /api/status p50 (daemon)",
            fixed(status_p50, 1) + " us = " + fixed(status_p50 / node_status_p50, 2) + "x Node's status route " +
                fixed(node_status_p50, 1) + " us",
            "<= 1.0x");
  // The web's and Node's own time are each a difference of two medians, not a figure measured per
  // request.
  print_row("  of it the daemon's round trip alone", fixed(daemon_p50, 1) + " us: the web's own " +
                                                          fixed(status_p50 - daemon_p50, 1) + " us, Node's " +
                                                          fixed(node_status_p50 - daemon_p50, 1) + " us",
            "(reference)");
  // The goals are only printed; main returns 0 whatever the figures are.
  print_row("8 clients, GET /",
            fixed(page_rps, 0) + " req/s = " + fixed(page_rps / node_rps, 2) + "x Node's small page " +
                fixed(node_rps, 0),
            ">= 2x");
  print_row("  the same page", fixed(page_rps / node_same_rps, 2) + "x Node serving it " + fixed(node_same_rps, 0),
            "(reference)");
  print_row("8 clients, GET /api/status (daemon)",
            fixed(status_rps, 0) + " req/s = " + fixed(status_rps / node_status_rps, 2) + "x Node's status route " +
                fixed(node_status_rps, 0),
            "(reference)");
  print_row("  the daemon alone, 8 clients", fixed(daemon_rps, 0) + " round trips/s: the most the route can give",
            "(reference)");
  return 0;
}
