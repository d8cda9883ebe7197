// The log's frames of a commit reach the file in one write; commits of any
// size read back from another connection and after a reopen; and a write
// that fails fails its commit, so nothing is reported stored that is not.
#include <signal.h>
#include <sys/resource.h>

#include <fstream>
#include <string>

#include "db_test_support.hpp"

namespace {

using namespace vorn_db;
using vorn_db_test::TempDir;

// Write system calls this process has made so far.
long write_calls() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long value = -1;
  while (io >> key >> value)
    if (key == "syscw:") return value;
  ADD_FAILURE() << "no syscw in /proc/self/io";
  return -1;
}

std::string text(Connection& conn, const std::string& sql) {
  auto v = query_optional(conn, sql, [](Statement&) {}, [](const Statement& s) { return s.text_at(0); });
  EXPECT_TRUE(v && *v) << sql << ": " << (v ? std::string("no row") : v.error().to_string());
  return v && *v ? **v : "";
}

Connection open_file(const std::filesystem::path& file) {
  auto conn = Connection::open(file);
  EXPECT_TRUE(conn) << file;
  if (!conn) std::abort();
  return std::move(*conn);
}

TEST(LogWriteGathering, ACommitOfSeveralPagesWritesTheLogOnce) {
  TempDir dir;
  auto conn = open_file(dir.path() / "vorn.db");
  ASSERT_TRUE(conn.exec("CREATE TABLE t (id TEXT PRIMARY KEY, a TEXT, b TEXT); CREATE INDEX ta ON t(a); "
                        "CREATE INDEX tb ON t(b)"));
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(conn.exec("INSERT INTO t VALUES (hex(randomblob(16)), hex(randomblob(8)), hex(randomblob(8)))"));
  ASSERT_TRUE(conn.exec("BEGIN IMMEDIATE"));
  // One row in four B-trees: four pages, eight writes if each went alone.
  ASSERT_TRUE(conn.exec("INSERT INTO t VALUES (hex(randomblob(16)), hex(randomblob(8)), hex(randomblob(8)))"));
  const long before = write_calls();
  ASSERT_TRUE(conn.exec("COMMIT"));
  EXPECT_EQ(write_calls() - before, 1);
}

TEST(LogWriteGathering, CommitsOfAnySizeReadBackElsewhereAndAfterAReopen) {
  TempDir dir;
  auto file = dir.path() / "vorn.db";
  {
    auto writer = open_file(file);
    ASSERT_TRUE(writer.exec("CREATE TABLE t (n INTEGER, b BLOB)"));
    auto reader = open_file(file);
    // Far more than one write can carry.
    ASSERT_TRUE(writer.exec("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 2000) "
                            "INSERT INTO t SELECT i, randomblob(300) FROM k"));
    EXPECT_EQ(text(reader, "SELECT count(*) || ' ' || sum(n) FROM t"), "2000 2001000");
    // Pages written twice in one commit, and a part of it undone.
    ASSERT_TRUE(writer.exec("BEGIN IMMEDIATE; UPDATE t SET n = n + 5000 WHERE n <= 1000; SAVEPOINT s; "
                            "DELETE FROM t WHERE n > 100; ROLLBACK TO s; RELEASE s; "
                            "UPDATE t SET n = n - 5000 WHERE n > 5000; COMMIT"));
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(writer.exec("INSERT INTO t VALUES (1, x'00')"));
    EXPECT_EQ(text(reader, "SELECT count(*) || ' ' || sum(n) FROM t"), "2050 2001050");
  }
  auto reopened = open_file(file);
  EXPECT_EQ(text(reopened, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(text(reopened, "SELECT count(*) || ' ' || sum(n) FROM t"), "2050 2001050");
}

TEST(LogWriteGathering, AWriteThatFailsFailsTheCommitAndKeepsNothing) {
  TempDir dir;
  auto file = dir.path() / "vorn.db";
  auto conn = open_file(file);
  ASSERT_TRUE(conn.exec("CREATE TABLE t (b BLOB)"));
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(conn.exec("INSERT INTO t VALUES (x'01')"));

  // No file of this process may grow past the log's size now.
  const auto log_size = std::filesystem::file_size(dir.path() / "vorn.db-wal");
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto* old_handler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit capped = saved;
  capped.rlim_cur = log_size;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &capped), 0);
  auto failed = conn.exec("INSERT INTO t SELECT randomblob(300) FROM t, t, t");
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, old_handler);

  EXPECT_FALSE(failed);
  EXPECT_EQ(text(conn, "SELECT count(*) || '' FROM t"), "10");
  auto other = open_file(file);
  EXPECT_EQ(text(other, "SELECT count(*) || '' FROM t"), "10");
  ASSERT_TRUE(conn.exec("INSERT INTO t VALUES (x'02')"));
  EXPECT_EQ(text(other, "SELECT count(*) || '' FROM t"), "11");
  EXPECT_EQ(text(other, "PRAGMA integrity_check"), "ok");
}

}  // namespace
