// The installation's own directories and files: another user's, or one others
// may write, is refused with a text naming the path, its owner and mode and
// what to do; one of ours others may only read is narrowed to 0600.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "../support/temp_dir.hpp"
#include "config/own_path.hpp"

namespace {

namespace fs = std::filesystem;
using vorn_config::check_own_dir;
using vorn_config::check_own_file;

// "nobody" on Debian: an account that is not ours.
constexpr uid_t kNobody = 65534;

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

TEST(OwnPath, DirectoriesOfAnotherUserOrWritableByOthersAreRefused) {
  vorn_test::TempDir temp;
  const fs::path d = temp.path() / "d";
  struct Case {
    mode_t mode;
    bool other_owner;
    std::optional<std::string> refusal;  // none: accepted
  };
  const std::vector<Case> cases = {
      {0700, false, std::nullopt},
      {0755, false, std::nullopt},
      {0770, false,
       "data directory " + d.string() + " is writable by other users (owner root, uid 0, mode 0770); make it "
       "private: chmod 700 " + d.string()},
      {0777, false,
       "data directory " + d.string() + " is writable by other users (owner root, uid 0, mode 0777); make it "
       "private: chmod 700 " + d.string()},
      {0777, true,
       "data directory " + d.string() + " belongs to another user (owner nobody, uid 65534, mode 0777); move it "
       "aside so that vorn creates its own, or choose another with --data-dir or VORN_DATA_DIR"},
      {0700, true,
       "data directory " + d.string() + " belongs to another user (owner nobody, uid 65534, mode 0700); move it "
       "aside so that vorn creates its own, or choose another with --data-dir or VORN_DATA_DIR"},
  };
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a directory to another user";
  // Missing: made private later.
  EXPECT_TRUE(check_own_dir(d, "data directory", vorn_config::kOtherDataDir));
  for (const auto& c : cases) {
    fs::remove_all(d);
    ASSERT_EQ(::mkdir(d.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(d.c_str(), c.mode), 0);
    if (c.other_owner) {
      ASSERT_EQ(::chown(d.c_str(), kNobody, kNobody), 0);
    }
    const auto checked = check_own_dir(d, "data directory", vorn_config::kOtherDataDir);
    if (!c.refusal) {
      EXPECT_TRUE(checked) << std::oct << c.mode << ": " << checked.error();
    } else {
      ASSERT_FALSE(checked) << std::oct << c.mode;
      EXPECT_EQ(checked.error(), *c.refusal);
    }
  }
  // A link of ours to our own directory is followed; one another user made is not.
  fs::remove_all(d);
  fs::create_directory(d);
  const fs::path link = temp.path() / "link";
  fs::create_symlink(d, link);
  EXPECT_TRUE(check_own_dir(link, "data directory", vorn_config::kOtherDataDir));
  ASSERT_EQ(::lchown(link.c_str(), kNobody, kNobody), 0);
  const auto foreign_link = check_own_dir(link, "data directory", vorn_config::kOtherDataDir);
  ASSERT_FALSE(foreign_link);
  EXPECT_EQ(foreign_link.error(), "data directory " + link.string() +
                                      " is a symbolic link of another user (owner nobody, uid 65534, mode 0777); "
                                      "remove it, or choose another with --data-dir or VORN_DATA_DIR");
}

TEST(OwnPath, FilesOfAnotherUserOrWritableByOthersAreRefusedAndReadableOnesNarrowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  vorn_test::TempDir temp;
  const fs::path f = temp.path() / "config.toml";
  struct Case {
    mode_t mode;
    bool other_owner;
    std::optional<std::string> refusal;
    unsigned mode_after;
  };
  const std::vector<Case> cases = {
      {0600, false, std::nullopt, 0600},
      {0644, false, std::nullopt, 0600},
      {0400, false, std::nullopt, 0400},
      {0664, false,
       "configuration file " + f.string() + " is writable by other users (owner root, uid 0, mode 0664); make "
       "it private: chmod 600 " + f.string(),
       0664},
      {0600, true,
       "configuration file " + f.string() + " belongs to another user (owner nobody, uid 65534, mode 0600); remove it "
       "if you did not put it there, or choose another with --config-dir or VORN_CONFIG_DIR",
       0600},
  };
  EXPECT_TRUE(check_own_file(f, "configuration file", vorn_config::kOtherConfigDir));
  for (const auto& c : cases) {
    fs::remove(f);
    std::ofstream(f) << "x";
    ASSERT_EQ(::chmod(f.c_str(), c.mode), 0);
    if (c.other_owner) {
      ASSERT_EQ(::chown(f.c_str(), kNobody, kNobody), 0);
    }
    const auto checked = check_own_file(f, "configuration file", vorn_config::kOtherConfigDir);
    if (!c.refusal) {
      EXPECT_TRUE(checked) << std::oct << c.mode << ": " << checked.error();
    } else {
      ASSERT_FALSE(checked) << std::oct << c.mode;
      EXPECT_EQ(checked.error(), *c.refusal);
    }
    EXPECT_EQ(mode_of(f), c.mode_after) << std::oct << c.mode;
  }
  // Never through a link, even one of ours.
  fs::remove(f);
  std::ofstream(temp.path() / "target") << "x";
  fs::create_symlink(temp.path() / "target", f);
  const auto linked = check_own_file(f, "configuration file", vorn_config::kOtherConfigDir);
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error(), "configuration file " + f.string() +
                                " is a symbolic link (owner root, uid 0, mode 0777); remove it, or choose "
                                "another with --config-dir or VORN_CONFIG_DIR");
}

}  // namespace
