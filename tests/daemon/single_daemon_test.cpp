// One daemon per socket directory, and `--stop` that stops only that daemon.
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <thread>

#include "../support/other_user.hpp"
#include "daemon/daemon_lock.hpp"
#include "daemon_fixture.hpp"
#include "daemon_process.hpp"

namespace dadur::test {
namespace {

std::string read_file(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

std::optional<zere_zover::DaemonResponse> status_at(const std::filesystem::path& socket) {
  return command_at(socket, Action{Action::DaemonStatus{}});
}

bool process_alive(pid_t pid) { return ::kill(pid, 0) == 0; }

using SingleDaemon = DaemonFixture;

TEST_F(SingleDaemon, SecondStartOnTheSameDirectoryIsRefusedAndTheFirstKeepsItsFiles) {
  const std::string pid_text = read_file(daemon->pid_file());
  auto second = Daemon::start(test_options(dir.path()));
  ASSERT_FALSE(second.has_value());
  EXPECT_NE(second.error().find("a vorn daemon is already running on"), std::string::npos) << second.error();
  EXPECT_NE(second.error().find("(PID " + std::to_string(::getpid()) + ")"), std::string::npos) << second.error();
  // The refused start touched nothing of the running daemon.
  EXPECT_EQ(read_file(daemon->pid_file()), pid_text);
  EXPECT_TRUE(std::filesystem::exists(daemon->agent_socket()));
  auto status = status_at(daemon->client_socket());
  ASSERT_TRUE(status);
  EXPECT_EQ(status->status, zere_zover::DaemonResponseStatus::Ok);
}

TEST_F(SingleDaemon, TheLockIsFreeAfterStopAndANewDaemonStarts) {
  EXPECT_TRUE(daemon_lock_state(dir.path() / "s").held);
  EXPECT_EQ(daemon_lock_state(dir.path() / "s").holder, ::getpid());
  daemon->stop();
  EXPECT_FALSE(daemon_lock_state(dir.path() / "s").held);
  daemon.reset();
  start();
  EXPECT_TRUE(daemon_lock_state(dir.path() / "s").held);
}

struct ProcessDirs {
  TempDir root;
  std::filesystem::path socket_dir = root.path() / "sock";
  ProcessOptions options(std::string_view name) const {
    ProcessOptions o;
    o.home = root.path() / "home";
    o.stderr_file = root.path() / (std::string(name) + ".err");
    return o;
  }
  std::filesystem::path client_socket() const { return socket_dir / "vorn.sock"; }
};

TEST(DaemonProcess, SecondDaemonExitsWithOneNamingTheRunningPidAndTheFirstStillAnswers) {
  ProcessDirs dirs;
  VornProcess first({"daemon", "--socket-dir", dirs.socket_dir.string()}, dirs.options("first"));
  ASSERT_TRUE(eventually([&] { return status_at(dirs.client_socket()).has_value(); })) << first.stderr_text();

  VornProcess second({"daemon", "--socket-dir", dirs.socket_dir.string()}, dirs.options("second"));
  EXPECT_EQ(second.wait_exit(std::chrono::seconds(30)), 1);
  EXPECT_NE(second.stderr_text().find("already running on " + dirs.socket_dir.string() + " (PID " +
                                      std::to_string(first.pid()) + ")"),
            std::string::npos)
      << second.stderr_text();

  EXPECT_EQ(read_file(dirs.socket_dir / "dadur.pid"), std::to_string(first.pid()));
  auto status = status_at(dirs.client_socket());
  ASSERT_TRUE(status);
  EXPECT_EQ(status->status, zere_zover::DaemonResponseStatus::Ok);
  EXPECT_FALSE(first.wait_exit(std::chrono::milliseconds(0)));

  // --stop reports success only once the daemon is gone, files removed.
  VornProcess stop({"daemon", "--stop", "--socket-dir", dirs.socket_dir.string()}, dirs.options("stop"));
  EXPECT_EQ(stop.wait_exit(std::chrono::seconds(30)), 0) << stop.stderr_text();
  EXPECT_NE(stop.stderr_text().find("Sent SIGTERM to daemon (PID " + std::to_string(first.pid()) + ")"),
            std::string::npos);
  EXPECT_EQ(first.wait_exit(std::chrono::seconds(30)), 0) << first.stderr_text();
  EXPECT_FALSE(std::filesystem::exists(dirs.socket_dir / "dadur.pid"));
  EXPECT_FALSE(std::filesystem::exists(dirs.client_socket()));
  EXPECT_FALSE(std::filesystem::exists(dirs.socket_dir / "link.sock"));
}

TEST(DaemonProcess, StopFindsTheDaemonThroughItsLockWhenThePidFileIsGone) {
  ProcessDirs dirs;
  VornProcess daemon({"daemon", "--socket-dir", dirs.socket_dir.string()}, dirs.options("daemon"));
  ASSERT_TRUE(eventually([&] { return status_at(dirs.client_socket()).has_value(); })) << daemon.stderr_text();
  std::filesystem::remove(dirs.socket_dir / "dadur.pid");

  VornProcess stop({"daemon", "--stop", "--socket-dir", dirs.socket_dir.string()}, dirs.options("stop"));
  EXPECT_EQ(stop.wait_exit(std::chrono::seconds(30)), 0) << stop.stderr_text();
  EXPECT_NE(stop.stderr_text().find("Sent SIGTERM to daemon (PID " + std::to_string(daemon.pid()) + ")"),
            std::string::npos)
      << stop.stderr_text();
  EXPECT_EQ(daemon.wait_exit(std::chrono::seconds(30)), 0) << daemon.stderr_text();

  // Nothing left to stop: said so, with status 1.
  VornProcess again({"daemon", "--stop", "--socket-dir", dirs.socket_dir.string()}, dirs.options("again"));
  EXPECT_EQ(again.wait_exit(std::chrono::seconds(30)), 1);
  EXPECT_NE(again.stderr_text().find("No daemon running"), std::string::npos) << again.stderr_text();
}

TEST(DaemonProcess, StopLeavesAProcessThatIsNoDaemonAliveAndExitsWithOne) {
  ProcessDirs dirs;
  std::filesystem::create_directories(dirs.socket_dir);
  std::filesystem::permissions(dirs.socket_dir, std::filesystem::perms::owner_all);
  pid_t sleeper = ::fork();
  ASSERT_GE(sleeper, 0);
  if (sleeper == 0) {
    ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  for (const std::string& pid : {std::to_string(sleeper), std::string("999999")}) {
    std::ofstream(dirs.socket_dir / "dadur.pid", std::ios::trunc) << pid;
    VornProcess stop({"daemon", "--stop", "--socket-dir", dirs.socket_dir.string()}, dirs.options("stop"));
    EXPECT_EQ(stop.wait_exit(std::chrono::seconds(30)), 1) << pid;
    EXPECT_NE(stop.stderr_text().find("is not a running vorn daemon"), std::string::npos) << stop.stderr_text();
    EXPECT_EQ(stop.stderr_text().find("Sent SIGTERM"), std::string::npos) << stop.stderr_text();
  }
  EXPECT_TRUE(process_alive(sleeper));
  ::kill(sleeper, SIGKILL);
  ::waitpid(sleeper, nullptr, 0);
}

// `--stop` signals only a process that holds the directory's daemon lock and
// belongs to the caller, in a directory the caller owns: another user who made
// the directory (or any process holding its lock) can name any pid.
TEST(DaemonProcess, StopSignalsOnlyItsOwnDaemonWhateverTheLockFileNames) {
  std::string why;
  auto other = vorn_test::OtherUser::create(why);
  if (!other) GTEST_SKIP() << why;
  ProcessDirs dirs;
  pid_t sleeper = ::fork();
  ASSERT_GE(sleeper, 0);
  if (sleeper == 0) {
    ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const std::string victim = std::to_string(sleeper);
  auto stop_refused = [&](const std::filesystem::path& dir, const std::string& reason) {
    VornProcess stop({"daemon", "--stop", "--socket-dir", dir.string()}, dirs.options("stop"));
    EXPECT_EQ(stop.wait_exit(std::chrono::seconds(30)), 1) << stop.stderr_text();
    EXPECT_NE(stop.stderr_text().find(reason), std::string::npos) << stop.stderr_text();
    EXPECT_EQ(stop.stderr_text().find("Sent SIGTERM"), std::string::npos) << stop.stderr_text();
    EXPECT_EQ(::waitpid(sleeper, nullptr, WNOHANG), 0) << "the process the lock file named was ended";
  };
  auto wait_for_claim = [](const std::filesystem::path& lock, const std::string& pid) {
    return eventually([&] { return read_file(lock) == pid + "\n" && daemon_lock_state(lock.parent_path()).held; });
  };

  // Another user's directory, its lock held by that user, naming our process.
  const std::filesystem::path theirs = "/tmp/vorn-stop-" + std::to_string(::getpid());
  std::thread holder([&] {
    other->run("mkdir -m 0755 " + theirs.string() + " && flock " + theirs.string() + "/dadur.lock sh -c 'echo " +
               victim + " > " + theirs.string() + "/dadur.lock; sleep 3'");
  });
  EXPECT_TRUE(wait_for_claim(theirs / "dadur.lock", victim));
  stop_refused(theirs, "owned by another user");
  holder.join();
  std::filesystem::remove_all(theirs);

  // Our own directory, its lock held by a process of ours that is not the one named.
  std::filesystem::create_directories(dirs.socket_dir);
  std::filesystem::permissions(dirs.socket_dir, std::filesystem::perms::owner_all);
  const auto lock = dirs.socket_dir / "dadur.lock";
  pid_t flock = ::fork();
  ASSERT_GE(flock, 0);
  if (flock == 0) {
    ::execl("/usr/bin/flock", "flock", lock.c_str(), "sh", "-c", ("echo " + victim + " > " + lock.string() + "; sleep 3").c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  EXPECT_TRUE(wait_for_claim(lock, victim));
  stop_refused(dirs.socket_dir, "does not hold the daemon's lock");
  EXPECT_TRUE(process_alive(flock));
  ::kill(flock, SIGKILL);
  ::waitpid(flock, nullptr, 0);
  ::kill(sleeper, SIGKILL);
  ::waitpid(sleeper, nullptr, 0);
}

TEST(DaemonProcess, StopAfterACrashRefusesTheStalePidAndANewDaemonReplacesTheFiles) {
  ProcessDirs dirs;
  {
    VornProcess crashed({"daemon", "--socket-dir", dirs.socket_dir.string()}, dirs.options("crashed"));
    ASSERT_TRUE(eventually([&] { return status_at(dirs.client_socket()).has_value(); })) << crashed.stderr_text();
    ::kill(crashed.pid(), SIGKILL);
    EXPECT_EQ(crashed.wait_exit(std::chrono::seconds(30)), -SIGKILL);
  }
  EXPECT_TRUE(std::filesystem::exists(dirs.socket_dir / "dadur.pid"));
  VornProcess stop({"daemon", "--stop", "--socket-dir", dirs.socket_dir.string()}, dirs.options("stop"));
  EXPECT_EQ(stop.wait_exit(std::chrono::seconds(30)), 1);

  VornProcess next({"daemon", "--socket-dir", dirs.socket_dir.string()}, dirs.options("next"));
  ASSERT_TRUE(eventually([&] { return status_at(dirs.client_socket()).has_value(); })) << next.stderr_text();
  EXPECT_TRUE(eventually([&] { return read_file(dirs.socket_dir / "dadur.pid") == std::to_string(next.pid()); }));
}

// The status of one stored request as the client's list shows it.
std::string listed_status(const std::filesystem::path& client_socket, std::string_view id) {
  auto rows = command_at(client_socket, Action{Action::ListRequests{}});
  if (!rows || !rows->data) return "";
  for (const auto& row : rows->data->items())
    if (row.find("id")->as_string() == id) return row.find("status")->as_string();
  return "";
}

TEST(DaemonProcess, RequestsLeftPendingByAKilledDaemonAreClosedAtRestart) {
  ProcessDirs dirs;
  {
    VornProcess crashed({"daemon", "--socket-dir", dirs.socket_dir.string()}, dirs.options("crashed"));
    ASSERT_TRUE(eventually([&] { return status_at(dirs.client_socket()).has_value(); })) << crashed.stderr_text();
    AgentConnection agent(dirs.socket_dir / "link.sock");
    agent.send_line(R"j({"type":"wallet_list","request_id":"crash-1"})j");
    ASSERT_TRUE(eventually([&] { return listed_status(dirs.client_socket(), "crash-1") == "Pending"; }));
    ::kill(crashed.pid(), SIGKILL);
    crashed.wait_exit(std::chrono::seconds(30));
  }
  VornProcess next({"daemon", "--socket-dir", dirs.socket_dir.string()}, dirs.options("next"));
  ASSERT_TRUE(eventually([&] { return status_at(dirs.client_socket()).has_value(); })) << next.stderr_text();
  EXPECT_EQ(listed_status(dirs.client_socket(), "crash-1"), "Denied");
  auto approve = command_at(dirs.client_socket(), Action{Action::ApproveRequest{"crash-1"}});
  ASSERT_TRUE(approve);
  EXPECT_EQ(approve->status, zere_zover::DaemonResponseStatus::Error);
  EXPECT_EQ(approve->error.value_or(""), "Failed to approve request: no pending request with id crash-1");
}

}  // namespace
}  // namespace dadur::test
