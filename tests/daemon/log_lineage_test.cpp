// A write-ahead log is replayed only onto the database state it was written
// on. A backup copied back over vorn.db, with the newer log of the run after
// it still beside the file, is either what the next daemon serves (the log is
// the backup's own, or there is none) or refused naming both files, changing
// nothing; following the README's restore steps then gives the backup back.
// So for each kind of backup and each way the run after it ended; and for the
// log of another database that holds no copy of page 1.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include "data_dir_daemon.hpp"
#include "db/block_on.hpp"
#include "db/request_db.hpp"
#include "db/schema.hpp"

extern char** environ;

namespace dadur::test {
namespace log_lineage {

using namespace std::chrono_literals;

enum class Backup { CopyOfStoppedFile, CopyOfRunningFile, CopyOfAllThreeFiles, SqliteBackup };
enum class Stop { Clean, Kill, CleanWhileAnOutsideReaderReads };

// The stamp of the state a database file holds (its header's user_version).
std::uint32_t stamp_of(const std::filesystem::path& db) {
  const std::string bytes = file_bytes(db);
  if (bytes.size() < 64) return 0;
  std::uint32_t v = 0;
  for (int i = 60; i < 64; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
  return v;
}

// Waits until the daemon has copied its log into the file after its last
// writes (it does when quiet): the file's stamp then stays the same for
// longer than the daemon's quiet spell. A copy of the running file taken
// before that could be torn by it.
void wait_until_settled(const std::filesystem::path& db) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  auto last = stamp_of(db);
  auto since = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
    const auto now_stamp = stamp_of(db);
    if (now_stamp != last) {
      last = now_stamp;
      since = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - since > 2500ms) {
      return;
    }
  }
  FAIL() << "the daemon kept moving the file on";
}

// The sqlite3 shell in a read transaction on `db`, until it is killed.
class OutsideReader {
 public:
  explicit OutsideReader(const std::filesystem::path& db) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // Line-buffered, so that its answer comes while it waits for more.
    std::string stdbuf = "stdbuf", lines = "-oL", program = "sqlite3", file = db.string();
    char* argv[] = {stdbuf.data(), lines.data(), program.data(), file.data(), nullptr};
    if (posix_spawnp(&pid_, "stdbuf", &actions, nullptr, argv, environ) != 0) throw std::runtime_error("spawn");
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
    const std::string sql = "BEGIN; SELECT 'reading ' || count(*) FROM wallets;\n";
    if (::write(to_, sql.data(), sql.size()) != static_cast<ssize_t>(sql.size())) throw std::runtime_error("write");
    // Its answer says the read transaction holds its snapshot now.
    std::string seen;
    char c = 0;
    while (seen.find('\n') == std::string::npos && ::read(from_, &c, 1) == 1) seen.push_back(c);
    EXPECT_TRUE(seen.starts_with("reading ")) << seen;
  }
  ~OutsideReader() { kill(); }
  // Ends it without its own close: it leaves the log as it found it.
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    ::close(to_);
    ::close(from_);
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
};

struct Case {
  Backup backup;
  Stop stop;
  const char* name;
};

std::string describe(const Case& c) { return c.name; }

const std::vector<std::string> kBackupState = {"doomed-0", "doomed-1", "doomed-2", "kept"};

void run_case(const Case& c) {
  SCOPED_TRACE(describe(c));
  TempDir dir;
  const auto data = dir.path() / "data", saved = dir.path() / "backup";
  const auto db = data / "vorn.db";
  const auto wal = std::filesystem::path(db.string() + "-wal"), shm = std::filesystem::path(db.string() + "-shm");
  std::filesystem::create_directories(saved);
  {
    DataDirDaemon first(dir.path(), "first", data);
    ASSERT_TRUE(first.serving()) << first.process->stderr_text();
    for (const auto& name : kBackupState) first.create_wallet(name);
    first.stop();
  }
  const auto take_backup = [&] {
    switch (c.backup) {
      case Backup::CopyOfStoppedFile:
      case Backup::CopyOfRunningFile:
        std::filesystem::copy_file(db, saved / "vorn.db");
        return;
      case Backup::CopyOfAllThreeFiles:
        for (const auto& f : {db, wal, shm})
          if (std::filesystem::exists(f)) std::filesystem::copy_file(f, saved / f.filename());
        return;
      case Backup::SqliteBackup:
        ASSERT_EQ(std::system(("sqlite3 '" + db.string() + "' \".backup '" + (saved / "vorn.db").string() + "'\"").c_str()),
                  0);
        return;
    }
  };
  if (c.backup == Backup::CopyOfStoppedFile) {
    ASSERT_NO_FATAL_FAILURE(take_backup());
  }
  {
    DataDirDaemon run(dir.path(), "run", data);
    ASSERT_TRUE(run.serving()) << run.process->stderr_text();
    if (c.backup != Backup::CopyOfStoppedFile) {
      ASSERT_NO_FATAL_FAILURE(wait_until_settled(db));
      ASSERT_NO_FATAL_FAILURE(take_backup());
    }
    for (int i = 0; i < 3; ++i) run.delete_wallet("doomed-" + std::to_string(i));
    EXPECT_EQ(run.wallet_names(), std::vector<std::string>{"kept"});
    if (c.backup == Backup::CopyOfRunningFile) {
      // A copy of the file alone is the file itself until the daemon moves
      // the file on, which it does once it is quiet after writes.
      const auto copied = stamp_of(saved / "vorn.db");
      ASSERT_TRUE(eventually([&] { return stamp_of(db) != copied; }, 30s));
    }
    // A reader holding what it reads keeps the stop from emptying the log of
    // what came after.
    std::optional<OutsideReader> reader;
    if (c.stop == Stop::CleanWhileAnOutsideReaderReads) {
      reader.emplace(db);
      run.create_wallet("later");
    }
    switch (c.stop) {
      case Stop::Clean:
        run.stop();
        break;
      case Stop::Kill:
        run.kill();
        break;
      case Stop::CleanWhileAnOutsideReaderReads:
        run.stop();
        EXPECT_NE(run.process->stderr_text().find("Could not empty the write-ahead log at close"), std::string::npos);
        reader->kill();
        break;
    }
  }
  // The restore: the backup's files copied over the data directory's.
  for (const auto& f : std::filesystem::directory_iterator(saved))
    std::filesystem::copy_file(f.path(), data / f.path().filename(), std::filesystem::copy_options::overwrite_existing);
  // The log left by an unclean end belongs to the newer state, unless the
  // backup brought its own.
  if (c.stop != Stop::Clean && c.backup != Backup::CopyOfAllThreeFiles) {
    expect_log_refused_then_served(dir.path(), data, kBackupState);
    return;
  }
  DataDirDaemon restored(dir.path(), "restored", data);
  ASSERT_TRUE(restored.serving()) << restored.process->stderr_text();
  EXPECT_EQ(restored.wallet_names(), kBackupState);
  restored.stop();
  EXPECT_EQ(integrity_of(db), "ok");
}

TEST(LogLineage, ABackupPutBackIsServedOrRefusedNeverReplayedOverForEachKindOfBackupAndStop) {
  const Case cases[] = {
      {Backup::CopyOfStoppedFile, Stop::Clean, "cp of the stopped file, clean stop"},
      {Backup::CopyOfStoppedFile, Stop::Kill, "cp of the stopped file, kill -9"},
      {Backup::CopyOfStoppedFile, Stop::CleanWhileAnOutsideReaderReads, "cp of the stopped file, stop while read"},
      {Backup::CopyOfRunningFile, Stop::Clean, "cp of vorn.db while running, clean stop"},
      {Backup::CopyOfRunningFile, Stop::Kill, "cp of vorn.db while running, kill -9"},
      {Backup::CopyOfRunningFile, Stop::CleanWhileAnOutsideReaderReads, "cp of vorn.db while running, stop while read"},
      {Backup::CopyOfAllThreeFiles, Stop::Clean, "cp of all three files, clean stop"},
      {Backup::CopyOfAllThreeFiles, Stop::Kill, "cp of all three files, kill -9"},
      {Backup::CopyOfAllThreeFiles, Stop::CleanWhileAnOutsideReaderReads, "cp of all three files, stop while read"},
      {Backup::SqliteBackup, Stop::Clean, "sqlite3 .backup, clean stop"},
      {Backup::SqliteBackup, Stop::Kill, "sqlite3 .backup, kill -9"},
      {Backup::SqliteBackup, Stop::CleanWhileAnOutsideReaderReads, "sqlite3 .backup, stop while read"},
  };
  for (const auto& c : cases) run_case(c);
}

// Page numbers of the committed-or-not frames of a log, as written.
std::vector<std::uint32_t> pages_in_log(const std::filesystem::path& wal) {
  const std::string bytes = file_bytes(wal);
  std::vector<std::uint32_t> pages;
  if (bytes.size() < 32) return pages;
  auto u32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = at; i < at + 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[i]);
    return v;
  };
  const std::size_t frame = 24 + u32(8);
  for (std::size_t at = 32; at + frame <= bytes.size(); at += frame) pages.push_back(u32(at));
  return pages;
}

TEST(LogLineage, ALogOfAnotherDatabaseWithNoCopyOfPageOneIsRefusedAndChangesNothing) {
  TempDir dir;
  const auto ours = dir.path() / "ours", theirs = dir.path() / "theirs";
  for (const auto& [data, name] : {std::pair{ours, "ours"}, std::pair{theirs, "theirs"}}) {
    DataDirDaemon daemon(dir.path(), name, data);
    ASSERT_TRUE(daemon.serving()) << daemon.process->stderr_text();
    daemon.create_wallet(name);
    daemon.stop();
  }
  const auto db = ours / "vorn.db";
  const auto wal = std::filesystem::path(db.string() + "-wal");
  {
    // Their log emptied by an outside checkpoint, then a write that leaves
    // page 1 alone; copied as a crash leaves it, with the writer still open.
    auto conn = vorn_db::Connection::open(theirs / "vorn.db");
    ASSERT_TRUE(conn);
    ASSERT_TRUE(conn->checkpoint_truncate());
    ASSERT_TRUE(conn->exec("UPDATE wallets SET name = 'theirs, renamed'"));
    const auto pages = pages_in_log(theirs / "vorn.db-wal");
    ASSERT_FALSE(pages.empty());
    ASSERT_EQ(std::count(pages.begin(), pages.end(), 1u), 0);
    std::filesystem::copy_file(theirs / "vorn.db-wal", wal, std::filesystem::copy_options::overwrite_existing);
  }
  expect_log_refused_then_served(dir.path(), ours, {"ours"});
}

enum class Emptier { InterfacePool, Sqlite3Truncate };

// The log emptied beside the running daemon by another process, then writes
// that grow the file (a new copy of page 1 first of all), answered, and a
// kill -9 before the daemon is quiet: the next start serves every one.
TEST(LogLineage, AKilledDaemonStartsWithEveryAnsweredWriteAfterTheInterfaceOrSqlite3UsedTheFile) {
  for (const Emptier emptier : {Emptier::InterfacePool, Emptier::Sqlite3Truncate}) {
    SCOPED_TRACE(emptier == Emptier::InterfacePool ? "the interface's pool" : "sqlite3 empties the log");
    if (emptier == Emptier::Sqlite3Truncate && std::system("command -v sqlite3 >/dev/null 2>&1") != 0) continue;
    TempDir dir;
    const auto data = dir.path() / "data", db = data / "vorn.db";
    std::vector<std::string> contacts;
    {
      DataDirDaemon run(dir.path(), "run", data);
      ASSERT_TRUE(run.serving()) << run.process->stderr_text();
      run.add_contact("before", 10);
      contacts.push_back("before");
      wait_until_settled(db);
      switch (emptier) {
        case Emptier::InterfacePool: {
          // What `vorn tui` opens and closes beside the daemon.
          vorn_db::PoolOptions guest;
          guest.log_role = vorn_db::LogRole::Guest;
          auto interface = vorn_db::block_on(vorn_db::RequestDb::open(db, guest));
          ASSERT_TRUE(interface) << interface.error().to_string();
          ASSERT_TRUE(vorn_db::block_on(vorn_db::run_all_migrations(interface->pool())));
          break;
        }
        case Emptier::Sqlite3Truncate:
          ASSERT_EQ(std::system(("sqlite3 '" + db.string() + "' 'PRAGMA wal_checkpoint(TRUNCATE)' >/dev/null").c_str()), 0);
          break;
      }
      for (int i = 0; i < 3; ++i) {
        contacts.push_back("grows-" + std::to_string(i));
        run.add_contact(contacts.back(), 20'000);
      }
      run.kill();
    }
    DataDirDaemon again(dir.path(), "again", data);
    ASSERT_TRUE(again.serving()) << again.process->stderr_text();
    EXPECT_EQ(again.contact_names(), contacts);
    again.stop();
    EXPECT_EQ(integrity_of(db), "ok");
  }
}

}  // namespace log_lineage

namespace log_lineage {

// How many copies of page 1 a log holds, committed or not.
std::size_t page_one_copies(const std::filesystem::path& wal) {
  const auto pages = pages_in_log(wal);
  return static_cast<std::size_t>(std::count(pages.begin(), pages.end(), 1u));
}

enum class Beside { ReaderAcrossMoveOn, Sqlite3TruncateVacuum, Sqlite3TruncateCreateTable };

struct BesideCase {
  Beside what;
  bool daemon_writes_after;
  const char* name;
};

// What another program does beside the running daemon, then kill -9: the
// next start serves every answered write and the file is whole.
void run_beside_case(const BesideCase& c) {
  SCOPED_TRACE(c.name);
  TempDir dir;
  const auto data = dir.path() / "data", db = data / "vorn.db";
  const auto wal = std::filesystem::path(db.string() + "-wal");
  const auto sqlite3 = [&](const std::string& sql) {
    ASSERT_EQ(std::system(("sqlite3 '" + db.string() + "' '" + sql + "' >/dev/null").c_str()), 0) << sql;
  };
  std::vector<std::string> contacts;
  std::optional<OutsideReader> reader;
  {
    DataDirDaemon run(dir.path(), "run", data);
    ASSERT_TRUE(run.serving()) << run.process->stderr_text();
    const auto add = [&](const std::string& name) {
      contacts.push_back(name);
      run.add_contact(name, 20'000);
    };
    add("before");
    ASSERT_NO_FATAL_FAILURE(wait_until_settled(db));
    switch (c.what) {
      case Beside::ReaderAcrossMoveOn: {
        for (int i = 0; i < 3; ++i) add("read-" + std::to_string(i));
        // A read transaction held from here: the daemon's copy of the log
        // into the file when it is quiet stops at what the reader sees.
        reader.emplace(db);
        for (int i = 0; i < 6; ++i) add("unseen-" + std::to_string(i));
        const auto copies = page_one_copies(wal);
        ASSERT_TRUE(eventually([&] { return page_one_copies(wal) >= copies + 2; }, 30s)) << "the daemon never moved on";
        break;
      }
      case Beside::Sqlite3TruncateVacuum:
        ASSERT_NO_FATAL_FAILURE(sqlite3("PRAGMA wal_checkpoint(TRUNCATE); VACUUM;"));
        break;
      case Beside::Sqlite3TruncateCreateTable:
        ASSERT_NO_FATAL_FAILURE(sqlite3("PRAGMA wal_checkpoint(TRUNCATE); CREATE TABLE notes (x); INSERT INTO notes VALUES (1);"));
        break;
    }
    if (c.daemon_writes_after)
      for (int i = 0; i < 3; ++i) add("after-" + std::to_string(i));
    run.kill();
  }
  if (reader) reader->kill();
  std::sort(contacts.begin(), contacts.end());
  DataDirDaemon again(dir.path(), "again", data);
  ASSERT_TRUE(again.serving()) << again.process->stderr_text();
  EXPECT_EQ(again.contact_names(), contacts);
  again.stop();
  EXPECT_EQ(integrity_of(db), "ok");
}

TEST(LogLineage, AKilledDaemonStartsWithEveryAnsweredWriteAfterAReaderOrAnOutsideWriterBesideIt) {
  if (std::system("command -v sqlite3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "the sqlite3 shell is not installed";
  const BesideCase cases[] = {
      {Beside::ReaderAcrossMoveOn, true, "a reader held across the daemon's move-on, more writes"},
      {Beside::ReaderAcrossMoveOn, false, "a reader held across the daemon's move-on"},
      {Beside::Sqlite3TruncateVacuum, true, "sqlite3 empties the log and vacuums, then the daemon writes"},
      {Beside::Sqlite3TruncateVacuum, false, "sqlite3 empties the log and vacuums, the daemon writes nothing"},
      {Beside::Sqlite3TruncateCreateTable, true, "sqlite3 empties the log and makes a table, then the daemon writes"},
      {Beside::Sqlite3TruncateCreateTable, false, "sqlite3 empties the log and makes a table, the daemon writes nothing"},
  };
  for (const auto& c : cases) run_beside_case(c);
}

}  // namespace log_lineage

namespace log_lineage {

// kill -9 at random points of a daemon's life while other programs use the
// file as users do: an outside reader holding read transactions, and sqlite3
// copying the log into the file (each kind of checkpoint) or taking a backup,
// at random moments, the daemon's own copy when quiet landing before, inside
// or after them. Every start after a kill serves every answered write, from a
// whole file, and is never refused. One data directory goes through all the
// rounds, each seed its own round.
TEST(LogLineage, KillsAtRandomBesideOutsideReadersAndCheckpointsLoseNoAnsweredWrite) {
  if (std::system("command -v sqlite3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "the sqlite3 shell is not installed";
  TempDir dir;
  const auto data = dir.path() / "data", db = data / "vorn.db";
  std::vector<std::string> contacts;
  std::optional<OutsideReader> reader;
  constexpr unsigned kSeeds = 16;
  for (unsigned seed = 1; seed <= kSeeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const auto chance = [&](unsigned percent) { return random() % 100 < percent; };
    {
      DataDirDaemon run(dir.path(), "run-" + std::to_string(seed), data);
      ASSERT_TRUE(run.serving()) << run.process->stderr_text();
      std::sort(contacts.begin(), contacts.end());
      ASSERT_EQ(run.contact_names(), contacts) << "answered writes lost at the start";
      const unsigned steps = 4 + random() % 8;
      for (unsigned step = 0; step < steps; ++step) {
        const std::string name = "s" + std::to_string(seed) + "-" + std::to_string(step);
        run.add_contact(name, chance(50) ? 20'000 : 10);
        contacts.push_back(name);
        if (chance(25)) {
          if (reader)
            reader.reset();
          else
            reader.emplace(db);
        }
        if (chance(20)) {
          static constexpr const char* kOutside[] = {
              "PRAGMA wal_checkpoint(PASSIVE)", "PRAGMA wal_checkpoint(FULL)", "PRAGMA wal_checkpoint(RESTART)",
              "PRAGMA wal_checkpoint(TRUNCATE)", ".backup"};
          std::string what = kOutside[random() % std::size(kOutside)];
          if (what == ".backup") what += " '" + (dir.path() / "backup.db").string() + "'";
          // Without a wait for locks: a checkpoint the daemon or the reader holds off ends at once.
          ASSERT_EQ(std::system(("sqlite3 '" + db.string() + "' \"" + what + "\" >/dev/null 2>&1; true").c_str()), 0);
        }
        // Now and then quiet long enough for the daemon to copy its log.
        if (chance(20)) std::this_thread::sleep_for(std::chrono::milliseconds(random() % 2500));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(random() % 1800));
      run.kill();
    }
    // A reader may stay across the kill and the next start.
    if (chance(60)) reader.reset();
  }
  reader.reset();
  std::sort(contacts.begin(), contacts.end());
  DataDirDaemon last(dir.path(), "last", data);
  ASSERT_TRUE(last.serving()) << last.process->stderr_text();
  EXPECT_EQ(last.contact_names(), contacts);
  last.stop();
  EXPECT_EQ(integrity_of(db), "ok");
}

}  // namespace log_lineage
}  // namespace dadur::test
