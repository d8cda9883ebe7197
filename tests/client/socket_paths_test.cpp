/*
 * Checks where the client looks for the daemon's socket, how a pid file is read as a running
 * daemon, and when a socket directory is made or refused for being writable or replaceable by
 * other users. Some cases need root to give files to another account and are skipped otherwise.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "../support/scoped_env.hpp"
#include "client/daemon_trust.hpp"
#include "client/socket_dir.hpp"
#include "client/socket_paths.hpp"
#include "fake_daemon.hpp"

namespace {

// Sets the variables for one case and restores them afterwards.
class SocketEnv : public ::testing::Test {
 protected:
  static constexpr const char* kNames[] = {"VORN_SOCKET_DIR", "XDG_RUNTIME_DIR"};
  SocketEnv() {
    // Both variables start unset, so nothing left in the runner's environment can choose the path.
    for (const char* name : kNames) env_.set(name, std::nullopt);
  }
  vorn_test::ScopedEnv env_;
};

TEST_F(SocketEnv, DefaultClientSocketRules) {
  struct Case {
    const char* dir;
    const char* xdg;
    const char* want;
  } cases[] = {
      {"/d", "/run/user/1", "/d/vorn.sock"},
      {nullptr, "/run/user/1", "/run/user/1/vorn/vorn.sock"},
      {nullptr, nullptr, "/tmp/vorn/vorn.sock"},
      {"", "/run/user/1", "vorn.sock"},
      {"\xc0\xaf", "/x", "/x/vorn/vorn.sock"},
      {nullptr, "\xff", "/tmp/vorn/vorn.sock"},
  };
  // Each case clears both variables first, so a value from the case before never leaks in; a null
  // field leaves its variable unset.
  for (const auto& c : cases) {
    ::unsetenv("VORN_SOCKET_DIR");
    ::unsetenv("XDG_RUNTIME_DIR");
    if (c.dir) ::setenv("VORN_SOCKET_DIR", c.dir, 1);
    if (c.xdg) ::setenv("XDG_RUNTIME_DIR", c.xdg, 1);
    // "/d" gives "/d/vorn.sock" and ignores XDG_RUNTIME_DIR; without it, "vorn" is added under the
    // runtime directory, and then under /tmp. An empty VORN_SOCKET_DIR gives the relative
    // "vorn.sock". The last two cases show a value that the rules pass over, falling through to
    // the next choice.
    EXPECT_EQ(ziza_dodezi::default_client_socket().string(), c.want);
  }
}

TEST(DaemonLiveness, PidFileContents) {
  vorn_test::TempDir dir;
  // The test's own pid is surely alive, so whether the daemon counts as running depends only on
  // how the text is parsed.
  const std::string me = std::to_string(::getpid());
  struct Case {
    std::string text;
    bool running;
  } cases[] = {
      {me + "\n", true},
      {"  +" + me + "\t\n", true},
      {"abc", false},
      {"-" + me, false},
      {"", false},
      {"4294967296", false},
      {me + "x", false},
      {"++" + me, false},
  };
  // Blanks around the number and one leading plus are accepted. A minus, two pluses, trailing
  // letters, empty text and 4294967296 (one past the largest 32-bit value) all read as no daemon.
  for (const auto& c : cases) {
    std::ofstream(dir.path() / "dadur.pid", std::ios::trunc) << c.text;
    EXPECT_EQ(ziza_dodezi::is_daemon_running(dir.path()), c.running) << c.text;
  }
  std::filesystem::remove(dir.path() / "dadur.pid");
  EXPECT_FALSE(ziza_dodezi::is_daemon_running(dir.path()));
}

TEST(SocketDir, CreatedPrivateAndCheckedForOwnershipAndModes) {
  vorn_test::TempDir base;
  const auto dir = base.path() / "a" / "vorn";
  ASSERT_TRUE(ziza_dodezi::ensure_private_socket_dir(dir).has_value());
  struct stat st {};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(ziza_dodezi::ensure_private_socket_dir(dir).has_value());  // again: unchanged

  using Kind = ziza_dodezi::SocketDirError::Kind;
  // Group write alone, as in 0770, already counts as writable by others.
  ASSERT_EQ(::chmod(dir.c_str(), 0770), 0);
  auto group = ziza_dodezi::check_socket_dir(dir);
  ASSERT_FALSE(group.has_value());
  EXPECT_EQ(group.error().kind, Kind::WritableByOthers);
  EXPECT_EQ(group.error().to_string(), "socket directory " + dir.string() + " is writable by other users");
  // Only write bits are refused, so 0755 passes.
  ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
  EXPECT_TRUE(ziza_dodezi::check_socket_dir(dir).has_value());

  // A link of the user's own is their arrangement: the directory it leads to is judged.
  const auto link = base.path() / "link";
  std::filesystem::create_directory_symlink(dir, link);
  EXPECT_TRUE(ziza_dodezi::check_socket_dir(link).has_value());
  EXPECT_TRUE(ziza_dodezi::ensure_private_socket_dir(link).has_value());
  // The check follows the link, so a 0777 target fails through the link too.
  ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
  EXPECT_EQ(ziza_dodezi::check_socket_dir(link).error().kind, Kind::WritableByOthers);
  ASSERT_EQ(::chmod(dir.c_str(), 0700), 0);
  if (::geteuid() == 0) {
    // Root may give things away: a link to another user's directory, and another user's link.
    const auto theirs = base.path() / "theirs";
    ASSERT_TRUE(ziza_dodezi::ensure_private_socket_dir(theirs).has_value());
    // Reached through a link of the caller's own, a directory of another uid is still
    // OwnedByOther.
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    const auto to_theirs = base.path() / "to-theirs";
    std::filesystem::create_directory_symlink(theirs, to_theirs);
    EXPECT_EQ(ziza_dodezi::check_socket_dir(to_theirs).error().kind, Kind::OwnedByOther);
    // lchown changes only the link: the target stays the caller's own, yet a link that belongs to
    // another user is refused.
    ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
    const auto planted = ziza_dodezi::check_socket_dir(link);
    ASSERT_FALSE(planted.has_value());
    EXPECT_EQ(planted.error().to_string(), "socket directory " + link.string() + " is a symbolic link of another user");
    // The client's form is plain text: the same message plus the VORN_SOCKET_DIR hint.
    EXPECT_EQ(ziza_dodezi::check_client_socket_dir(link).error(),
              "socket directory " + link.string() +
                  " is a symbolic link of another user; choose another socket directory with VORN_SOCKET_DIR");
  }

  const auto file = base.path() / "file";
  std::ofstream(file) << "x";
  // A regular file is NotADirectory; a path that does not exist is Missing for the check, which
  // makes nothing.
  EXPECT_EQ(ziza_dodezi::ensure_private_socket_dir(file).error().kind, Kind::NotADirectory);
  EXPECT_EQ(ziza_dodezi::check_socket_dir(base.path() / "missing").error().kind, Kind::Missing);
  // A directory of another user: root's.
  if (::geteuid() != 0) {
    EXPECT_EQ(ziza_dodezi::check_socket_dir("/").error().kind, Kind::OwnedByOther);
  }
}

// In a folder the members of a group share, another member could swap the
// socket directory for one of theirs: none is made there, and an existing one
// is refused by the daemon and by every client, whose text names the folder.
TEST(SocketDir, OneInAFolderOthersMayChangeIsNeitherMadeNorTrusted) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to share a folder with another account's group";
  vorn_test::TempDir base;
  const auto team = base.path() / "team";
  ASSERT_EQ(::mkdir(team.c_str(), 0700), 0);
  ASSERT_EQ(::chown(team.c_str(), 0, 65534), 0);  // nogroup: nobody is a member
  // 02775 makes the folder writable by its group, which is what lets entries inside be replaced.
  ASSERT_EQ(::chmod(team.c_str(), 02775), 0);
  const std::string cause = "could be replaced by another user: " + team.string() +
                            " is writable by group nogroup, which has other members (owner root, uid 0, group nogroup, "
                            "mode 2775)";
  using Kind = ziza_dodezi::SocketDirError::Kind;
  const auto made = ziza_dodezi::ensure_private_socket_dir(team / "vorn");
  ASSERT_FALSE(made.has_value());
  EXPECT_EQ(made.error().kind, Kind::Replaceable);
  EXPECT_FALSE(std::filesystem::exists(team / "vorn"));
  ASSERT_EQ(::mkdir((team / "sock").c_str(), 0700), 0);
  // The folder's fault is reported even for the entry that does not exist, so the folder is judged
  // before the entry.
  for (const auto& dir : {team / "sock", team / "vorn"}) {
    const auto checked = ziza_dodezi::check_socket_dir(dir);
    ASSERT_FALSE(checked.has_value()) << dir;
    EXPECT_EQ(checked.error().to_string(), "socket directory " + dir.string() + " " + cause);
    EXPECT_EQ(ziza_dodezi::check_client_socket_dir(dir).error(),
              "socket directory " + dir.string() + " " + cause + "; choose another socket directory with VORN_SOCKET_DIR");
  }
  // The same folder sticky: each member's entries are theirs alone.
  ASSERT_EQ(::chmod(team.c_str(), 03775), 0);
  // With the sticky bit, only an entry's owner may remove or rename it, so the same directory now
  // passes and "vorn" may be made.
  EXPECT_TRUE(ziza_dodezi::check_socket_dir(team / "sock").has_value());
  EXPECT_TRUE(ziza_dodezi::ensure_private_socket_dir(team / "vorn").has_value());
}

}  // namespace
