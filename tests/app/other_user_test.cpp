// Another local user against the human's vorn, with the real executable: a
// socket directory that another user made first captures no client, and no
// process of the user's own (an agent, say) can read the memory of the daemon
// or the terminal interface.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>

#include "../support/other_user.hpp"
#include "../support/temp_dir.hpp"
#include "test_paths.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A directory in /tmp that belongs to `user` (removed with everything in it).
class UserDir {
 public:
  explicit UserDir(const vorn_test::OtherUser& user) {
    std::string pattern = "/tmp/vorn-other-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    (void)::chown(path_.c_str(), user.uid(), user.gid());
    (void)::chmod(path_.c_str(), 0755);
  }
  ~UserDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

struct Ran {
  int status = -1;
  std::string out;
};

// Runs a shell command as this (root) process's user; output and status.
Ran run_here(const std::string& command) {
  Ran r;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) r.out.append(buf, n);
  const int status = ::pclose(pipe);
  if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
  return r;
}

std::vector<pid_t> pids_of(const std::string& text) {
  std::vector<pid_t> out;
  std::istringstream in(text);
  long pid;
  while (in >> pid) out.push_back(static_cast<pid_t>(pid));
  return out;
}

const std::string kVorn = VORN_EXE;

TEST(OtherUser, ASocketDirectoryMadeByAnotherUserCapturesNoClient) {
  std::string why;
  auto squatter = vorn_test::OtherUser::create(why);
  if (!squatter) GTEST_SKIP() << why;
  UserDir base(*squatter);
  const std::string b = base.path().string();
  // The squatter makes the directory first and runs a daemon of their own there.
  auto started = squatter->run("cd " + b + " && HOME=" + b + " " + kVorn + " --data-dir " + b + "/data --config-dir " +
                               b + "/config --log-file " + b + "/vorn.log daemon --socket-dir " + b +
                               "/vorn >" + b + "/daemon.out 2>&1 & echo $!");
  const auto pids = pids_of(started.out);
  ASSERT_EQ(pids.size(), 1u) << started.out;
  for (int i = 0; i < 200 && !fs::exists(base.path() / "vorn" / "vorn.sock"); ++i) std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(fs::exists(base.path() / "vorn" / "vorn.sock"));

  vorn_test::TempDir own;
  const std::string o = own.path().string();
  const std::string env = "env -i PATH=/usr/bin:/bin HOME=" + o + " VORN_SOCKET_DIR=" + b + "/vorn ";
  const std::string root_options = " --data-dir " + o + "/data --config-dir " + o + "/config --log-file " + o + "/vorn.log ";
  const std::string expected = "socket directory " + b + "/vorn is owned by another user; choose another socket "
                               "directory with VORN_SOCKET_DIR";
  const std::vector<std::string> clients = {
      "link wallet receive main",
      "link --json wallet list",
      "web --bind 127.0.0.1:0 --socket-dir " + b + "/vorn",
      "tui",
      "",  // no subcommand: the daemon when needed, then the web interface
  };
  for (const auto& client : clients) {
    const auto r = run_here(env + "VORN_SOCKET_PATH=" + (client.starts_with("link") ? b + "/vorn/link.sock" : b + "/vorn/vorn.sock") +
                            " timeout 20 " + kVorn + root_options + client + " </dev/null");
    EXPECT_EQ(r.status, 1) << client << ": " << r.out;
    EXPECT_NE(r.out.find(expected), std::string::npos) << client << ": " << r.out;
  }
  ::kill(pids.front(), SIGTERM);
  for (int i = 0; i < 100 && ::kill(pids.front(), 0) == 0; ++i) std::this_thread::sleep_for(50ms);
}

TEST(OtherUser, NoProcessOfTheSameUserOpensTheMemoryOfTheDaemonOrTheTerminalInterface) {
  std::string why;
  auto user = vorn_test::OtherUser::create(why);
  if (!user) GTEST_SKIP() << why;
  if (::access("/usr/bin/tmux", X_OK) != 0) GTEST_SKIP() << "tmux is not available";
  UserDir base(*user);
  const std::string b = base.path().string();
  // The terminal interface in a terminal of its own; it starts the daemon.
  const std::string tmux = "TMUX_TMPDIR=" + b + " tmux -L vorn-mem";
  auto started = user->run("cd " + b + " && " + tmux + " new-session -d -x 120 -y 40 'HOME=" + b +
                           " TERM=xterm-256color VORN_SOCKET_DIR=" + b + "/s " + kVorn + " --data-dir " + b +
                           "/data --config-dir " + b + "/config --log-file " + b + "/vorn.log tui'");
  ASSERT_EQ(started.status, 0) << started.out;
  std::vector<pid_t> pids;
  for (int i = 0; i < 200 && pids.size() < 2; ++i) {
    std::this_thread::sleep_for(50ms);
    pids = pids_of(run_here("pgrep -u " + std::to_string(user->uid()) + " -x vorn").out);
  }
  ASSERT_EQ(pids.size(), 2u) << "the terminal interface and its daemon";
  // Give both the time to finish starting.
  std::this_thread::sleep_for(500ms);
  for (pid_t pid : pids) {
    const auto r = user->run("if (exec 3</proc/" + std::to_string(pid) +
                             "/mem) 2>/dev/null; then echo opened; else echo refused; fi");
    EXPECT_NE(r.out.find("refused"), std::string::npos) << pid << ": " << r.out;
    EXPECT_EQ(r.out.find("opened"), std::string::npos) << pid << ": " << r.out;
  }
  (void)user->run(tmux + " kill-server");
  for (pid_t pid : pids) ::kill(pid, SIGKILL);
  for (pid_t pid : pids)
    for (int i = 0; i < 100 && ::kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(20ms);
}

}  // namespace
