// Figures of the daemon and the bridge under a flood of agents:
//  1. RLIMIT_NOFILE 256, 400 parked agents, 300 idle HTTP connections: latency
//     of a client-socket status command (p50, p99, max), CPU of both processes
//     while flooded, and the size of their standard error;
//  2. 1,000 agent connections each sending an unfinished 1 MiB line: the
//     daemon's resident memory before and after.
#include <cstdio>

#include "daemon/daemon_process.hpp"
#include "daemon/flood_scenario.hpp"
#include "support/temp_dir.hpp"

using namespace dadur;
using namespace dadur::test;
using Clock = std::chrono::steady_clock;
using Action = zere_zover::DaemonAction;

namespace {

// Builds the spawn options shared by both processes. Each process gets the same home under root
// and writes standard error to its own "<name>.err" file there, which the report later sizes. Open
// files are capped at `files`. For example, name "link" gives root/link.err, the file
// crowd_and_measure reports on.
ProcessOptions process_options(const std::filesystem::path& root, std::string_view name, rlim_t files) {
  ProcessOptions o;
  o.home = root / "home";
  o.stderr_file = root / (std::string(name) + ".err");
  o.open_files_limit = files;
  return o;
}

// Treats any answer to a status command as readiness, even one whose status is not Ok. The result
// of eventually decides whether the scenario goes on or gives up.
bool wait_for_status(const std::filesystem::path& client_socket) {
  return eventually([&] { return command_at(client_socket, Action{Action::DaemonStatus{}}).has_value(); });
}

// Turns a tick delta into cores in use: ticks divided by the sysconf clock-tick rate give CPU
// seconds, which are then divided by the wall seconds of the window. For example, 150 ticks at 100
// per second over 10 s give 1.5 s / 10 s = 0.150 cores.
double core_share(long ticks, Clock::duration over) {
  const double seconds = std::chrono::duration<double>(over).count();
  return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK)) / seconds;
}

void crowd_and_measure(const std::filesystem::path& root) {
  const auto socket_dir = root / "crowd";
  // The daemon gets only 256 open files, while the flood below opens 400 agent connections and 300
  // idle connections.
  VornProcess daemon({"daemon", "--socket-dir", socket_dir.string()}, process_options(root, "daemon", 256));
  const auto client_socket = socket_dir / "vorn.sock";
  if (!wait_for_status(client_socket)) {
    std::fprintf(stderr, "daemon did not start\n");
    return;
  }
  const unsigned short port = flood::free_tcp_port();
  auto link_options = process_options(root, "link", 256);
  // The link is pointed at link.sock in the daemon's own socket directory, the same path the
  // agents park on below.
  link_options.extra_env = {"VORN_SOCKET_PATH=" + (socket_dir / "link.sock").string()};
  VornProcess link({"link", "--mode", "http", "--bind", "127.0.0.1:" + std::to_string(port)}, link_options);
  // The result of eventually is ignored here, so the flood starts even if the port never accepted.
  eventually([&] { return flood::accepts_tcp(port); });

  flood::Fds agents, idle;
  flood::park_agents(agents, socket_dir / "link.sock", 400);
  flood::idle_tcp(idle, port, 300);
  // CPU baselines are taken only after this pause, so the work of accepting the flood is not
  // counted in the measured window.
  std::this_thread::sleep_for(std::chrono::seconds(1));  // let both settle before measuring

  const long daemon_before = flood::cpu_ticks(daemon.pid()), link_before = flood::cpu_ticks(link.pid());
  const auto started = Clock::now();
  std::vector<double> latencies_ms;
  int failures = 0;
  // The loop sends one status command roughly every 20 ms plus its own latency, for 10 s. A
  // missing answer or a status other than Ok counts as a failure, but its latency is still
  // recorded.
  while (Clock::now() - started < std::chrono::seconds(10)) {
    const auto t0 = Clock::now();
    auto status = command_at(client_socket, Action{Action::DaemonStatus{}});
    latencies_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    if (!status || status->status != zere_zover::DaemonResponseStatus::Ok) ++failures;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The window is measured rather than assumed to be 10 s, because the last command can run past
  // the deadline.
  const auto window = Clock::now() - started;
  const double daemon_cpu = core_share(flood::cpu_ticks(daemon.pid()) - daemon_before, window);
  const double link_cpu = core_share(flood::cpu_ticks(link.pid()) - link_before, window);
  // The request list is fetched after the CPU window closes, so it does not add to the CPU
  // figures.
  auto listed = command_at(client_socket, Action{Action::ListRequests{}});

  std::printf("flood: RLIMIT_NOFILE 256, 400 agents, 300 idle HTTP connections\n");
  std::printf("  status commands: %zu, failed %d, p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", latencies_ms.size(),
              failures, flood::percentile(latencies_ms, 0.5), flood::percentile(latencies_ms, 0.99),
              *std::max_element(latencies_ms.begin(), latencies_ms.end()));
  // Prints 0 parked requests when the list command failed or returned no data.
  std::printf("  requests parked: %zu\n", listed && listed->data ? listed->data->items().size() : 0);
  std::printf("  CPU while flooded: daemon %.3f cores, link %.3f cores\n", daemon_cpu, link_cpu);
  std::printf("  stderr: daemon %ju bytes, link %ju bytes\n", flood::file_size(root / "daemon.err"),
              flood::file_size(root / "link.err"));
}

void unfinished_lines_memory(const std::filesystem::path& root) {
  const auto socket_dir = root / "lines";
  // This run uses its own socket directory and "lines.err". Its limit of 4096 leaves room for all
  // 1,000 connections.
  VornProcess daemon({"daemon", "--socket-dir", socket_dir.string()}, process_options(root, "lines", 4096));
  if (!wait_for_status(socket_dir / "vorn.sock")) {
    std::fprintf(stderr, "daemon did not start\n");
    return;
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const long before = flood::rss_kib(daemon.pid());
  flood::Fds lines;
  // Each of the 1,000 connections sends 1u << 20 = 1,048,576 bytes with no line end.
  flood::unfinished_lines(lines, socket_dir / "link.sock", 1000, 1u << 20, std::chrono::seconds(60));
  // Resident memory is read while the connections are still open; they are closed only afterwards.
  const long during = flood::rss_kib(daemon.pid());
  std::printf("unfinished lines: 1,000 connections x 1 MiB (RLIMIT_NOFILE 4096)\n");
  // Growth is the KiB difference divided by 1024; for example, 40,960 KiB of growth prints as 40.0
  // MiB.
  std::printf("  daemon RSS: before %ld KiB, with the lines held %ld KiB, growth %.1f MiB\n", before, during,
              static_cast<double>(during - before) / 1024.0);
  lines.close_all();
}

}  // namespace

int main() {
  // This process itself holds the 700 and then 1,000 client descriptors, so its own limit is
  // raised before anything opens.
  flood::raise_open_files_limit();
  vorn_test::TempDir root("vorn-flood-bench");
  crowd_and_measure(root.path());
  unfinished_lines_memory(root.path());
  return 0;
}
