// One daemon per socket directory, and `--stop` that stops only that daemon.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <thread>

#include "../support/fixture_stop.hpp"
#include "../support/other_user.hpp"
#include "../support/shell_run.hpp"
#include "daemon/daemon_lock.hpp"
#include "daemon_fixture.hpp"
#include "daemon_process.hpp"

namespace dadur::test {
namespace {

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty string, which
// the polling checks below simply treat as "not yet".
std::string read_file(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Asks the daemon behind `socket` for its status; the tests read an engaged result as a daemon
// answering there and an empty one as nobody answering yet.
std::optional<zere_zover::DaemonResponse> status_at(const std::filesystem::path& socket) {
  return command_at(socket, Action{Action::DaemonStatus{}});
}

// Signal 0 only checks that the pid exists and may be signalled; a child that has exited but has
// not been reaped still counts as alive.
bool process_alive(pid_t pid) { return ::kill(pid, 0) == 0; }

using SingleDaemon = DaemonFixture;

TEST_F(SingleDaemon, SecondStartOnTheSameDirectoryIsRefusedAndTheFirstKeepsItsFiles) {
  // Kept before the second start so the test can show afterwards that the refused start left the
  // pid file byte for byte as it was.
  const std::string pid_text = read_file(daemon->pid_file());
  auto second = Daemon::start(test_options(dir.path()));
  ASSERT_FALSE(second.has_value());
  EXPECT_NE(second.error().find("a vorn daemon is already running on"), std::string::npos) << second.error();
  // The fixture runs the daemon inside the test process, so the PID the refusal names is the
  // test's own.
  EXPECT_NE(second.error().find("(PID " + std::to_string(::getpid()) + ")"), std::string::npos) << second.error();
  // The refused start touched nothing of the running daemon.
  EXPECT_EQ(read_file(daemon->pid_file()), pid_text);
  EXPECT_TRUE(std::filesystem::exists(daemon->agent_socket()));
  auto status = status_at(daemon->client_socket());
  ASSERT_TRUE(status);
  EXPECT_EQ(status->status, zere_zover::DaemonResponseStatus::Ok);
}

// The lock lives in the fixture's socket directory `s`; it is held by the test process itself
// because the daemon runs in-process.
TEST_F(SingleDaemon, TheLockIsFreeAfterStopAndANewDaemonStarts) {
  EXPECT_TRUE(daemon_lock_state(dir.path() / "s").held);
  EXPECT_EQ(daemon_lock_state(dir.path() / "s").holder, ::getpid());
  // The stop alone must release the lock, before the Daemon object is destroyed; the reset and
  // `start()` then prove that a fresh daemon can take it again.
  daemon->stop();
  EXPECT_FALSE(daemon_lock_state(dir.path() / "s").held);
  daemon.reset();
  start();
  EXPECT_TRUE(daemon_lock_state(dir.path() / "s").held);
}

// Scratch layout for daemons run as separate processes: one root holds the socket directory, a
// shared home and one stderr file per process name, so each process's messages can be read on
// their own.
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

// The first daemon creates `sock` itself; the test polls its status until it answers before
// starting the rival.
TEST(DaemonProcess, SecondDaemonExitsWithOneNamingTheRunningPidAndTheFirstStillAnswers) {
  ProcessDirs dirs;
  VornProcess first({"daemon", "--socket-dir", dirs.socket_dir.string()}, dirs.options("first"));
  ASSERT_TRUE(eventually([&] { return status_at(dirs.client_socket()).has_value(); })) << first.stderr_text();

  VornProcess second({"daemon", "--socket-dir", dirs.socket_dir.string()}, dirs.options("second"));
  // The rival must give up with exit status 1 rather than wait, so a bounded wait is enough to see
  // it.
  EXPECT_EQ(second.wait_exit(std::chrono::seconds(30)), 1);
  EXPECT_NE(second.stderr_text().find("already running on " + dirs.socket_dir.string() + " (PID " +
                                      std::to_string(first.pid()) + ")"),
            std::string::npos)
      << second.stderr_text();

  EXPECT_EQ(read_file(dirs.socket_dir / "dadur.pid"), std::to_string(first.pid()));
  auto status = status_at(dirs.client_socket());
  ASSERT_TRUE(status);
  EXPECT_EQ(status->status, zere_zover::DaemonResponseStatus::Ok);
  // A zero-length wait gives no exit status while the first daemon is still running.
  EXPECT_FALSE(first.wait_exit(std::chrono::milliseconds(0)));

  // --stop reports success only once the daemon is gone, files removed.
  VornProcess stop({"daemon", "--stop", "--socket-dir", dirs.socket_dir.string()}, dirs.options("stop"));
  // Status 0 is expected only after the daemon has gone, so the file checks below can run at once
  // without polling.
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
  // With the pid file gone, only the directory's lock can lead the stop to the daemon.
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
  // The directory is made private to the caller, so the refusals below can come only from the pid
  // the file names.
  std::filesystem::permissions(dirs.socket_dir, std::filesystem::perms::owner_all);
  pid_t sleeper = ::fork();
  ASSERT_GE(sleeper, 0);
  if (sleeper == 0) {
    ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Two pid texts are tried in turn: the live sleeper, which is not a daemon, and a fixed pid;
  // each must end in status 1 with no signal sent.
  for (const std::string& pid : {std::to_string(sleeper), std::string("999999")}) {
    // Truncating rewrites the file, so the second round does not append to the first pid.
    std::ofstream(dirs.socket_dir / "dadur.pid", std::ios::trunc) << pid;
    VornProcess stop({"daemon", "--stop", "--socket-dir", dirs.socket_dir.string()}, dirs.options("stop"));
    EXPECT_EQ(stop.wait_exit(std::chrono::seconds(30)), 1) << pid;
    EXPECT_NE(stop.stderr_text().find("is not a running vorn daemon"), std::string::npos) << stop.stderr_text();
    EXPECT_EQ(stop.stderr_text().find("Sent SIGTERM"), std::string::npos) << stop.stderr_text();
  }
  // After both refused stops, the sleeper must not have been signalled.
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
  // Without a second account on this machine, the other-user case cannot be set up, so the test is
  // skipped.
  if (!other) GTEST_SKIP() << why;
  ProcessDirs dirs;
  pid_t sleeper = ::fork();
  ASSERT_GE(sleeper, 0);
  if (sleeper == 0) {
    ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const std::string victim = std::to_string(sleeper);
  // Runs one stop on `dir` and checks that it fails with `reason`, never claims a SIGTERM, and
  // leaves the sleeper running; `waitpid` with WNOHANG returns 0 only while that child has not
  // exited.
  auto stop_refused = [&](const std::filesystem::path& dir, const std::string& reason) {
    VornProcess stop({"daemon", "--stop", "--socket-dir", dir.string()}, dirs.options("stop"));
    EXPECT_EQ(stop.wait_exit(std::chrono::seconds(30)), 1) << stop.stderr_text();
    EXPECT_NE(stop.stderr_text().find(reason), std::string::npos) << stop.stderr_text();
    EXPECT_EQ(stop.stderr_text().find("Sent SIGTERM"), std::string::npos) << stop.stderr_text();
    EXPECT_EQ(::waitpid(sleeper, nullptr, WNOHANG), 0) << "the process the lock file named was ended";
  };
  // Ready once the lock file holds the pid followed by the newline that `echo` adds and the
  // directory's lock is seen as held.
  auto wait_for_claim = [](const std::filesystem::path& lock, const std::string& pid) {
    return eventually([&] { return read_file(lock) == pid + "\n" && daemon_lock_state(lock.parent_path()).held; });
  };

  // Another user's directory, its lock held by that user, naming our process.
  const std::filesystem::path theirs = "/tmp/vorn-stop-" + std::to_string(::getpid());
  // As the other user: make a 0755 directory, then keep its lock file flocked while a shell writes
  // our sleeper's pid into it and sleeps three seconds; the lock goes when that shell ends.
  std::thread holder([&] {
    other->run("mkdir -m 0755 " + theirs.string() + " && flock " + theirs.string() + "/dadur.lock sh -c 'echo " +
               victim + " > " + theirs.string() + "/dadur.lock; sleep 3'");
  });
  EXPECT_TRUE(wait_for_claim(theirs / "dadur.lock", victim));
  stop_refused(theirs, "owned by another user");
  // Joining waits out the other user's three-second hold before the directory is removed.
  holder.join();
  std::filesystem::remove_all(theirs);

  // Our own directory, its lock held by a process of ours that is not the one named.
  std::filesystem::create_directories(dirs.socket_dir);
  std::filesystem::permissions(dirs.socket_dir, std::filesystem::perms::owner_all);
  const auto lock = dirs.socket_dir / "dadur.lock";
  // Here the lock is held by our own `flock` process, while the file names the sleeper, a
  // different process of ours.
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

// A process of ours that holds a flock on `locked` and has written its pid
// into `named`; killed at the end.
class FlockHolder {
 public:
  // The child takes an exclusive flock on `locked` (exiting 126 if it cannot), then execs a shell
  // that writes `$$` into `named` (passed as `$0`) and execs sleep. Because exec keeps both the
  // pid and the open descriptor, the pid written into `named` is the one that holds the lock.
  FlockHolder(const std::filesystem::path& locked, const std::filesystem::path& named) {
    pid_ = ::fork();
    if (pid_ == 0) {
      const int fd = ::open(locked.c_str(), O_RDWR | O_CREAT, 0600);
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(126);
      ::execl("/bin/sh", "sh", "-c", "echo $$ > \"$0\"; exec sleep 60", named.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // A failed fork ends the test, since there would be no process to hold the lock.
    if (pid_ < 0) vorn_test::stop_test("fork failed");
    // `echo` ends the pid with a newline, so the wait compares against the pid plus `\n`.
    const std::string written = std::to_string(pid_) + "\n";
    if (!eventually([&] { return read_file(named) == written; }))
      vorn_test::stop_test("the holder did not write its pid into " + named.string());
  }
  // Kills and reaps the holder so no lock or zombie outlives the test.
  ~FlockHolder() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  // Copying is not allowed, since two copies would each kill and reap the same pid.
  FlockHolder(const FlockHolder&) = delete;
  FlockHolder& operator=(const FlockHolder&) = delete;
  pid_t pid() const { return pid_; }
  // True while the holder has not exited; the test uses this to show that the refused stop sent it
  // no signal.
  bool alive() const { return ::waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid_ = -1;
};

// `S/dadur.lock` made (by the user) a second name of a file another program of
// ours holds a flock on, its pid written in it: the stop cannot tell that
// program from the daemon, so it refuses a lock file with more than one name,
// as the database's files are refused, and signals nobody.
TEST(DaemonProcess, StopRefusesALockFileWithMoreThanOneNameAndSignalsNobody) {
  ProcessDirs dirs;
  std::filesystem::create_directories(dirs.socket_dir);
  std::filesystem::permissions(dirs.socket_dir, std::filesystem::perms::owner_all);
  // The held file lies outside the socket directory; the hard link below makes `dadur.lock` a
  // second name for it.
  const auto theirs = dirs.root.path() / "their.lock";
  // Locker and named file are the same, so the lock file names the process that really holds its
  // lock.
  FlockHolder other(theirs, theirs);
  std::filesystem::create_hard_link(theirs, dirs.socket_dir / "dadur.lock");
  // Through the link, the lock state check already reports the other program as holder, so only
  // the link count is left to reject it.
  ASSERT_EQ(daemon_lock_state(dirs.socket_dir).holder, other.pid());

  VornProcess stop({"daemon", "--stop", "--socket-dir", dirs.socket_dir.string()}, dirs.options("stop"));
  EXPECT_EQ(stop.wait_exit(std::chrono::seconds(30)), 1) << stop.stderr_text();
  // The refusal names the lock file and its link count, here 2: the original name and the link.
  EXPECT_NE(stop.stderr_text().find((dirs.socket_dir / "dadur.lock").string() + " has 2 names"), std::string::npos)
      << stop.stderr_text();
  EXPECT_EQ(stop.stderr_text().find("Sent SIGTERM"), std::string::npos) << stop.stderr_text();
  EXPECT_TRUE(other.alive()) << "the program holding the other name was signalled";
}

// A btrfs file system on a loop device, with a subvolume; unmounted at the end.
class LoopBtrfs {
 public:
  // None, saying why, where this machine cannot mount one.
  static std::unique_ptr<LoopBtrfs> mount(const std::filesystem::path& dir, std::string& why) {
    // Each precondition failure sets `why` and returns null, so the caller can skip the test with
    // the reason.
    if (::geteuid() != 0) {
      why = "mounting a loop device needs root";
      return nullptr;
    }
    if (vorn_test::run_shell("command -v mkfs.btrfs").status != 0) {
      why = "mkfs.btrfs is not installed (btrfs-progs)";
      return nullptr;
    }
    std::filesystem::create_directories(dir / "mnt");
    const std::string image = (dir / "image").string(), mnt = (dir / "mnt").string();
    // A sparse 128 MiB image is formatted quietly; a failure message comes back through `why`.
    const auto made = vorn_test::run_shell("truncate -s 128M '" + image + "' && mkfs.btrfs -q '" + image + "'");
    if (made.status != 0) {
      why = "mkfs.btrfs failed: " + made.out;
      return nullptr;
    }
    const auto mounted = vorn_test::run_shell("mount -o loop '" + image + "' '" + mnt + "'");
    if (mounted.status != 0) {
      why = "this machine does not let the test mount a loop device: " + mounted.out;
      return nullptr;
    }
    // The constructor is private, so only a successful mount can produce a LoopBtrfs.
    return std::unique_ptr<LoopBtrfs>(new LoopBtrfs(dir / "mnt"));
  }
  // Lazily when still busy, so that the scratch folder can go.
  ~LoopBtrfs() { vorn_test::run_shell("umount '" + top_.string() + "' || umount -l '" + top_.string() + "'"); }
  LoopBtrfs(const LoopBtrfs&) = delete;
  LoopBtrfs& operator=(const LoopBtrfs&) = delete;

  const std::filesystem::path& top() const { return top_; }
  // A new subvolume at the top level: its inode numbers start afresh.
  std::filesystem::path subvolume(const std::string& name) const {
    // A subvolume that cannot be made ends the test, because the inode-collision setup depends on
    // it.
    const auto made = vorn_test::run_shell("btrfs -q subvolume create '" + (top_ / name).string() + "'");
    if (made.status != 0) vorn_test::stop_test("cannot create a subvolume: " + made.out);
    return top_ / name;
  }

 private:
  explicit LoopBtrfs(std::filesystem::path top) : top_(std::move(top)) {}
  std::filesystem::path top_;
};

// A file in `dir` that has inode number `inode`, made by creating files until
// one gets it; none when the numbers pass it.
std::optional<std::filesystem::path> file_numbered(const std::filesystem::path& dir, ino_t inode) {
  // Creates empty files `f0`, `f1`, … and stats each one. Since inode numbers in a fresh subvolume
  // go up as files are made, once a number passes `inode` it cannot be reached and the search
  // stops; 5000 files is the upper limit.
  std::filesystem::create_directories(dir);
  for (int i = 0; i < 5000; ++i) {
    const auto file = dir / ("f" + std::to_string(i));
    std::ofstream{file};
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || st.st_ino > inode) return std::nullopt;
    if (st.st_ino == inode) return file;
  }
  return std::nullopt;
}

// On btrfs stat() shows each subvolume's own device (the top level's too),
// while the kernel's lock table names the file system's: the stop recognises
// its daemon there all the same, at the top level and in a subvolume. A
// process of ours that the lock file names, holding a lock on the file of the
// same number in the other subvolume, is still not signalled.
TEST(DaemonProcess, TheStopStopsItsDaemonOnBtrfsAtTheTopLevelAndInASubvolume) {
  ProcessDirs dirs;
  std::string why;
  auto btrfs = LoopBtrfs::mount(dirs.root.path() / "btrfs", why);
  if (!btrfs) GTEST_SKIP() << why;
  struct Place {
    std::filesystem::path sockets, elsewhere;
  };
  // Two placements are tried: sockets at the top level with the twin in a subvolume, and sockets
  // in a subvolume with the twin in another. Each `elsewhere` is a fresh subvolume, so its inode
  // numbers can reach the lock file's number.
  for (const Place& place : {Place{btrfs->top() / "sock", btrfs->subvolume("twins-1")},
                             Place{btrfs->subvolume("sub") / "sock", btrfs->subvolume("twins-2")}}) {
    SCOPED_TRACE(place.sockets);
    VornProcess daemon({"daemon", "--socket-dir", place.sockets.string()}, dirs.options("daemon"));
    ASSERT_TRUE(eventually([&] { return status_at(place.sockets / "vorn.sock").has_value(); })) << daemon.stderr_text();
    const auto lock = place.sockets / "dadur.lock";
    const std::string daemon_pid = std::to_string(daemon.pid());
    const auto stop = [&](std::string_view name) {
      return std::make_unique<VornProcess>(
          std::vector<std::string>{"daemon", "--stop", "--socket-dir", place.sockets.string()},
          dirs.options(name));
    };

    struct stat st {};
    ASSERT_EQ(::stat(lock.c_str(), &st), 0);
    // A twin is a file with the lock file's inode number in another subvolume; the kernel's lock
    // table shows its lock under the same device and number as the daemon's lock.
    if (const auto twin = file_numbered(place.elsewhere, st.st_ino)) {
      // The holder locks the twin and writes its own pid into the daemon's lock file. The stop
      // then sees two lockers on what looks like one file and must refuse.
      FlockHolder other(*twin, lock);
      auto refused = stop("refused");
      EXPECT_EQ(refused->wait_exit(std::chrono::seconds(30)), 1) << refused->stderr_text();
      EXPECT_NE(refused->stderr_text().find("PID " + std::to_string(other.pid()) + " named in " + lock.string() +
                                            " is not the only process holding a lock"),
                std::string::npos)
          << refused->stderr_text();
      EXPECT_EQ(refused->stderr_text().find("Sent SIGTERM"), std::string::npos) << refused->stderr_text();
      EXPECT_TRUE(other.alive()) << "a process holding another subvolume's file was signalled";
    } else {
      ADD_FAILURE() << "no file numbered " << st.st_ino << " could be made in " << place.elsewhere;
    }
    // The holder has been destroyed at the end of the block; the daemon's pid is written back so
    // the real stop below can find the daemon again.
    std::ofstream(lock, std::ios::trunc) << daemon_pid;

    // This stop has to succeed and the daemon has to exit 0, showing that btrfs's per-subvolume
    // device numbers do not hide the real daemon.
    auto stopped = stop("stop");
    EXPECT_EQ(stopped->wait_exit(std::chrono::seconds(30)), 0) << stopped->stderr_text();
    EXPECT_NE(stopped->stderr_text().find("Daemon stopped (PID " + daemon_pid + ")"), std::string::npos)
        << stopped->stderr_text();
    EXPECT_EQ(daemon.wait_exit(std::chrono::seconds(30)), 0) << daemon.stderr_text();
  }
}

TEST(DaemonProcess, StopAfterACrashRefusesTheStalePidAndANewDaemonReplacesTheFiles) {
  ProcessDirs dirs;
  {
    VornProcess crashed({"daemon", "--socket-dir", dirs.socket_dir.string()}, dirs.options("crashed"));
    ASSERT_TRUE(eventually([&] { return status_at(dirs.client_socket()).has_value(); })) << crashed.stderr_text();
    ::kill(crashed.pid(), SIGKILL);
    // `wait_exit` reports death by a signal as the negated signal number.
    EXPECT_EQ(crashed.wait_exit(std::chrono::seconds(30)), -SIGKILL);
  }
  EXPECT_TRUE(std::filesystem::exists(dirs.socket_dir / "dadur.pid"));
  VornProcess stop({"daemon", "--stop", "--socket-dir", dirs.socket_dir.string()}, dirs.options("stop"));
  // The stale pid names no lock holder, so the stop refuses it with status 1.
  EXPECT_EQ(stop.wait_exit(std::chrono::seconds(30)), 1);

  VornProcess next({"daemon", "--socket-dir", dirs.socket_dir.string()}, dirs.options("next"));
  ASSERT_TRUE(eventually([&] { return status_at(dirs.client_socket()).has_value(); })) << next.stderr_text();
  // Polled because the new daemon answers before, or about the same time as, it rewrites the stale
  // pid file.
  EXPECT_TRUE(eventually([&] { return read_file(dirs.socket_dir / "dadur.pid") == std::to_string(next.pid()); }));
}

// The status of one stored request as the client's list shows it.
std::string listed_status(const std::filesystem::path& client_socket, std::string_view id) {
  // Returns the empty string when the daemon does not answer, sends no data, or does not list the
  // id.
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
    // A request arriving over the agent socket is stored with status Pending while it waits to be
    // approved, which the next line waits for.
    agent.send_line(R"j({"type":"wallet_list","request_id":"crash-1"})j");
    ASSERT_TRUE(eventually([&] { return listed_status(dirs.client_socket(), "crash-1") == "Pending"; }));
    ::kill(crashed.pid(), SIGKILL);
    crashed.wait_exit(std::chrono::seconds(30));
  }
  VornProcess next({"daemon", "--socket-dir", dirs.socket_dir.string()}, dirs.options("next"));
  ASSERT_TRUE(eventually([&] { return status_at(dirs.client_socket()).has_value(); })) << next.stderr_text();
  // At restart, the request the killed daemon left pending shows up as Denied rather than Pending.
  EXPECT_EQ(listed_status(dirs.client_socket(), "crash-1"), "Denied");
  auto approve = command_at(dirs.client_socket(), Action{Action::ApproveRequest{"crash-1"}});
  ASSERT_TRUE(approve);
  EXPECT_EQ(approve->status, zere_zover::DaemonResponseStatus::Error);
  // Since the request is no longer pending, approving it fails and names the id.
  EXPECT_EQ(approve->error.value_or(""), "Failed to approve request: no pending request with id crash-1");
}

}  // namespace
}  // namespace dadur::test
