// The database after the daemon stops: a copy of vorn.db taken while it is
// stopped and copied back later is what the next daemon serves, and a
// write-ahead log of another database beside it is refused, not replayed.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <future>
#include <thread>

#include "../support/checkout_paths.hpp"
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

// Also in a data directory whose name holds quotes: the commands printed
// after the error line are pasted as they are.
TEST(BackupRestore, ALogOfAnotherDatabaseBesideTheFileIsRefusedNamingBoth) {
  for (const std::string name : {"ours", "it's \"ours\""}) {
    SCOPED_TRACE(name);
    TempDir dir;
    const auto ours = dir.path() / name, theirs = dir.path() / "theirs";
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
}

// The README's command between backticks that contains `needle`, with the
// example paths replaced.
std::string readme_command(const std::string& needle, const std::filesystem::path& db,
                           const std::filesystem::path& copy) {
  const std::string readme = file_bytes(std::filesystem::path(vorn_test::source_dir()) / "README.md");
  const auto at = readme.find(needle);
  if (at == std::string::npos) return {};
  const auto start = readme.rfind('`', at) + 1, end = readme.find('`', at);
  std::string command = readme.substr(start, end - start);
  for (const auto& [example, real] : {std::pair<std::string, std::string>{"~/.local/share/vorn/vorn.db", db.string()},
                                      {"/safe/place/vorn.db", copy.string()}}) {
    for (auto p = command.find(example); p != std::string::npos; p = command.find(example))
      command.replace(p, example.size(), "'" + real + "'");
  }
  return command;
}

// What a shell command prints (its standard output), and its exit status.
std::pair<int, std::string> run_shell(const std::string& command) {
  FILE* out = ::popen((command + " 2>&1").c_str(), "r");
  if (out == nullptr) return {-1, ""};
  std::string text;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, out) != nullptr) text += buffer;
  const int status = ::pclose(out);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

// The README's backup command beside the running daemon, while another
// connection holds the file for a moment (as one closing with a checkpoint
// does): it waits for it rather than failing "database is locked", and the
// README's check of the copy says it is whole.
TEST(BackupRestore, TheReadmesBackupCommandWaitsForTheLockAndItsCheckPassesTheCopy) {
  if (std::system("command -v sqlite3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "the sqlite3 shell is not installed";
  TempDir dir;
  const auto data = dir.path() / "data", db = data / "vorn.db", copy = dir.path() / "backup" / "vorn.db";
  std::filesystem::create_directories(copy.parent_path());
  const std::string backup = readme_command(".backup ", db, copy);
  const std::string check = readme_command("PRAGMA integrity_check", copy, copy);
  ASSERT_FALSE(backup.empty());
  ASSERT_FALSE(check.empty());
  DataDirDaemon daemon(dir.path(), "daemon", data);
  ASSERT_TRUE(daemon.serving()) << daemon.process->stderr_text();
  daemon.create_wallet("kept");
  {
    // SQLite's pending-lock byte, held as a connection about to lock the file for itself holds it.
    const int fd = ::open(db.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct flock pending{};
    pending.l_type = F_WRLCK;
    pending.l_whence = SEEK_SET;
    pending.l_start = 0x40000000;
    pending.l_len = 1;
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLKW, &pending), 0);
    auto copied = std::async(std::launch::async, [&] { return run_shell(backup); });
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ::close(fd);
    const auto [status, text] = copied.get();
    EXPECT_EQ(status, 0) << backup << "\n" << text;
  }
  const auto [status, text] = run_shell(check);
  EXPECT_EQ(status, 0) << check;
  EXPECT_EQ(text, "ok\n") << check;
  EXPECT_EQ(daemon.wallet_names(), std::vector<std::string>{"kept"});
  daemon.stop();
}

}  // namespace
}  // namespace dadur::test
