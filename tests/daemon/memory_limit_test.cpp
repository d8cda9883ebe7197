// A daemon whose address space runs out under a flood of agents (parked
// requests, unfinished lines of almost a mebibyte): allocation failures end
// only the requests and connections they happen in. The daemon lives on and
// every command of the human gets an answer.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

#include "daemon_fixture.hpp"
#include "daemon_process.hpp"
#include "flood_scenario.hpp"

namespace dadur::test {
namespace {

using namespace std::chrono_literals;

// The process's address space now, in bytes (VmSize).
std::uint64_t address_space_of(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmSize:")) return std::stoull(line.substr(7)) * 1024;
  ADD_FAILURE() << "no VmSize for " << pid;
  return 0;
}

TEST(MemoryLimit, AFloodThatExhaustsTheAddressSpaceEndsOnlyItsOwnRequests) {
  flood::raise_open_files_limit();
  TempDir dir;
  const auto sockets = dir.path() / "s";
  VornProcess daemon({"daemon", "--socket-dir", sockets.string()},
                     data_dir_options(dir.path(), "daemon", dir.path() / "data"));
  const auto client_socket = sockets / "vorn.sock", agent_socket = sockets / "link.sock";
  ASSERT_TRUE(eventually([&] { return command_at(client_socket, Action{Action::DaemonStatus{}}).has_value(); }, 60s))
      << daemon.stderr_text();

  // Room for a little more than the daemon has now, as `prlimit --as` sets it.
  const std::uint64_t limit = address_space_of(daemon.pid()) + (24u << 20);
  const rlimit as{limit, limit};
  ASSERT_EQ(::prlimit(daemon.pid(), RLIMIT_AS, &as, nullptr), 0);

  std::vector<int> fds;
  const std::string big(900 * 1024, 'x');
  for (int i = 0; i < 200; ++i) {
    const int parked = flood::connect_unix(agent_socket);
    if (parked >= 0) {
      const std::string line = zere_zover::to_json(Request{Request::WalletList{"p-" + std::to_string(i)}}) + "\n";
      (void)::send(parked, line.data(), line.size(), MSG_NOSIGNAL);
      fds.push_back(parked);
    }
    const int unfinished = flood::connect_unix(agent_socket);
    if (unfinished >= 0) {
      // Non-blocking: what the daemon does not take stays in this process.
      (void)::send(unfinished, big.data(), big.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      fds.push_back(unfinished);
    }
  }

  // Meanwhile the human's commands are answered, each of them.
  for (int round = 0; round < 20; ++round) {
    for (Action action : {Action{Action::DaemonStatus{}}, Action{Action::ListRequests{}}, Action{Action::SlkList{}}}) {
      auto answer = command_at(client_socket, action);
      ASSERT_TRUE(answer.has_value()) << "round " << round << "\n" << daemon.stderr_text();
    }
    ASSERT_FALSE(daemon.wait_exit(0ms).has_value()) << daemon.stderr_text();
    std::this_thread::sleep_for(50ms);
  }
  for (int fd : fds) ::close(fd);

  // Once the flood is gone the daemon serves as before.
  ASSERT_TRUE(eventually(
      [&] {
        auto r = command_at(client_socket, Action{Action::DaemonStatus{}});
        return r && r->status == zere_zover::DaemonResponseStatus::Ok;
      },
      30s))
      << daemon.stderr_text();
  EXPECT_EQ(daemon.stderr_text().find("terminate called"), std::string::npos) << daemon.stderr_text();
  ASSERT_EQ(::kill(daemon.pid(), SIGTERM), 0);
  EXPECT_EQ(daemon.wait_exit(60s), 0) << daemon.stderr_text();
}

}  // namespace
}  // namespace dadur::test
