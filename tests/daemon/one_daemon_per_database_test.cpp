// One daemon per database file: a second daemon with its own socket directory
// over the same data directory, or over the same file by another name, is
// refused, and the first one's waiting request, its agent and its writes are
// left as they were.
#include <cstdlib>
#include <fstream>

#include "daemon_fixture.hpp"
#include "daemon_process.hpp"
#include "data_dir_daemon.hpp"

namespace dadur::test {
namespace {

using namespace std::chrono_literals;

TEST(OneDaemonPerDatabase, ASecondDaemonOnTheSameDataIsRefusedNamingTheFirstsSocketDirectory) {
  TempDir dir;
  const auto data = dir.path() / "data";
  auto options = [&](const std::string& name) { return data_dir_options(dir.path(), name, data); };
  const auto first_dir = dir.path() / "first", second_dir = dir.path() / "second";
  VornProcess first({"daemon", "--socket-dir", first_dir.string()}, options("first"));
  ASSERT_TRUE(eventually([&] { return command_at(first_dir / "vorn.sock", Action{Action::DaemonStatus{}}).has_value(); },
                         60s))
      << first.stderr_text();

  // An agent waits for the human on the first daemon.
  AgentConnection agent(first_dir / "link.sock");
  ASSERT_TRUE(agent.ok());
  agent.send_line(zere_zover::to_json(Request{Request::WalletList{"waits"}}));
  auto status_of_waiting = [&]() -> std::string {
    auto r = command_at(first_dir / "vorn.sock", Action{Action::ListRequests{}});
    if (!r || !r->data) return "";
    for (const auto& row : r->data->items())
      if (row.find("id")->as_string() == "waits") return row.find("status")->as_string();
    return "";
  };
  ASSERT_TRUE(eventually([&] { return status_of_waiting() == "Pending"; }, 30s));

  VornProcess second({"daemon", "--socket-dir", second_dir.string()}, options("second"));
  ASSERT_EQ(second.wait_exit(30s), 1) << second.stderr_text();
  const std::string err = second.stderr_text();
  EXPECT_NE(err.find("already serves the database " + (data / "vorn.db").string()), std::string::npos) << err;
  EXPECT_NE(err.find("its socket directory is " + first_dir.string()), std::string::npos) << err;
  EXPECT_NE(err.find("(PID " + std::to_string(first.pid()) + ")"), std::string::npos) << err;

  // The first daemon's request still waits, and so does its agent.
  EXPECT_EQ(status_of_waiting(), "Pending");
  EXPECT_FALSE(agent.read_line(200ms).has_value());
  auto approved = command_at(first_dir / "vorn.sock", Action{Action::ApproveRequest{"waits"}});
  ASSERT_TRUE(approved);
  EXPECT_EQ(approved->status, zere_zover::DaemonResponseStatus::Ok) << approved->error.value_or("");
  auto answer = agent.read_response(30s);
  ASSERT_TRUE(answer);
  EXPECT_TRUE(std::holds_alternative<zere_zover::mcp_response::WalletList>(answer->kind)) << zere_zover::to_json(*answer);
}

}  // namespace
}  // namespace dadur::test

namespace dadur::test {
namespace one_file_one_daemon {

using namespace std::chrono_literals;

// Wallets made through the first daemon while a second one is tried on the
// same file by another way in; all of them are there when the file is opened
// again, and the file is whole.
struct SharedFileRun {
  TempDir dir;
  std::filesystem::path data = dir.path() / "data";
  std::filesystem::path db = data / "vorn.db";
  std::optional<DataDirDaemon> first;

  void start_first() {
    first.emplace(dir.path(), "first", data);
    ASSERT_TRUE(first->serving()) << first->process->stderr_text();
    for (int i = 0; i < 5; ++i) first->create_wallet("before-" + std::to_string(i));
  }
  // The second daemon, over `second_data`, must be refused.
  void expect_second_refused(const std::filesystem::path& second_data, const std::string& reason) {
    DataDirDaemon second(dir.path(), "second", second_data);
    ASSERT_EQ(second.process->wait_exit(60s), 1) << "a second daemon runs on the same file";
    EXPECT_NE(second.process->stderr_text().find(reason), std::string::npos) << second.process->stderr_text();
  }
  void expect_every_answered_write_kept() {
    for (int i = 0; i < 5; ++i) first->create_wallet("after-" + std::to_string(i));
    first->stop();
    std::vector<std::string> expected;
    for (const char* when : {"after-", "before-"})
      for (int i = 0; i < 5; ++i) expected.push_back(when + std::to_string(i));
    DataDirDaemon again(dir.path(), "again", data);
    ASSERT_TRUE(again.serving()) << again.process->stderr_text();
    EXPECT_EQ(again.wallet_names(), expected);
    again.stop();
    EXPECT_EQ(integrity_of(db), "ok");
  }
};

TEST(OneDaemonPerDatabaseFile, ASecondDaemonOnAHardLinkOfTheFileIsRefusedAndNoAnsweredWriteIsLost) {
  SharedFileRun run;
  ASSERT_NO_FATAL_FAILURE(run.start_first());
  // Another data directory with the same file in it, as `cp -al` makes.
  const auto other = run.dir.path() / "other";
  std::filesystem::create_directories(other);
  std::filesystem::permissions(other, std::filesystem::perms::owner_all);
  std::filesystem::create_hard_link(run.db, other / "vorn.db");
  ASSERT_NO_FATAL_FAILURE(run.expect_second_refused(other, "already serves the database " + (other / "vorn.db").string()));
  std::filesystem::remove(other / "vorn.db");
  run.expect_every_answered_write_kept();
}

TEST(OneDaemonPerDatabaseFile, ARemovedOrReplacedLockFileLetsNoSecondDaemonIn) {
  for (const bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "replaced" : "removed");
    SharedFileRun run;
    ASSERT_NO_FATAL_FAILURE(run.start_first());
    const auto lock = run.data / "vorn.db-daemon.lock";
    ASSERT_TRUE(std::filesystem::exists(lock));
    std::filesystem::remove(lock);
    if (replaced) {
      std::ofstream(lock) << "";
      std::filesystem::permissions(lock, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    ASSERT_NO_FATAL_FAILURE(run.expect_second_refused(run.data, "already serves the database " + run.db.string()));
    run.expect_every_answered_write_kept();
  }
}

// The file beside the database that names the daemon holding it only
// informs: a start that cannot write it (here a directory stands in its
// place, as a full disk refuses the write) goes on and says so.
TEST(OneDaemonPerDatabaseFile, AStartThatCannotWriteTheHolderFileGoesOnAndSaysSo) {
  TempDir dir;
  const auto data = dir.path() / "data";
  const auto holder = data / "vorn.db-daemon.lock";
  std::filesystem::create_directories(holder / "in the way");
  std::filesystem::permissions(data, std::filesystem::perms::owner_all);
  DataDirDaemon daemon(dir.path(), "daemon", data);
  ASSERT_TRUE(daemon.serving()) << daemon.process->stderr_text();
  daemon.create_wallet("kept");
  EXPECT_NE(daemon.process->stderr_text().find("Could not write " + holder.string()), std::string::npos)
      << daemon.process->stderr_text();
  // The lock on the file itself still keeps a second daemon out.
  DataDirDaemon second(dir.path(), "second", data);
  ASSERT_EQ(second.process->wait_exit(60s), 1);
  EXPECT_NE(second.process->stderr_text().find("already serves the database"), std::string::npos)
      << second.process->stderr_text();
  daemon.stop();
}

// A snapshot of the data directory made of hard links (`cp -al`), in a
// directory with a space in its name: the start is refused naming the file,
// its log and its index, until the command the text gives has given each its
// own file; after that a read of the snapshot by another program leaves every
// answered write where it was, through a clean stop and through a kill -9.
TEST(OneDaemonPerDatabaseFile, AHardLinkSnapshotIsRefusedUntilSeparatedAndThenSharesNothing) {
  if (std::system("command -v sqlite3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "the sqlite3 shell is not installed";
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "kill -9" : "clean stop");
    TempDir dir;
    const auto data = dir.path() / "my data", snap = dir.path() / "snap", db = data / "vorn.db";
    {
      DataDirDaemon daemon(dir.path(), "made", data);
      ASSERT_TRUE(daemon.serving()) << daemon.process->stderr_text();
      daemon.create_wallet("kept");
      daemon.stop();
    }
    ASSERT_EQ(std::system(("cp -al '" + data.string() + "' '" + snap.string() + "'").c_str()), 0);
    std::vector<std::string> separate;
    {
      DataDirDaemon refused(dir.path(), "refused", data);
      ASSERT_EQ(refused.process->wait_exit(60s), 1);
      const std::string err = refused.process->stderr_text();
      for (const std::string& what : {"the database file " + db.string(), "its write-ahead log " + db.string() + "-wal",
                                     "the log's index " + db.string() + "-shm"})
        EXPECT_NE(err.find(what + " has 2 names"), std::string::npos) << what << "\n" << err;
      separate = commands_after_error(err);
      ASSERT_EQ(separate.size(), 6u) << err;
      EXPECT_EQ(separate[0], "cp -p '" + db.string() + "' '" + db.string() + ".own'") << err;
      EXPECT_EQ(separate[1], "mv '" + db.string() + ".own' '" + db.string() + "'") << err;
    }
    ASSERT_TRUE(run_as_printed(separate));
    for (const char* suffix : {"", "-wal", "-shm"}) {
      const auto f = std::filesystem::path(db.string() + suffix);
      if (std::filesystem::exists(f)) {
        EXPECT_EQ(std::filesystem::hard_link_count(f), 1u) << f;
      }
    }
    {
      DataDirDaemon daemon(dir.path(), "after", data);
      ASSERT_TRUE(daemon.serving()) << daemon.process->stderr_text();
      daemon.create_wallet("answered");
      ASSERT_EQ(std::system(("sqlite3 '" + (snap / "vorn.db").string() + "' 'SELECT count(*) FROM wallets' >/dev/null")
                                .c_str()),
                0);
      EXPECT_EQ(daemon.wallet_names(), (std::vector<std::string>{"answered", "kept"}));
      if (killed)
        daemon.kill();
      else
        daemon.stop();
    }
    DataDirDaemon again(dir.path(), "again", data);
    ASSERT_TRUE(again.serving()) << again.process->stderr_text();
    EXPECT_EQ(again.wallet_names(), (std::vector<std::string>{"answered", "kept"}));
    again.stop();
  }
}

}  // namespace one_file_one_daemon
}  // namespace dadur::test
