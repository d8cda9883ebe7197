// The database after the daemon stops: a copy of vorn.db taken while it is
// stopped and copied back later is what the next daemon serves, and a
// write-ahead log of another database beside it is refused, not replayed.
#include <signal.h>

#include <filesystem>

#include "daemon_fixture.hpp"
#include "daemon_process.hpp"
#include "db/connection.hpp"
#include "db/statements.hpp"

namespace dadur::test {
namespace {

using namespace std::chrono_literals;

// One daemon process over its own data directory.
struct DataDirDaemon {
  DataDirDaemon(const std::filesystem::path& root, const std::string& name, const std::filesystem::path& data)
      : sockets(root / ("s-" + name)) {
    process.emplace(std::vector<std::string>{"daemon", "--socket-dir", sockets.string()},
                    data_dir_options(root, name, data));
  }
  bool serving() {
    return eventually([&] { return command_at(sockets / "vorn.sock", Action{Action::DaemonStatus{}}).has_value(); },
                      60s);
  }
  vorn_json::Value ok(Action action) { return ok_data_at(sockets / "vorn.sock", std::move(action)); }
  std::vector<std::string> wallet_names() {
    std::vector<std::string> names;
    const vorn_json::Value list = ok(Action{Action::WalletList{}});
    if (!list.is_array()) {
      ADD_FAILURE() << "no wallet list: " << vorn_json::to_compact(list);
      return names;
    }
    for (const auto& w : list.items()) {
      const vorn_json::Value* name = w.find("name");
      EXPECT_NE(name, nullptr) << vorn_json::to_compact(w);
      if (name != nullptr) names.push_back(name->as_string());
    }
    return names;
  }
  void create_wallet(const std::string& name) { ok(Action{Action::WalletCreate{name, std::nullopt, "solana"}}); }
  void stop() {
    ASSERT_EQ(::kill(process->pid(), SIGTERM), 0);
    ASSERT_EQ(process->wait_exit(60s), 0) << process->stderr_text();
  }
  std::filesystem::path sockets;
  std::optional<VornProcess> process;
};

std::string integrity_of(const std::filesystem::path& db) {
  auto conn = vorn_db::Connection::open(db);
  EXPECT_TRUE(conn);
  if (!conn) return "(not opened)";
  auto text = vorn_db::query_optional(*conn, "PRAGMA integrity_check", [](vorn_db::Statement&) {},
                                      [](const vorn_db::Statement& s) { return s.text_at(0); });
  EXPECT_TRUE(text && *text);
  return text && *text ? **text : "(no answer)";
}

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

  DataDirDaemon daemon(dir.path(), "refused", ours);
  ASSERT_EQ(daemon.process->wait_exit(60s), 1) << daemon.process->stderr_text();
  const std::string err = daemon.process->stderr_text();
  EXPECT_NE(err.find(wal.string() + " is the write-ahead log of another database, not of " + db.string()),
            std::string::npos)
      << err;
  // Nothing of the other database reached the file.
  std::filesystem::remove(wal);
  std::filesystem::remove(db.string() + "-shm");
  DataDirDaemon after(dir.path(), "after", ours);
  ASSERT_TRUE(after.serving()) << after.process->stderr_text();
  EXPECT_EQ(after.wallet_names(), std::vector<std::string>{"ours"});
  after.stop();
  EXPECT_EQ(integrity_of(db), "ok");
}

}  // namespace
}  // namespace dadur::test
