// Every write of ours lands in a log that names the state it continues: the
// daemon's pool stopped as a crash stops it (its three files copied as they
// are) at each step between a checkpoint, a commit and a stamp, after the
// interface, `sqlite3` or the daemon itself copied the log into the file,
// opens again with every answered write. Only the daemon copies the log.
#include <sys/stat.h>

#include <atomic>
#include <future>
#include <thread>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>

#include "db/log_owner.hpp"
#include "db_test_support.hpp"

namespace {

using namespace vorn_db;
using vorn_db_test::block_on;
using vorn_db_test::TempDir;

std::filesystem::path with_suffix(const std::filesystem::path& db, const char* suffix) {
  return std::filesystem::path(db.string() + suffix);
}

std::uintmax_t size_of(const std::filesystem::path& file) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  return ec ? 0 : size;
}

// Runs a shell command; the files are copied by another process, because
// opening and closing a descriptor of the database here would drop this
// process's locks on it.
void shell(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

bool have_sqlite3() { return std::system("command -v sqlite3 >/dev/null 2>&1") == 0; }

// What a crash at one step leaves: the three files, and how many writes had
// been answered by then.
struct Crash {
  std::filesystem::path dir;
  std::size_t answered = 0;
  std::string where;
};

class CrashPoints {
 public:
  CrashPoints(std::filesystem::path db, std::filesystem::path root) : db_(std::move(db)), root_(std::move(root)) {
    observe_log_steps([this](LogStep step) { take(step_name(step)); });
  }
  ~CrashPoints() { stop(); }
  void stop() { observe_log_steps({}); }

  void answered(const std::string& id) {
    ids_.push_back(id);
    answered_ = ids_.size();
    take("answered " + id);
  }
  void take(const std::string& where) {
    Crash crash{root_ / ("crash-" + std::to_string(crashes_.size())), answered_.load(), where + " (" + phase_ + ")"};
    std::filesystem::create_directories(crash.dir);
    for (const char* suffix : {"", "-wal", "-shm"}) {
      const auto from = with_suffix(db_, suffix);
      if (std::filesystem::exists(from))
        shell("cp '" + from.string() + "' '" + (crash.dir / from.filename()).string() + "'");
    }
    crashes_.push_back(std::move(crash));
  }
  void phase(std::string name) { phase_ = std::move(name); }
  const std::vector<Crash>& crashes() const { return crashes_; }
  const std::vector<std::string>& ids() const { return ids_; }

 private:
  static std::string step_name(LogStep step) {
    switch (step) {
      case LogStep::StampCommitted: return "stamp committed";
      case LogStep::Checkpointed: return "checkpointed";
      case LogStep::WriteBegun: return "write begun";
      case LogStep::WriteCommitted: return "write committed";
    }
    return "?";
  }
  std::filesystem::path db_, root_;
  std::vector<Crash> crashes_;  // written on the writer's thread while the test waits for it
  std::vector<std::string> ids_;
  std::atomic<std::size_t> answered_{0};
  std::string phase_ = "start";
};

// The ids of requests and keyed requests a database holds.
std::set<std::string> stored_ids(const RequestDb& db) {
  auto ids = block_on(db.pool().read([](Connection& conn) -> std::expected<std::set<std::string>, DbError> {
    std::set<std::string> found;
    auto stmt = conn.prepare("SELECT id FROM requests UNION SELECT id FROM keyed_requests");
    if (!stmt) return std::unexpected(stmt.error());
    for (;;) {
      auto row = stmt->step();
      if (!row) return std::unexpected(row.error());
      if (!*row) return found;
      auto id = stmt->text_at(0);
      if (!id) return std::unexpected(id.error());
      found.insert(*id);
    }
  }));
  EXPECT_TRUE(ids) << ids.error().to_string();
  return ids ? *ids : std::set<std::string>{};
}

enum class Checkpointer { Interface, Sqlite3Truncate, Sqlite3Passive, DaemonWhenQuiet };

struct Case {
  Checkpointer who;
  const char* name;
};

PoolOptions guest_options() {
  PoolOptions options;
  options.log_role = LogRole::Guest;
  return options;
}

void run_case(const Case& c) {
  SCOPED_TRACE(c.name);
  TempDir dir;
  const auto db_path = dir.path() / "vorn.db";
  std::optional<RequestDb> daemon;
  {
    auto opened = block_on(RequestDb::open(db_path));
    ASSERT_TRUE(opened) << opened.error().to_string();
    daemon.emplace(std::move(*opened));
    ASSERT_TRUE(block_on(run_all_migrations(daemon->pool())));
  }
  CrashPoints crashes(db_path, dir.path());
  ASSERT_TRUE(block_on(daemon->insert_request("before", "wallet_list", "x")));
  crashes.answered("before");

  crashes.phase("checkpoint");
  switch (c.who) {
    case Checkpointer::Interface: {
      // The interface's pool opened, written through and closed beside the daemon.
      auto interface = block_on(RequestDb::open(db_path, guest_options()));
      ASSERT_TRUE(interface) << interface.error().to_string();
      ASSERT_TRUE(block_on(run_all_migrations(interface->pool())));
      ASSERT_TRUE(block_on(interface->insert_request("interface", "wallet_list", "x")));
      crashes.answered("interface");
      break;
    }
    case Checkpointer::Sqlite3Truncate:
      shell("sqlite3 '" + db_path.string() + "' 'PRAGMA wal_checkpoint(TRUNCATE)' >/dev/null");
      break;
    case Checkpointer::Sqlite3Passive:
      shell("sqlite3 '" + db_path.string() + "' 'PRAGMA wal_checkpoint' >/dev/null");
      break;
    case Checkpointer::DaemonWhenQuiet:
      ASSERT_GT(block_on(daemon->pool().release_idle_memory(std::chrono::milliseconds(0))), 0u);
      break;
  }
  crashes.take("after the checkpoint");

  crashes.phase("writes");
  // One write that grows the file (a new copy of page 1), one that shares
  // its commit and leaves page 1 alone, and one more of each kind.
  ASSERT_TRUE(block_on(daemon->insert_request("grows", "wallet_list", std::string(20'000, 'g'))));
  crashes.answered("grows");
  ASSERT_TRUE(block_on(daemon->claim_keyed_request_id("shared-commit")));
  crashes.answered("shared-commit");
  ASSERT_TRUE(block_on(daemon->insert_request("small", "wallet_list", "x")));
  crashes.answered("small");
  ASSERT_TRUE(block_on(daemon->insert_request("grows-again", "wallet_list", std::string(20'000, 'h'))));
  crashes.answered("grows-again");
  daemon.reset();
  crashes.stop();

  ASSERT_GT(crashes.crashes().size(), 6u);
  for (const auto& crash : crashes.crashes()) {
    SCOPED_TRACE("stopped at " + crash.where);
    auto reopened = block_on(RequestDb::open(crash.dir / "vorn.db"));
    ASSERT_TRUE(reopened) << reopened.error().to_string();
    const auto stored = stored_ids(*reopened);
    for (std::size_t i = 0; i < crash.answered; ++i)
      EXPECT_TRUE(stored.contains(crashes.ids()[i])) << crashes.ids()[i] << " was answered and is lost";
  }
}

TEST(LogGeneration, EveryAnsweredWriteIsKeptWhereverTheDaemonStopsAfterAnyonesCheckpoint) {
  const Case cases[] = {
      {Checkpointer::Interface, "the interface's pool opened and closed"},
      {Checkpointer::Sqlite3Truncate, "sqlite3 empties the log"},
      {Checkpointer::Sqlite3Passive, "sqlite3 copies the log"},
      {Checkpointer::DaemonWhenQuiet, "the daemon copies the log when quiet"},
  };
  for (const auto& c : cases) {
    if (c.who != Checkpointer::Interface && c.who != Checkpointer::DaemonWhenQuiet && !have_sqlite3()) continue;
    run_case(c);
  }
}

std::int64_t stamp_of(const RequestDb& db) {
  auto stamp = block_on(db.pool().read([](Connection& conn) {
    return query_optional(conn, "PRAGMA user_version", [](Statement&) {}, [](const Statement& s) { return s.integer_at(0); });
  }));
  EXPECT_TRUE(stamp && *stamp);
  return stamp && *stamp ? **stamp : 0;
}

TEST(LogGeneration, OnlyTheFirstWriteIntoALogCarriesAStamp) {
  TempDir dir;
  auto db = block_on(RequestDb::open(dir.path() / "vorn.db"));
  ASSERT_TRUE(db) << db.error().to_string();
  ASSERT_TRUE(block_on(db->insert_request("first", "wallet_list", "x")));
  const auto stamp = stamp_of(*db);
  for (const std::string id : {"second", "third"}) {
    ASSERT_TRUE(block_on(db->insert_request(id, "wallet_list", "x")));
    ASSERT_TRUE(block_on(db->claim_keyed_request_id(id + "-keyed")));
  }
  EXPECT_EQ(stamp_of(*db), stamp) << "a write into a log that names its state stamped it again";
}

TEST(LogGeneration, OnlyTheDaemonCopiesTheLogIntoTheFile) {
  TempDir dir;
  const auto file = dir.path() / "vorn.db";
  {
    auto daemon = block_on(RequestDb::open(file));
    ASSERT_TRUE(daemon) << daemon.error().to_string();
    ASSERT_TRUE(block_on(run_all_migrations(daemon->pool())));
  }
  ASSERT_EQ(size_of(with_suffix(file, "-wal")), 0u) << "the daemon's close empties the log";
  const auto file_size = size_of(file);
  {
    // The interface alone, its reading connections too.
    auto interface = block_on(RequestDb::open(file, guest_options()));
    ASSERT_TRUE(interface) << interface.error().to_string();
    ASSERT_TRUE(block_on(interface->insert_request("interface", "wallet_list", std::string(20'000, 'i'))));
    EXPECT_EQ(stored_ids(*interface).size(), 1u);
  }
  EXPECT_GT(size_of(with_suffix(file, "-wal")), 0u) << "the interface copied the log at close";
  EXPECT_EQ(size_of(file), file_size);
  auto leftover = check_leftover_log(file);
  ASSERT_TRUE(leftover) << leftover.error().to_string();
  EXPECT_TRUE(leftover->has_value());
  {
    auto daemon = block_on(RequestDb::open(file));
    ASSERT_TRUE(daemon) << daemon.error().to_string();
    EXPECT_TRUE(stored_ids(*daemon).contains("interface"));
  }
  EXPECT_EQ(size_of(with_suffix(file, "-wal")), 0u);
}

TEST(LogGeneration, ALogWithNoCopyOfPageOneIsReplayedUnlessItsIndexDescribesAnotherLog) {
  for (const bool other_index : {false, true}) {
    SCOPED_TRACE(other_index ? "an index of another log beside it" : "no index beside it");
    TempDir dir;
    const auto file = dir.path() / "vorn.db", theirs = dir.path() / "theirs.db";
    for (const auto& f : {file, theirs}) {
      auto db = block_on(RequestDb::open(f));
      ASSERT_TRUE(db) << db.error().to_string();
      ASSERT_TRUE(block_on(db->insert_request("kept", "wallet_list", "x")));
    }
    std::string log;
    {
      // Another program's write after its own checkpoint, as it leaves it
      // when it is killed with the connection open.
      auto conn = Connection::open(file);
      ASSERT_TRUE(conn);
      ASSERT_TRUE(conn->checkpoint_truncate());
      ASSERT_TRUE(conn->exec("UPDATE requests SET description = 'changed'"));
      std::ifstream in(with_suffix(file, "-wal"), std::ios::binary);
      log.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::ofstream(with_suffix(file, "-wal"), std::ios::binary | std::ios::trunc) << log;
    std::filesystem::remove(with_suffix(file, "-shm"));
    if (other_index) {
      // The index another database's run left.
      auto conn = Connection::open(theirs);
      ASSERT_TRUE(conn);
      ASSERT_TRUE(conn->exec("UPDATE requests SET description = 'theirs'"));
      std::filesystem::copy_file(with_suffix(theirs, "-shm"), with_suffix(file, "-shm"));
    }
    auto leftover = check_leftover_log(file);
    if (other_index) {
      ASSERT_FALSE(leftover);
      EXPECT_NE(leftover.error().to_string().find("was not written on the database now in " + file.string()),
                std::string::npos);
      continue;
    }
    ASSERT_TRUE(leftover) << leftover.error().to_string();
    auto db = block_on(RequestDb::open(file));
    ASSERT_TRUE(db) << db.error().to_string();
    auto description = block_on(db->pool().read([](Connection& conn) {
      return query_optional(conn, "SELECT description FROM requests", [](Statement&) {},
                            [](const Statement& s) { return s.text_at(0); });
    }));
    ASSERT_TRUE(description && *description);
    EXPECT_EQ(**description, "changed");
  }
}

}  // namespace

namespace {

// The big-endian number at `at` in `bytes`.
std::uint32_t u32_at(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = at; i < at + 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[i]);
  return v;
}

std::string bytes_of(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Another program's checkpoint that empties the log, begun at the moment a
// write of the daemon's holds the lock with its stamp decided: it waits for
// the lock as the sqlite3 shell does with a timeout, and it is given the time
// to finish where nothing holds the lock. The write's log, if a new one began,
// begins with a stamp continuing the file's state.
TEST(LogGeneration, AnOutsideCheckpointAtAWritesStampDecisionLeavesNoLogWithoutAStamp) {
  if (!have_sqlite3()) GTEST_SKIP() << "the sqlite3 shell is not installed";
  TempDir dir;
  const auto file = dir.path() / "vorn.db";
  std::optional<RequestDb> daemon;
  {
    auto opened = block_on(RequestDb::open(file));
    ASSERT_TRUE(opened) << opened.error().to_string();
    daemon.emplace(std::move(*opened));
  }
  ASSERT_TRUE(block_on(run_all_migrations(daemon->pool())));
  ASSERT_TRUE(block_on(daemon->insert_request("before", "wallet_list", "x")));
  std::atomic<bool> armed{true};
  std::optional<std::future<int>> outside;
  observe_log_steps([&](LogStep step) {
    if (step != LogStep::WriteBegun || !armed.exchange(false)) return;
    const std::string command =
        "sqlite3 -cmd '.timeout 5000' '" + file.string() + "' 'PRAGMA wal_checkpoint(TRUNCATE)' >/dev/null";
    outside.emplace(std::async(std::launch::async, [command] { return std::system(command.c_str()); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  });
  // A write that grows the file, so that it writes page 1 too.
  const bool written = block_on(daemon->insert_request("grows", "wallet_list", std::string(20'000, 'g'))).has_value();
  observe_log_steps({});
  ASSERT_TRUE(written);
  ASSERT_TRUE(outside.has_value()) << "no write reached its stamp decision";
  ASSERT_EQ(outside->get(), 0);
  const std::string log = bytes_of(with_suffix(file, "-wal")), db = bytes_of(file);
  ASSERT_GE(db.size(), 100u);
  if (log.size() >= 32 + 24 + 100) {
    SCOPED_TRACE("a new log began with the write");
    EXPECT_EQ(u32_at(log, 32), 1u) << "the log begins with another page than page 1";
    const std::size_t page_one = 32 + 24;
    EXPECT_NE(u32_at(log, page_one + 60), u32_at(db, 60)) << "the log's first copy of page 1 carries no new stamp";
    EXPECT_EQ(u32_at(log, page_one + 68), u32_at(db, 60)) << "the log's first stamp does not continue the file's state";
  }
  daemon.reset();
  auto reopened = block_on(RequestDb::open(file));
  ASSERT_TRUE(reopened) << reopened.error().to_string();
  EXPECT_TRUE(stored_ids(*reopened).contains("grows"));
}

}  // namespace
