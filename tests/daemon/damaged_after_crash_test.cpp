// Damage found after an unclean stop: the daemon starts serving the file for
// reading only (the log, which belongs to it, read first), so that the human
// can list the wallets and take their seeds out; every write is refused, and
// nothing is written into the damaged file.
#include <sched.h>
#include <sys/mount.h>

#include <cstdlib>
#include <cstdio>
#include <fstream>

#include "../support/damaged_page.hpp"
#include "data_dir_daemon.hpp"

namespace dadur::test {
namespace damaged_after_crash {

using namespace std::chrono_literals;

// One line that the sqlite3 shell prints for `sql`, read-only.
std::string sqlite3_answer(const std::filesystem::path& db, const std::string& sql) {
  const std::string command = "sqlite3 -readonly '" + db.string() + "' \"" + sql + "\"";
  FILE* out = ::popen(command.c_str(), "r");
  if (out == nullptr) return {};
  char line[256] = {};
  std::string answer = std::fgets(line, sizeof line, out) != nullptr ? line : "";
  ::pclose(out);
  while (!answer.empty() && answer.back() == '\n') answer.pop_back();
  return answer;
}

TEST(DamagedAfterCrash, TheDaemonStartsForReadingOnlyAndExportsTheSeedThatOnlyTheLogHeld) {
  if (std::system("command -v sqlite3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "the sqlite3 shell is not installed";
  TempDir dir;
  const auto data = dir.path() / "data", db = data / "vorn.db";
  const auto wal = std::filesystem::path(db.string() + "-wal");
  const std::string password = "Correct horse 42";
  {
    DataDirDaemon first(dir.path(), "first", data);
    ASSERT_TRUE(first.serving()) << first.process->stderr_text();
    for (int i = 0; i < 6; ++i) first.add_contact("contact-" + std::to_string(i), 3000);
    first.stop();
  }
  // A cold page: the address book's, in the file and in no log.
  const std::string root = sqlite3_answer(db, "SELECT rootpage FROM sqlite_master WHERE name = 'address_book'");
  ASSERT_FALSE(root.empty());
  {
    DataDirDaemon second(dir.path(), "second", data);
    ASSERT_TRUE(second.serving()) << second.process->stderr_text();
    const vorn_json::Value made = second.ok(Action{Action::WalletCreate{"made", password, "solana"}});
    ASSERT_NE(made.find("id"), nullptr);
    second.kill();
  }
  ASSERT_GT(std::filesystem::file_size(wal), 0u);
  ASSERT_NO_FATAL_FAILURE(vorn_test::damage_page(db, std::stol(root)));
  const std::string before = file_bytes(db);

  {
    DataDirDaemon damaged(dir.path(), "damaged", data);
    ASSERT_TRUE(damaged.serving()) << damaged.process->stderr_text();
    EXPECT_EQ(damaged.wallet_names(), std::vector<std::string>{"made"});
    const vorn_json::Value exported = damaged.ok(Action{Action::WalletExportSeed{"made", password}});
    const vorn_json::Value* phrase = exported.find("seed_phrase");
    ASSERT_NE(phrase, nullptr);
    EXPECT_GT(phrase->as_string().size(), 40u);
    const vorn_json::Value status = damaged.ok(Action{Action::DaemonStatus{}});
    const vorn_json::Value* notice = status.find("storage_notice");
    ASSERT_NE(notice, nullptr) << vorn_json::to_compact(status);
    EXPECT_NE(notice->as_string().find("the database file " + db.string() + " is damaged ("), std::string::npos);
    EXPECT_NE(notice->as_string().find("lists the wallets and exports their seeds"), std::string::npos);
    const auto refused = command_at(damaged.sockets / "vorn.sock", Action{Action::WalletCreate{"more", password, "solana"}});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, zere_zover::DaemonResponseStatus::Error);
    damaged.stop();
  }
  EXPECT_TRUE(file_bytes(db) == before) << "something was written into the damaged file";
  EXPECT_GT(std::filesystem::file_size(wal), 0u) << "the log was emptied into the damaged file";
}


// `dir` mounted read-only for this process and the processes it starts, as a
// read-only disk or mount is; as it was again when it goes.
class ReadOnlyMount {
 public:
  explicit ReadOnlyMount(std::filesystem::path dir) : dir_(std::move(dir)) {
    mounted_ = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               ::mount(dir_.c_str(), dir_.c_str(), nullptr, MS_BIND, nullptr) == 0;
    if (mounted_) read_only_ = ::mount(nullptr, dir_.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }
  ~ReadOnlyMount() {
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
  }
  bool read_only() const { return read_only_; }

 private:
  std::filesystem::path dir_;
  bool mounted_ = false, read_only_ = false;
};

// A data directory that cannot be written (a read-only mount, a backup disk):
// the daemon starts as after damage, listing the wallets and exporting their
// seeds, and refuses every change with a notice that says why.
TEST(DamagedAfterCrash, AReadOnlyDataDirectoryIsServedForReadingOnly) {
  TempDir dir;
  const auto data = dir.path() / "data", db = data / "vorn.db";
  const std::string password = "Correct horse 42";
  {
    DataDirDaemon first(dir.path(), "first", data);
    ASSERT_TRUE(first.serving()) << first.process->stderr_text();
    first.ok(Action{Action::WalletCreate{"kept", password, "solana"}});
    first.stop();
  }
  const std::string before = file_bytes(db);
  ReadOnlyMount read_only(data);
  ASSERT_TRUE(read_only.read_only()) << "cannot mount " << data << " read-only";
  ASSERT_NE(::access(data.c_str(), W_OK), 0);
  {
    DataDirDaemon daemon(dir.path(), "read-only", data);
    ASSERT_TRUE(daemon.serving()) << daemon.process->stderr_text();
    EXPECT_EQ(daemon.wallet_names(), std::vector<std::string>{"kept"});
    const vorn_json::Value exported = daemon.ok(Action{Action::WalletExportSeed{"kept", password}});
    const vorn_json::Value* phrase = exported.find("seed_phrase");
    ASSERT_NE(phrase, nullptr) << vorn_json::to_compact(exported);
    EXPECT_GT(phrase->as_string().size(), 40u);
    const vorn_json::Value status = daemon.ok(Action{Action::DaemonStatus{}});
    const vorn_json::Value* notice = status.find("storage_notice");
    ASSERT_NE(notice, nullptr) << vorn_json::to_compact(status);
    EXPECT_NE(notice->as_string().find("the data directory " + data.string() + " cannot be written ("),
              std::string::npos)
        << notice->as_string();
    const auto refused = command_at(daemon.sockets / "vorn.sock", Action{Action::WalletCreate{"more", password, "solana"}});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, zere_zover::DaemonResponseStatus::Error);
    EXPECT_NE(refused->error.value_or("").find("cannot be written"), std::string::npos) << refused->error.value_or("");
    daemon.stop();
  }
  EXPECT_TRUE(file_bytes(db) == before);
}


// After a kill -9 the log holds writes the file does not: on a read-only
// mount the daemon still lists the wallet that only the log held and exports
// its seed (SQLite reads the log through the index left beside it). Where the
// index is missing too (a copy without it), the start is refused naming the
// read-only folder, the log's unsaved writes and the ways out, and nothing
// changes; the command it prints for a copy, run as printed, starts on it.
TEST(DamagedAfterCrash, AReadOnlyFolderWithACrashLogIsServedThroughTheLogOrRefusedWithTheWayOut) {
  TempDir dir;
  const auto data = dir.path() / "data", db = data / "vorn.db";
  const auto wal = std::filesystem::path(db.string() + "-wal"), shm = std::filesystem::path(db.string() + "-shm");
  const std::string password = "Correct horse 42";
  {
    DataDirDaemon first(dir.path(), "first", data);
    ASSERT_TRUE(first.serving()) << first.process->stderr_text();
    first.ok(Action{Action::WalletCreate{"in-log", password, "solana"}});
    first.kill();
  }
  ASSERT_GT(std::filesystem::file_size(wal), 0u);
  ASSERT_TRUE(std::filesystem::exists(shm));
  // The same folder without the log's index, as a copy that left it out.
  const auto bare = dir.path() / "bare";
  std::filesystem::create_directory(bare);
  ASSERT_EQ(::chmod(bare.c_str(), 0700), 0);
  for (const char* name : {"vorn.db", "vorn.db-wal"})
    std::filesystem::copy_file(data / name, bare / name);
  const std::string before = file_bytes(db), log_before = file_bytes(wal);

  ReadOnlyMount read_only(data);
  ASSERT_TRUE(read_only.read_only()) << "cannot mount " << data << " read-only";
  ReadOnlyMount bare_read_only(bare);
  ASSERT_TRUE(bare_read_only.read_only()) << "cannot mount " << bare << " read-only";
  {
    DataDirDaemon daemon(dir.path(), "read-only", data);
    ASSERT_TRUE(daemon.serving()) << daemon.process->stderr_text();
    EXPECT_EQ(daemon.wallet_names(), std::vector<std::string>{"in-log"});
    const vorn_json::Value exported = daemon.ok(Action{Action::WalletExportSeed{"in-log", password}});
    const vorn_json::Value* phrase = exported.find("seed_phrase");
    ASSERT_NE(phrase, nullptr) << vorn_json::to_compact(exported);
    EXPECT_GT(phrase->as_string().size(), 40u);
    const auto refused = command_at(daemon.sockets / "vorn.sock", Action{Action::WalletCreate{"more", password, "solana"}});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, zere_zover::DaemonResponseStatus::Error);
    daemon.stop();
  }
  EXPECT_TRUE(file_bytes(db) == before);
  EXPECT_TRUE(file_bytes(wal) == log_before);
  std::string printed;  // the command for a copy, as the refusal gives it
  {
    DataDirDaemon daemon(dir.path(), "bare", bare);
    const auto status = daemon.process->wait_exit(std::chrono::seconds(60));
    ASSERT_TRUE(status.has_value()) << "the daemon started over a log it cannot read";
    EXPECT_EQ(*status, 1);
    const std::string err = daemon.process->stderr_text();
    for (const std::string& part : std::vector<std::string>{
             "the data directory " + bare.string() + " cannot be written (",
          "the write-ahead log " + (bare / "vorn.db-wal").string() + " beside " + (bare / "vorn.db").string() +
              " holds writes not yet saved into it",
          "nothing was changed", "Make " + bare.string() + " writable and start vorn again",
          "copy the folder with all its files (vorn.db, vorn.db-wal and vorn.db-shm) to a place you can write and "
          "start vorn on the copy with `"})
      EXPECT_NE(err.find(part), std::string::npos) << part << "\n" << err;
    printed = command_in(err, "start vorn on the copy with `", "`");
  }
  // Following the second way out as printed (root options stand before the
  // subcommand): the copy starts, with the wallet the log held.
  ASSERT_EQ(printed, "vorn --data-dir <COPY> daemon");
  const auto copy = dir.path() / "copy";
  std::filesystem::copy(bare, copy);
  ASSERT_EQ(::chmod(copy.c_str(), 0700), 0);
  {
    DataDirDaemon daemon(dir.path(), "copy", bare,
                         DataDirDaemon::Printed{words_after_vorn(printed, "<COPY>", copy.string())});
    ASSERT_TRUE(daemon.serving()) << daemon.process->stderr_text();
    EXPECT_EQ(daemon.wallet_names(), std::vector<std::string>{"in-log"});
    daemon.stop();
  }
}

}  // namespace damaged_after_crash
}  // namespace dadur::test
