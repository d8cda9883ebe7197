// Key files on disk: their content is a wallet's password, so only the user's
// own regular file that nobody else may read or write is taken, never through
// a link and never waiting on a FIFO; every refusal names the path and the fix.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../support/memory_scan.hpp"
#include "../support/shell_run.hpp"
#include "../support/temp_dir.hpp"
#include "tui/key_file.hpp"

namespace key_file_test {
namespace {

namespace fs = std::filesystem;
using vorn::tui::fetch_key_file_contents;

const std::string kKey = "the key file's own content";

void write_key(const fs::path& file, mode_t mode, const std::string& content = kKey) {
  std::ofstream(file) << content;
  ASSERT_EQ(::chmod(file.c_str(), mode), 0);
}

TEST(KeyFileOnDisk, OnlyTheUsersOwnPrivateRegularFileIsRead) {
  vorn_test::TempDir temp;
  const fs::path f = temp.path() / "wallet.key";
  const std::string p = f.string();
  struct Case {
    std::string name;
    std::function<void()> make;
    std::string want;  // the key, or the refusal
  };
  const std::string open_to_others = "Key file " + p + " can be read or written by other users (mode ";
  const std::string word = "'" + p + "'";
  const std::vector<Case> cases = {
      {"private", [&] { write_key(f, 0600); }, kKey},
      {"read-only", [&] { write_key(f, 0400); }, kKey},
      {"readable by all", [&] { write_key(f, 0644); }, open_to_others + "0644); make it yours alone: chmod 600 " + word},
      {"group", [&] { write_key(f, 0640); }, open_to_others + "0640); make it yours alone: chmod 600 " + word},
      {"writable by others", [&] { write_key(f, 0602); }, open_to_others + "0602); make it yours alone: chmod 600 " + word},
      {"link to a private file",
       [&] {
         write_key(temp.path() / "real.key", 0600);
         fs::create_symlink(temp.path() / "real.key", f);
       },
       "Key file " + p + " is a symbolic link; name the key file itself, one only you can read (chmod 600)"},
      // Nobody writes it: reading must not wait.
      {"fifo", [&] { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); },
       "Not a file: " + p + "; put the key in a file only you can read (chmod 600)"},
      {"directory", [&] { fs::create_directory(f); },
       "Not a file: " + p + "; put the key in a file only you can read (chmod 600)"},
      {"missing", [] {}, "File not found: " + p},
      {"too small", [&] { write_key(f, 0600, "short"); }, "Key file too small: 5 bytes (minimum 8 bytes required)"},
  };
  for (const auto& c : cases) {
    fs::remove_all(f);
    fs::remove(temp.path() / "real.key");
    c.make();
    auto got = fetch_key_file_contents(p);
    EXPECT_EQ(got ? std::string(got->view()) : got.error(), c.want) << c.name;
  }
}

// The command on the line, copied from the screen into sh, narrows the file
// named and runs nothing else, whatever the name holds.
TEST(KeyFileOnDisk, TheCommandShownRunsAsShown) {
  vorn_test::TempDir temp;
  const fs::path f = temp.path() / "k $(touch MARK);touch MARK 'q'.key";
  write_key(f, 0644);
  auto got = fetch_key_file_contents(f.string());
  ASSERT_FALSE(got);
  const std::string way_out = "make it yours alone: ";
  const auto at = got.error().find(way_out);
  ASSERT_NE(at, std::string::npos) << got.error();
  const auto run = vorn_test::run_shell("cd " + temp.path().string() + " && " + got.error().substr(at + way_out.size()));
  EXPECT_EQ(run.status, 0) << run.out;
  struct stat st {};
  ASSERT_EQ(::stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_FALSE(fs::exists(temp.path() / "MARK"));
}

TEST(KeyFileOnDisk, AnotherUsersFileIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  vorn_test::TempDir temp;
  const fs::path f = temp.path() / "wallet.key";
  write_key(f, 0600);
  ASSERT_EQ(::chown(f.c_str(), 65534, 65534), 0);
  auto got = fetch_key_file_contents(f.string());
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "Key file " + f.string() +
                             " is owned by another user (uid 65534); put the key in a file of your own that only you "
                             "can read (chmod 600)");
}

// A key file is mostly not UTF-8 (random bytes): turning it into text must not
// leave copies of it behind as the text grows.
TEST(KeyFileOnDisk, ABinaryKeyLeavesNoCopyOnceLetGo) {
  vorn_test::TempDir temp;
  const fs::path f = temp.path() / "wallet.key";
  const std::string needle = vorn_test::run_time_needle();
  vorn_test::write_needle_file(f, 24, 'k', needle, 400, '\xFF');
  {
    auto got = fetch_key_file_contents(f.string());
    ASSERT_TRUE(got) << got.error();
    EXPECT_NE(got->view().find(needle), std::string_view::npos);
  }
  EXPECT_TRUE(vorn_test::find_in_memory(needle, {vorn_test::range_of(needle)}).empty());
}

}  // namespace
}  // namespace key_file_test
