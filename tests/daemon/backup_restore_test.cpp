// The database after the daemon stops: a copy of vorn.db taken while it is
// stopped and copied back later is what the next daemon serves, and a
// write-ahead log of another database beside it is refused, not replayed.
#include <signal.h>

#include <filesystem>

#include "data_dir_daemon.hpp"

namespace dadur::test {
namespace {

using namespace std::chrono_literals;

TEST(BackupRestore, AnOlderCopyPutBackWhileStoppedIsWhatTheNextDaemonServes) {
  TempDir dir;
  const auto data = dir.path() / "data";
  const auto db = data / "vorn.db", backup = dir.path() / "backup.db";
  {
    DataDirDaemon daemon(dir.path(), "first", data);
    ASSERT_TRUE(daemon.serving()) << daemon.process->stderr_text();
    daemon.create_wallet("kept");
    daemon.stop();
  }
  // A clean stop leaves no log to replay over the file.
  std::error_code ec;
  const auto wal = std::filesystem::path(db.string() + "-wal");
  EXPECT_TRUE(!std::filesystem::exists(wal) || std::filesystem::file_size(wal) == 0);
  std::filesystem::copy_file(db, backup);
  {
    DataDirDaemon daemon(dir.path(), "second", data);
    ASSERT_TRUE(daemon.serving()) << daemon.process->stderr_text();
    for (int i = 0; i < 10; ++i) daemon.create_wallet("later-" + std::to_string(i));
    EXPECT_EQ(daemon.wallet_names().size(), 11u);
    daemon.stop();
  }
  std::filesystem::copy_file(backup, db, std::filesystem::copy_options::overwrite_existing);
  {
    DataDirDaemon daemon(dir.path(), "third", data);
    ASSERT_TRUE(daemon.serving()) << daemon.process->stderr_text();
    EXPECT_EQ(daemon.wallet_names(), std::vector<std::string>{"kept"});
    daemon.stop();
  }
  EXPECT_EQ(integrity_of(db), "ok");
}

TEST(BackupRestore, ALogOfAnotherDatabaseBesideTheFileIsRefusedNamingBoth) {
  TempDir dir;
  const auto ours = dir.path() / "ours", theirs = dir.path() / "theirs";
  {
    DataDirDaemon daemon(dir.path(), "ours", ours);
    ASSERT_TRUE(daemon.serving()) << daemon.process->stderr_text();
    daemon.create_wallet("ours");
    daemon.stop();
  }
  {
    // The other database's daemon ends without a clean stop: its log stays.
    DataDirDaemon daemon(dir.path(), "theirs", theirs);
    ASSERT_TRUE(daemon.serving()) << daemon.process->stderr_text();
    daemon.create_wallet("theirs");
    ASSERT_EQ(::kill(daemon.process->pid(), SIGKILL), 0);
    ASSERT_EQ(daemon.process->wait_exit(60s), -SIGKILL);
  }
  const auto db = ours / "vorn.db";
  const auto wal = std::filesystem::path(db.string() + "-wal");
  std::filesystem::copy_file(theirs / "vorn.db-wal", wal, std::filesystem::copy_options::overwrite_existing);

  expect_log_refused_then_served(dir.path(), ours, {"ours"});
}

}  // namespace
}  // namespace dadur::test
