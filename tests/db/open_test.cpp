// Finding, creating and opening the database file, and the error texts.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "../support/damaged_page.hpp"
#include "../support/scoped_env.hpp"
#include "core/shell_word.hpp"
#include "db/db_file.hpp"
#include "db/error.hpp"
#include "db/schema.hpp"
#include "db/storage_notice.hpp"
#include "db_test_support.hpp"

namespace {

using namespace vorn_db;
using vorn_db_test::block_on;
using vorn_db_test::TempDir;

unsigned mode_of(const std::filesystem::path& p) {
  struct stat st{};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

TEST(DbError, DisplayTextsAndDebugForms) {
  struct Case {
    DbError error;
    std::string display;
    std::string debug;
    bool source;
  };
  const Case cases[] = {
      {DbError::database("database is locked"), "database error: database is locked",
       "Database(\"database is locked\")", true},
      {DbError::create_dir(ENOTDIR), "failed to create data directory: Not a directory (os error 20)",
       "CreateDir(\"Not a directory (os error 20)\")", false},
      {DbError::no_data_dir(), "failed to determine data directory", "NoDataDir", false},
      {DbError::parse("invalid min_amount: x"), "parse error: invalid min_amount: x", "Parse(\"invalid min_amount: x\")",
       false},
      {DbError::decoding("invalid status: x"), "database error: error occurred while decoding: invalid status: x",
       "Database(\"error occurred while decoding: invalid status: x\")", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.to_string(), c.display);
    EXPECT_EQ(c.error.debug(), c.debug);
    EXPECT_EQ(c.error.has_source(), c.source);
  }
}

TEST(DefaultDbPath, ExplicitDirectoryGetsNoExtraLevel) {
  auto p = default_db_path(std::filesystem::path("/some/dir"));
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, std::filesystem::path("/some/dir/vorn.db"));
}

TEST(DefaultDbPath, FollowsTheDataDirectoryRule) {
  vorn_test::ScopedEnv env;
  env.set("VORN_DATA_DIR", "/data/here");
  EXPECT_EQ(*default_db_path(), std::filesystem::path("/data/here/vorn.db"));
  env.set("VORN_DATA_DIR", std::nullopt);
  env.set("XDG_DATA_HOME", std::nullopt);
  env.set("HOME", "/home/someone");
  auto p = default_db_path();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->filename(), "vorn.db");
  EXPECT_EQ(p->parent_path().filename(), "vorn");
  EXPECT_TRUE(p->string().starts_with("/home/someone/")) << *p;
  // An empty HOME falls back to the account's home directory, never to "".
  env.set("HOME", "");
  auto q = default_db_path();
  ASSERT_TRUE(q);
  EXPECT_TRUE(q->is_absolute()) << *q;
}

TEST(OpenDatabase, CreatesMissingDirectoriesPrivateAndTheFile0600) {
  TempDir dir;
  auto file = dir.path() / "a" / "b" / "vorn.db";
  struct UmaskGuard {
    mode_t old = ::umask(0);  // the modes must not depend on the umask
    ~UmaskGuard() { ::umask(old); }
  } open_umask;
  auto db = block_on(RequestDb::open(file));
  ASSERT_TRUE(db) << db.error().to_string();
  EXPECT_EQ(mode_of(dir.path() / "a"), 0700u);
  EXPECT_EQ(mode_of(dir.path() / "a" / "b"), 0700u);
  EXPECT_EQ(mode_of(file), 0600u);

  // The write-ahead log and its index take the file's mode.
  auto conn = Connection::open(file);
  ASSERT_TRUE(conn);
  ASSERT_TRUE(conn->exec("BEGIN IMMEDIATE; INSERT INTO requests (id, action, description, status, received_at) "
                         "VALUES ('x', 'a', 'd', 'pending', 't');"));
  ASSERT_TRUE(conn->exec("COMMIT"));
  EXPECT_EQ(mode_of(file.string() + "-wal"), 0600u);
  EXPECT_EQ(mode_of(file.string() + "-shm"), 0600u);
}

// Every connection, a reopened one included, writes through the log with a
// full sync per commit and reads through the cache and the mapping.
TEST(OpenDatabase, EveryConnectionGetsTheJournalAndCacheSettings) {
  TempDir dir;
  auto file = dir.path() / "vorn.db";
  ASSERT_TRUE(block_on(RequestDb::open(file)));
  for (int round = 0; round < 2; ++round) {
    auto conn = Connection::open(file);
    ASSERT_TRUE(conn);
    auto mode = query_optional(*conn, "PRAGMA journal_mode", [](Statement&) {},
                               [](const Statement& s) { return s.text_at(0); });
    ASSERT_TRUE(mode && *mode);
    EXPECT_EQ(**mode, "wal");
    auto value = [&](const std::string& pragma) -> std::int64_t {
      auto v = query_optional(*conn, "PRAGMA " + pragma, [](Statement&) {},
                              [](const Statement& s) { return s.integer_at(0); });
      EXPECT_TRUE(v && *v) << pragma;
      return v && *v ? **v : -1;
    };
    EXPECT_EQ(value("synchronous"), 2);  // FULL
    EXPECT_EQ(value("foreign_keys"), 1);
    EXPECT_EQ(value("cache_size"), -Connection::kCacheKiB);
    EXPECT_EQ(value("mmap_size"), Connection::kMmapBytes);
  }
}

// The log file outlives its last connection, private like the file, but
// emptied: everything in it is in the database file, so nothing is left that
// could be replayed over a copy put back later; and nothing committed through
// it is lost when it is opened again.
TEST(OpenDatabase, TheLogIsEmptiedAtTheLastCloseAndEveryCommitSurvivesAReopen) {
  TempDir dir;
  auto file = dir.path() / "vorn.db";
  auto log = dir.path() / "vorn.db-wal";
  ASSERT_TRUE(prepare_db_file(file));
  {
    auto conn = Connection::open(file);
    ASSERT_TRUE(conn);
    ASSERT_TRUE(conn->exec("CREATE TABLE t (x INTEGER)"));
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(conn->exec("INSERT INTO t VALUES (" + std::to_string(i) + ")"));
    EXPECT_GT(std::filesystem::file_size(log), 300u * 4096u);
  }
  ASSERT_TRUE(std::filesystem::exists(log));
  EXPECT_EQ(std::filesystem::file_size(log), 0u);
  struct stat st{};
  ASSERT_EQ(::stat(log.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  for (int round = 0; round < 2; ++round) {
    auto conn = Connection::open(file);
    ASSERT_TRUE(conn);
    auto rows = query_optional(*conn, "SELECT count(*) || ' ' || sum(x) FROM t", [](Statement&) {},
                               [](const Statement& s) { return s.text_at(0); });
    ASSERT_TRUE(rows && *rows);
    EXPECT_EQ(**rows, "300 44850");
    ASSERT_TRUE(conn->exec("INSERT INTO t VALUES (0)"));
    ASSERT_TRUE(conn->exec("DELETE FROM t WHERE rowid = (SELECT max(rowid) FROM t)"));
  }
  EXPECT_EQ(std::filesystem::file_size(log), 0u);
}

TEST(OpenDatabase, NarrowsAnExistingWideFile) {
  TempDir dir;
  auto file = dir.path() / "vorn.db";
  std::ofstream(file).close();
  ::chmod(file.c_str(), 0644);
  ASSERT_TRUE(block_on(RequestDb::open(file)));
  EXPECT_EQ(mode_of(file), 0600u);
}

// Journals found beside the file are ours only when the file is: one left
// readable by others is narrowed before SQLite opens it, as the file is.
TEST(OpenDatabase, NarrowsJournalsFoundBesideTheFile) {
  TempDir dir;
  auto file = dir.path() / "vorn.db";
  ASSERT_TRUE(block_on(RequestDb::open(file)));
  // Left by a crash, or made by another program with a wider mode.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::ofstream(file.string() + suffix, std::ios::app).close();
    ::chmod((file.string() + suffix).c_str(), 0644);
  }
  auto db = block_on(RequestDb::open(file));
  ASSERT_TRUE(db) << db.error().to_string();
  for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_EQ(mode_of(file.string() + suffix), 0600u) << suffix;
}

// A database another user placed, or one in a directory others may write, is
// never opened: its journals would carry the planted mode, and the planter
// would read the live secrets.
TEST(OpenDatabase, RefusesADatabaseAnotherUserPlacedOrOthersMayWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  struct Case {
    std::string name;
    std::function<void(const std::filesystem::path& dir)> plant;
    std::string refusal;  // after the directory's path
  };
  const std::vector<Case> cases = {
      {"open directory", [](const auto& d) { ::chmod(d.c_str(), 0777); },
       vorn_core::with_commands(" is writable by other users (owner root, uid 0, mode 0777); make it private with the "
                                "command below",
                                {"chmod 700 '"})},
      {"another user's file",
       [](const auto& d) {
         std::ofstream(d / "vorn.db").close();
         ::chmod((d / "vorn.db").c_str(), 0666);
         ASSERT_EQ(::chown((d / "vorn.db").c_str(), 65534, 65534), 0);
       },
       "/vorn.db belongs to another user (owner nobody, uid 65534, mode 0666); choose another with "
       "`vorn --data-dir <DATA_DIR>` or VORN_DATA_DIR"},
      {"another user's log",
       [](const auto& d) {
         std::ofstream(d / "vorn.db-wal").close();
         ASSERT_EQ(::chown((d / "vorn.db-wal").c_str(), 65534, 65534), 0);
       },
       "/vorn.db-wal belongs to another user"},
  };
  for (const auto& c : cases) {
    TempDir parent;
    const auto d = parent.path() / "data";
    ASSERT_EQ(::mkdir(d.c_str(), 0700), 0);
    c.plant(d);
    auto db = block_on(RequestDb::open(d / "vorn.db"));
    ASSERT_FALSE(db) << c.name;
    EXPECT_NE(db.error().to_string().find(d.string() + c.refusal), std::string::npos)
        << c.name << ": " << db.error().to_string();
    EXPECT_FALSE(std::filesystem::exists(d / "vorn.db-shm")) << c.name;
  }
}

TEST(OpenDatabase, RefusesASymbolicLink) {
  TempDir dir;
  auto target = dir.path() / "elsewhere.db";
  auto link = dir.path() / "vorn.db";
  std::filesystem::create_symlink(target, link);
  auto db = block_on(RequestDb::open(link));
  ASSERT_FALSE(db);
  EXPECT_EQ(db.error().kind, DbErrorKind::Database);
  EXPECT_FALSE(std::filesystem::exists(target));
}

// The directories above the file are the user's arrangement (a linked home, a
// linked ~/.local/share, a data directory that is the user's own link): the one
// file they lead to opens, while where they lead is judged like any data
// directory, and the file itself is still never a link.
TEST(OpenDatabase, ADataDirectoryReachedThroughLinksOpensTheFileItLeadsTo) {
  TempDir base;
  const auto real = base.path() / "disk" / "home";
  std::filesystem::create_directories(real / "share");
  std::filesystem::create_directory_symlink(base.path() / "disk" / "home", base.path() / "home");
  std::filesystem::create_directory_symlink(real / "share", base.path() / "data");
  struct Case {
    std::filesystem::path opened;
    std::filesystem::path real_file;
  };
  const std::vector<Case> cases = {
      {base.path() / "home" / "share" / "vorn" / "vorn.db", real / "share" / "vorn" / "vorn.db"},  // linked ancestor
      {base.path() / "data" / "vorn.db", real / "share" / "vorn.db"},                             // linked data dir
  };
  for (const auto& c : cases) {
    {
      auto db = block_on(RequestDb::open(c.opened));
      ASSERT_TRUE(db) << c.opened << ": " << db.error().to_string();
      ASSERT_TRUE(block_on(db->insert_request("through-link", "wallet_list", "d"))) << c.opened;
    }
    EXPECT_EQ(mode_of(c.real_file), 0600u) << c.opened;
    auto again = block_on(RequestDb::open(c.real_file));
    ASSERT_TRUE(again) << again.error().to_string();
    auto rows = block_on(again->list_requests());
    ASSERT_TRUE(rows) << rows.error().to_string();
    ASSERT_EQ(rows->size(), 1u) << c.opened;
    EXPECT_EQ(rows->front().id, "through-link");
  }

  // Where a link leads is judged after following: a directory others may write.
  const auto open_dir = base.path() / "disk" / "open";
  ASSERT_EQ(::mkdir(open_dir.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(open_dir.c_str(), 0777), 0);
  std::filesystem::create_directory_symlink(open_dir, base.path() / "open-link");
  auto wide = block_on(RequestDb::open(base.path() / "open-link" / "vorn.db"));
  ASSERT_FALSE(wide);
  EXPECT_NE(wide.error().to_string().find("data directory " + (base.path() / "open-link").string() +
                                          " is writable by other users"),
            std::string::npos)
      << wide.error().to_string();
  EXPECT_FALSE(std::filesystem::exists(open_dir / "vorn.db"));

  // The file itself a link, in a linked directory: refused, and nothing made where it points.
  std::filesystem::create_symlink(real / "elsewhere.db", base.path() / "data" / "linked.db");
  auto linked = block_on(RequestDb::open(base.path() / "data" / "linked.db"));
  ASSERT_FALSE(linked);
  EXPECT_NE(linked.error().to_string().find("is a symbolic link"), std::string::npos) << linked.error().to_string();
  EXPECT_FALSE(std::filesystem::exists(real / "elsewhere.db"));
}

TEST(OpenDatabase, ParentIsARegularFile) {
  TempDir dir;
  std::ofstream(dir.path() / "plain").put('x');
  for (auto file : {dir.path() / "plain" / "vorn.db", dir.path() / "plain" / "sub" / "vorn.db"}) {
    auto db = block_on(RequestDb::open(file));
    ASSERT_FALSE(db);
    EXPECT_EQ(db.error().kind, DbErrorKind::CreateDir) << db.error().to_string();
    EXPECT_TRUE(db.error().to_string().starts_with("failed to create data directory: ")) << db.error().to_string();
  }
}

TEST(OpenDatabase, NotADatabaseFailsAtOpen) {
  TempDir dir;
  auto file = dir.path() / "vorn.db";
  std::ofstream(file) << std::string(4096, 'z');
  auto db = block_on(RequestDb::open(file));
  ASSERT_FALSE(db);
  EXPECT_EQ(db.error().kind, DbErrorKind::Database);
  EXPECT_EQ(db.error().to_string(), "database error: file is not a database (" + file.string() + ")");
}

// A database of 50 stored requests, closed cleanly.
void fill_requests(const std::filesystem::path& file) {
  auto db = block_on(RequestDb::open(file));
  ASSERT_TRUE(db) << db.error().to_string();
  ASSERT_TRUE(block_on(run_all_migrations(db->pool())));
  for (int i = 0; i < 50; ++i)
    ASSERT_TRUE(block_on(db->insert_request("r-" + std::to_string(i), "wallet_list", std::string(200, 'd'))));
}

using vorn_test::damage_page;

std::string file_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Pages a log holds copies of.
std::vector<std::uint32_t> pages_in_log(const std::string& log) {
  auto u32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = at; i < at + 4; ++i) v = (v << 8) | static_cast<unsigned char>(log[i]);
    return v;
  };
  std::vector<std::uint32_t> pages;
  if (log.size() < 32) return pages;
  const std::size_t frame = 24 + u32(8);
  for (std::size_t at = 32; at + frame <= log.size(); at += frame) pages.push_back(u32(at));
  return pages;
}

TEST(OpenDatabase, ADamagedFileWithALogLeftBesideItIsServedForReadingOnlyAndNothingIsWrittenIntoIt) {
  TempDir dir;
  auto file = dir.path() / "vorn.db";
  const auto wal = std::filesystem::path(file.string() + "-wal");
  ASSERT_NO_FATAL_FAILURE(fill_requests(file));
  // The last run ended without a clean stop: its log as the crash left it.
  std::string crash_log;
  {
    auto db = block_on(RequestDb::open(file));
    ASSERT_TRUE(db) << db.error().to_string();
    ASSERT_TRUE(block_on(db->insert_request("late", "wallet_list", "x")));
    crash_log = file_bytes(wal);
  }
  const auto in_log = pages_in_log(crash_log);
  ASSERT_FALSE(in_log.empty());
  int damaged = 2;
  while (std::find(in_log.begin(), in_log.end(), static_cast<std::uint32_t>(damaged)) != in_log.end()) ++damaged;
  ASSERT_NO_FATAL_FAILURE(damage_page(file, damaged));
  std::ofstream(wal, std::ios::binary | std::ios::trunc) << crash_log;

  const std::string before = file_bytes(file);
  {
    auto db = block_on(RequestDb::open(file));
    ASSERT_TRUE(db) << db.error().to_string();
    // It is read (through the log): here its schema, as the damage lies in a table.
    auto tables = block_on(db->pool().read([](Connection& conn) {
      return query_optional(conn, "SELECT count(*) FROM sqlite_master", [](Statement&) {},
                            [](const Statement& s) { return s.integer_at(0); });
    }));
    ASSERT_TRUE(tables && *tables) << (tables ? "" : tables.error().to_string());
    EXPECT_GT(**tables, 0);
    const std::string damaged_text = "the database file " + file.string() + " is damaged (";
    auto write = block_on(db->insert_request("after", "wallet_list", "x"));
    ASSERT_FALSE(write);
    EXPECT_NE(write.error().to_string().find(damaged_text), std::string::npos) << write.error().to_string();
    EXPECT_NE(write.error().to_string().find("nothing was written to it"), std::string::npos);
    EXPECT_NE(write.error().to_string().find("put a backup copy of vorn.db in its place"), std::string::npos);
    auto notice = storage_notice();
    ASSERT_TRUE(notice);
    EXPECT_NE(notice->find("lists the wallets and exports their seeds"), std::string::npos) << *notice;
  }
  EXPECT_TRUE(file_bytes(file) == before) << "the log was recovered into the damaged file";
  EXPECT_TRUE(file_bytes(wal) == crash_log) << "the log was changed";
}

TEST(OpenDatabase, ADamagedFileAfterACleanStopIsFoundAfterOpenAndStopsWrites) {
  TempDir dir;
  auto file = dir.path() / "vorn.db";
  ASSERT_NO_FATAL_FAILURE(fill_requests(file));
  ASSERT_NO_FATAL_FAILURE(damage_page(file, 3));
  // Open does not read the whole file after a clean stop.
  auto db = block_on(RequestDb::open(file));
  ASSERT_TRUE(db) << db.error().to_string();
  auto found = block_on(db->check_for_damage());
  ASSERT_TRUE(found) << found.error().to_string();
  EXPECT_TRUE(*found);
  const std::string damaged = "the database file " + file.string() + " is damaged (";
  auto write = block_on(db->insert_request("after", "wallet_list", "x"));
  ASSERT_FALSE(write);
  EXPECT_NE(write.error().to_string().find(damaged), std::string::npos) << write.error().to_string();
  EXPECT_NE(write.error().to_string().find("nothing more is written to it"), std::string::npos);
  auto notice = storage_notice();
  ASSERT_TRUE(notice);
  EXPECT_NE(notice->find(damaged), std::string::npos) << *notice;
  EXPECT_NE(notice->find("Writes are stopped"), std::string::npos) << *notice;
}

TEST(OpenDatabase, AWholeFileIsFoundWholeAfterOpen) {
  TempDir dir;
  auto file = dir.path() / "vorn.db";
  ASSERT_NO_FATAL_FAILURE(fill_requests(file));
  auto db = block_on(RequestDb::open(file));
  ASSERT_TRUE(db) << db.error().to_string();
  auto found = block_on(db->check_for_damage());
  ASSERT_TRUE(found) << found.error().to_string();
  EXPECT_FALSE(*found);
  EXPECT_TRUE(block_on(db->insert_request("after", "wallet_list", "x")));
}

TEST(OpenDatabase, AFileThatCannotBeOpenedIsNamedWithTheSystemsReason) {
  TempDir dir;
  auto file = dir.path() / "vorn.db";
  ASSERT_TRUE(block_on(RequestDb::open(file)));
  // The log cannot be made: a directory stands in its place.
  std::filesystem::remove(dir.path() / "vorn.db-wal");
  ASSERT_TRUE(std::filesystem::create_directory(dir.path() / "vorn.db-wal"));
  auto db = block_on(RequestDb::open(file));
  ASSERT_FALSE(db);
  EXPECT_EQ(db.error().to_string(),
            "database error: unable to open database file (" + file.string() + ": Is a directory (os error 21))");
}

TEST(OpenDatabase, OpenDefaultUsesTheGivenDirectory) {
  TempDir dir;
  auto db = block_on(RequestDb::open_default(dir.path() / "data"));
  ASSERT_TRUE(db) << db.error().to_string();
  EXPECT_EQ(db->pool().path(), dir.path() / "data" / "vorn.db");
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "data" / "vorn.db"));
}

}  // namespace
