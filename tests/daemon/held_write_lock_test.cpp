// Another program holding the database's write lock (an sqlite3 shell in a
// transaction): a change the human asks for is refused saying so, and that
// nothing was written; once that program lets go, the daemon writes again.
#include <signal.h>

#include <chrono>
#include <thread>

#include "../support/shell_run.hpp"
#include "data_dir_daemon.hpp"

namespace dadur::test {
namespace {

using namespace std::chrono_literals;

TEST(HeldWriteLock, AWriteRefusedForAnotherProgramsLockSaysWhoseItIsAndThatNothingWasWritten) {
  if (vorn_test::run_shell("command -v sqlite3").status != 0) GTEST_SKIP() << "the sqlite3 shell is not installed";
  TempDir dir;
  const auto data = dir.path() / "data", db = data / "vorn.db", held = dir.path() / "held";
  DataDirDaemon daemon(dir.path(), "daemon", data);
  ASSERT_TRUE(daemon.serving()) << daemon.process->stderr_text();
  // The shell takes the lock, says so, and keeps it for 60 s.
  const auto started = vorn_test::run_shell("(echo 'BEGIN IMMEDIATE;'; echo '.shell touch " + held.string() +
                                            "'; sleep 60) | sqlite3 " + db.string() + " >/dev/null 2>&1 & echo $!");
  const pid_t holder = static_cast<pid_t>(std::stol(started.out));
  ASSERT_GT(holder, 0) << started.out;
  struct Ended {
    pid_t pid;
    ~Ended() { ::kill(pid, SIGKILL); }
  } ended{holder};
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(held); }, 10s));

  const auto asked = std::chrono::steady_clock::now();
  const auto refused = command_at(daemon.sockets / "vorn.sock",
                                  Action{Action::AddressBookAdd{"held", DataDirDaemon::unused_address(), std::nullopt,
                                                                std::nullopt}});
  const auto waited = std::chrono::steady_clock::now() - asked;
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, zere_zover::DaemonResponseStatus::Error);
  const std::string text = refused->error.value_or("");
  EXPECT_NE(text.find("another program holds the database's write lock"), std::string::npos) << text;
  EXPECT_NE(text.find("nothing was written or paid"), std::string::npos) << text;
  EXPECT_LT(waited, 45s);

  ::kill(holder, SIGKILL);
  EXPECT_TRUE(eventually([&] { return daemon.contact_names().empty(); }, 10s));
  daemon.ok(Action{Action::AddressBookAdd{"after", DataDirDaemon::unused_address(), std::nullopt, std::nullopt}});
  EXPECT_EQ(daemon.contact_names(), std::vector<std::string>{"after"});
  daemon.stop();
}

}  // namespace
}  // namespace dadur::test
