// Damage found after an unclean stop: the daemon starts serving the file for
// reading only (the log, which belongs to it, read first), so that the human
// can list the wallets and take their seeds out; every write is refused, and
// nothing is written into the damaged file.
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

}  // namespace damaged_after_crash
}  // namespace dadur::test
