// What the human may be refused, and what never: a step the walk cannot look
// at is not trusted, while the user's own arrangements start (the host's
// directories inside a user namespace, an access list that lets only them
// write, a group nobody else is in); and each refusal's way out is one the
// user can take. The human is a second local user, driven in a child process
// (inside a user namespace of its own where a case asks for one).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../support/other_user.hpp"
#include "../support/shell_run.hpp"
#include "../support/temp_dir.hpp"
#include "config/account_database.hpp"
#include "config/config.hpp"
#include "config/own_path.hpp"
#include "config/owner_text.hpp"
#include "core/shell_word.hpp"

namespace {

namespace fs = std::filesystem;
using vorn_config::check_own_dir;
using vorn_config::kOtherDataDir;

constexpr std::string_view kSetupFailed = "SETUP FAILED: ";

// "ok", or the refusal's text.
std::string verdict(const std::expected<void, std::string>& checked) { return checked ? "ok" : checked.error(); }

enum class Mapping { None, CurrentUser, RootUser };

bool write_text(const char* file, const std::string& text) {
  const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return written;
}

// Runs `job` in a child process as `uid`/`gid`, its working directory `cwd`
// (entered with root's rights, as a shell that was there before a folder was
// closed), inside a user namespace of its own when `mapping` asks, as
// `unshare --user --map-current-user` (or `--map-root-user`) makes it.
std::string as_user(uid_t uid, gid_t gid, Mapping mapping, const std::function<std::string()>& job,
                    const fs::path& cwd = {}) {
  int out[2];
  if (::pipe(out) != 0) return std::string(kSetupFailed) + "pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    auto answer = [&](const std::string& text, int status) {
      (void)!::write(out[1], text.data(), text.size());
      ::_exit(status);
    };
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) answer(std::string(kSetupFailed) + "chdir", 2);
    if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0)
      answer(std::string(kSetupFailed) + "setresuid", 2);
    // A change of user makes the process's /proc files root's; its own again, to write its maps.
    (void)::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
    if (mapping != Mapping::None) {
      const std::string inside_uid = mapping == Mapping::RootUser ? "0" : std::to_string(uid);
      const std::string inside_gid = mapping == Mapping::RootUser ? "0" : std::to_string(gid);
      if (::unshare(CLONE_NEWUSER) != 0 || !write_text("/proc/self/setgroups", "deny") ||
          !write_text("/proc/self/uid_map", inside_uid + " " + std::to_string(uid) + " 1") ||
          !write_text("/proc/self/gid_map", inside_gid + " " + std::to_string(gid) + " 1"))
        answer(std::string(kSetupFailed) + "user namespace", 2);
    }
    answer(job(), 0);
  }
  ::close(out[1]);
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return text;
}

// A directory with this owner and mode, made by root.
fs::path made_dir(const fs::path& path, uid_t uid, gid_t gid, mode_t mode) {
  EXPECT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
  EXPECT_EQ(::chown(path.c_str(), uid, gid), 0) << path;
  EXPECT_EQ(::chmod(path.c_str(), mode), 0) << path;
  return path;
}

// A scratch directory under /run: no directory on its way that others may
// write (a user namespace shows /tmp's owner as unmapped, and /tmp is open to all).
class RunDir {
 public:
  RunDir() {
    std::string pattern = "/run/vorn-trust-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    ::chmod(path_.c_str(), 0755);
  }
  ~RunDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Inside a user namespace every directory of the host's root shows the
// overflow uid: taken as the system's while nobody but its owner may write
// it, so that places in the user's own folder start; one that others may
// write is refused as before.
TEST(TrustedPlaces, InsideAUserNamespaceTheHostsDirectoriesCountAsTheSystems) {
  std::string why;
  auto human = vorn_test::OtherUser::create(why, "h");
  if (!human) GTEST_SKIP() << why;
  RunDir base;
  const fs::path home = made_dir(base.path() / "home", human->uid(), human->gid(), 0700);
  made_dir(home / "data", human->uid(), human->gid(), 0700);
  const fs::path open = made_dir(base.path() / "open", 0, 0, 0777);
  made_dir(open / "d", human->uid(), human->gid(), 0700);

  for (const Mapping mapping : {Mapping::CurrentUser, Mapping::RootUser}) {
    SCOPED_TRACE(mapping == Mapping::RootUser ? "--map-root-user" : "--map-current-user");
    const std::string said = as_user(human->uid(), human->gid(), mapping, [&] {
      std::string out;
      for (const fs::path& place : {home / "data", home / "config", home / "sock"})
        out += verdict(check_own_dir(place, "data directory", kOtherDataDir)) + "\n";
      out += verdict(check_own_dir(open / "d", "data directory", kOtherDataDir)) + "\n";
      return out;
    });
    ASSERT_FALSE(said.starts_with(kSetupFailed)) << said;
    EXPECT_EQ(said, "ok\nok\nok\ndata directory " + (open / "d").string() +
                        " could be replaced by another user: " + open.string() +
                        " belongs to another user (owner nobody, uid 65534, mode 0777); choose a place that only "
                        "you can change with `vorn --data-dir <DATA_DIR>` or VORN_DATA_DIR\n");
  }
}

// A folder of another user that the human cannot look into any more (they
// closed it, 0700, after the human's shell went below it) is not trusted:
// whatever lies below it is theirs to swap. So is a step of root's that the
// human cannot search. A relative path is judged from the working directory
// the process has, and the configuration file is not read from there.
TEST(TrustedPlaces, AStepTheWalkCannotLookAtIsNotTrusted) {
  std::string why;
  auto human = vorn_test::OtherUser::create(why, "h");
  if (!human) GTEST_SKIP() << why;
  auto other = vorn_test::OtherUser::create(why, "o");
  if (!other) GTEST_SKIP() << why;
  vorn_test::TempDir temp;
  ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
  const fs::path m = made_dir(temp.path() / "M", other->uid(), other->gid(), 0755);
  const fs::path proj = made_dir(m / "proj", other->uid(), other->gid(), 0777);
  const fs::path cfg = made_dir(proj / "cfg", human->uid(), human->gid(), 0700);
  const fs::path closed = made_dir(temp.path() / "closed", 0, 0, 0700);
  const fs::path inside = made_dir(closed / "x", human->uid(), human->gid(), 0700);
  made_dir(inside / "cfg", human->uid(), human->gid(), 0700);

  const std::string m_cause = m.string() + " belongs to another user (owner " + other->name() + ", uid " +
                              std::to_string(other->uid()) + ", mode 0700)";
  auto refusal = [](const std::string& shown, const std::string& cause) {
    return "data directory " + shown + " could be replaced by another user: " + cause +
           "; choose a place that only you can change with `vorn --data-dir <DATA_DIR>` or VORN_DATA_DIR";
  };
  ASSERT_EQ(::chmod(m.c_str(), 0700), 0);
  // From the shell left below the closed folder: the relative names still
  // lead there, and once led to a start.
  const std::string below_closed = as_user(
      human->uid(), human->gid(), Mapping::None,
      [&] {
        std::string out;
        for (const fs::path& place : {cfg, fs::path("cfg"), fs::path("data")})
          out += verdict(check_own_dir(place, "data directory", kOtherDataDir)) + "\n";
        const auto loaded = vorn_config::BootstrapConfig::load(fs::path("cfg"));
        out += loaded ? std::string("loaded") : loaded.error().to_string();
        return out;
      },
      proj);
  ASSERT_FALSE(below_closed.starts_with(kSetupFailed)) << below_closed;
  EXPECT_EQ(below_closed, "cannot inspect data directory " + cfg.string() + ": Permission denied\n" +
                              refusal("cfg", m_cause) + "\n" + refusal("data", m_cause) + "\n" +
                              "failed to read config file: configuration directory cfg could be replaced by another "
                              "user: " + m_cause +
                              "; choose a place that only you can change with "
                              "`vorn --config-dir <CONFIG_DIR>` or VORN_CONFIG_DIR");
  // Below a folder of root's the human cannot search.
  const std::string below_roots = as_user(
      human->uid(), human->gid(), Mapping::None,
      [&] { return verdict(check_own_dir("cfg", "data directory", kOtherDataDir)); }, inside);
  EXPECT_EQ(below_roots, refusal("cfg", "the directory above " + closed.string() +
                                            " cannot be looked at (Permission denied), so nothing there can be judged"));
}

// The configuration file is judged by the descriptor that is read: another
// user's, or one others may write, is refused, and nothing of it is used.
TEST(TrustedPlaces, TheConfigurationFileIsJudgedAsItIsRead) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  vorn_test::TempDir temp;
  const fs::path dir = temp.path() / "cfg";
  fs::create_directory(dir);
  const fs::path file = dir / "config.toml";
  struct Case {
    uid_t owner;
    mode_t mode;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {65534, 0644,
       "failed to read config file: configuration file " + file.string() +
           " belongs to another user (owner nobody, uid 65534, mode 0644); choose another with "
           "`vorn --config-dir <CONFIG_DIR>` or VORN_CONFIG_DIR"},
      {0, 0666,
       vorn_core::with_commands("failed to read config file: configuration file " + file.string() +
                                    " is writable by other users (owner root, uid 0, mode 0666); make it private with "
                                    "the command below",
                                {"chmod 600 '" + file.string() + "'"})},
      {0, 0600, "/planted/vorn.db"},
  };
  for (const auto& c : cases) {
    fs::remove(file);
    std::ofstream(file) << "db_path = \"/planted/vorn.db\"\n";
    ASSERT_EQ(::chown(file.c_str(), c.owner, c.owner), 0);
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    const auto loaded = vorn_config::BootstrapConfig::load(dir);
    const std::string said = loaded ? loaded->db_path.value_or("none").string() : loaded.error().to_string();
    EXPECT_EQ(said, c.expected);
  }
}

// An access list is judged by its entries: one that lets nobody but the user
// write (a default entry naming the user, as `setfacl -d -m u:USER:rwx` leaves
// on every folder made below) is private; one that lets another user or a
// shared group write is not, and says so.
TEST(TrustedPlaces, AnAccessListIsJudgedByItsEntries) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to name another account in an access list";
  if (vorn_test::run_shell("command -v setfacl").status != 0) GTEST_SKIP() << "setfacl is not installed";
  vorn_test::TempDir temp;
  const std::string t = temp.path().string();
  const auto made = vorn_test::run_shell("cd " + t + " && mkdir -m 700 acl2 others team && setfacl -d -m u:root:rwx acl2 && "
                                         "mkdir -p acl2/sub/vorn && mkdir others/d team/d && setfacl -m u:nobody:rwx "
                                         "others && setfacl -m g:nogroup:rwx team && mkdir -m 700 mine && setfacl -m "
                                         "u:nobody:rwx mine && echo made");
  ASSERT_NE(made.out.find("made"), std::string::npos) << made.out;
  const fs::path own = temp.path() / "acl2" / "sub" / "vorn";
  const fs::path others = temp.path() / "others", team = temp.path() / "team", mine = temp.path() / "mine";
  struct Case {
    fs::path path;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {own, "ok"},
      {own / "missing", "ok"},
      {others / "d", "data directory " + (others / "d").string() + " could be replaced by another user: " +
                         others.string() +
                         " is writable by other users through its access list (owner root, uid 0, mode 0770); choose "
                         "a place that only you can change with `vorn --data-dir <DATA_DIR>` or VORN_DATA_DIR"},
      {team / "d", "data directory " + (team / "d").string() + " could be replaced by another user: " + team.string() +
                       " is writable through its access list by group nogroup, which has other members (owner root, "
                       "uid 0, group root, mode 0770); choose a place that only you can change with "
                       "`vorn --data-dir <DATA_DIR>` or VORN_DATA_DIR"},
      {mine, vorn_core::with_commands("data directory " + mine.string() + " is writable by other users (owner root, "
                                                                    "uid 0, mode 0770); make it private with the "
                                                                    "command below",
                                      {"chmod 700 '" + mine.string() + "'"})},
  };
  for (const auto& c : cases) EXPECT_EQ(verdict(check_own_dir(c.path, "data directory", kOtherDataDir)), c.expected);
}

// A folder of the human's that a group may write (2770) is theirs alone only
// when the group is known to hold them alone: found by its gid, it lists at
// most them, no other account has it as primary group, and they are in it.
// Members only the shadow group file lists, or a process that kept the group
// after `gpasswd -d`, cannot be seen: a gid no entry names, or a group nobody
// is listed in, is refused. The human's own private group and a group listing
// only them start.
TEST(TrustedPlaces, AGroupFolderIsTrustedOnlyWhenTheGroupIsKnownToHoldTheUserAlone) {
  std::string why;
  // Made before the human, removed after them: one is to be their primary group.
  auto own = vorn_test::LocalGroup::create(why, "p");
  if (!own) GTEST_SKIP() << why;
  auto listing = vorn_test::LocalGroup::create(why, "l");
  if (!listing) GTEST_SKIP() << why;
  auto empty = vorn_test::LocalGroup::create(why, "e");
  if (!empty) GTEST_SKIP() << why;
  auto human = vorn_test::OtherUser::create(why, "h");
  if (!human) GTEST_SKIP() << why;
  ASSERT_TRUE(vorn_test::edit_accounts("/usr/sbin/usermod -g " + own->name() + " " + human->name()));
  ASSERT_TRUE(vorn_test::edit_accounts("/usr/bin/gpasswd -a " + human->name() + " " + listing->name()));
  gid_t unnamed = 4200000;
  while (::getgrgid(unnamed) != nullptr) ++unnamed;

  vorn_test::TempDir temp;
  ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
  struct Case {
    std::string folder;
    gid_t gid;
    std::string doubt;  // empty: trusted
  };
  const std::vector<Case> cases = {
      {"no-entry", unnamed, "which has no entry in the group database"},
      {"nobody-listed", empty->gid(), "which you do not belong to"},
      {"own-group", own->gid(), ""},
      {"lists-only-them", listing->gid(), ""},
  };
  std::string expected;
  for (const auto& c : cases) {
    const fs::path folder = made_dir(temp.path() / c.folder, human->uid(), c.gid, 02770);
    made_dir(folder / "data", human->uid(), own->gid(), 0700);
    if (c.doubt.empty()) {
      expected += "ok\n";
      continue;
    }
    const std::string group = vorn_config::group_text(c.gid);
    expected += "data directory " + (folder / "data").string() + " could be replaced by another user: " +
                folder.string() + " is writable by group " + group + ", " + c.doubt + " (owner " + human->name() +
                ", uid " + std::to_string(human->uid()) + ", group " + group +
                ", mode 2770); choose a place that only you can change with "
                "`vorn --data-dir <DATA_DIR>` or VORN_DATA_DIR\n";
  }
  const std::string said = as_user(human->uid(), own->gid(), Mapping::None, [&] {
    std::string out;
    for (const auto& c : cases)
      out += verdict(check_own_dir(temp.path() / c.folder / "data", "data directory", kOtherDataDir)) + "\n";
    return out;
  });
  ASSERT_FALSE(said.starts_with(kSetupFailed)) << said;
  EXPECT_EQ(said, expected);
}

// The system's accounts, with a membership the group file does not show (as a
// record of the system's user database gives at login): `member` is in
// `extra` at login. Or a list that cannot be read whole: the accounts', or
// one account's groups.
class MembershipsBeyondTheGroupFile final : public vorn_config::AccountDatabase {
 public:
  std::optional<std::vector<vorn_config::Account>> accounts() const override {
    if (accounts_unreadable) return std::nullopt;
    return system_.accounts();
  }
  std::optional<std::vector<gid_t>> login_groups(const vorn_config::Account& account) const override {
    if (account.name == groups_unreadable_for) return std::nullopt;
    auto groups = system_.login_groups(account);
    if (groups && account.name == member) groups->push_back(extra);
    return groups;
  }

  std::string member;
  gid_t extra = 0;
  bool accounts_unreadable = false;
  std::string groups_unreadable_for;

 private:
  const vorn_config::AccountDatabase& system_ = vorn_config::account_database();
};

// The human's own group (their primary group, listing nobody) holds them alone
// by the group file; another account that is in it at login by another source
// makes a folder of that group shared, and so does a list of accounts or of
// someone's groups that cannot be read. The system's list is what the group
// check reads: accounts as the system lists them, groups as login gives them.
TEST(TrustedPlaces, AGroupSomeoneIsInAtLoginByAnySourceIsNotPrivate) {
  std::string why;
  auto own = vorn_test::LocalGroup::create(why, "p");
  if (!own) GTEST_SKIP() << why;
  auto listing = vorn_test::LocalGroup::create(why, "l");
  if (!listing) GTEST_SKIP() << why;
  auto human = vorn_test::OtherUser::create(why, "h");
  if (!human) GTEST_SKIP() << why;
  auto member = vorn_test::OtherUser::create(why, "m");
  if (!member) GTEST_SKIP() << why;
  ASSERT_TRUE(vorn_test::edit_accounts("/usr/sbin/usermod -g " + own->name() + " " + human->name()));
  ASSERT_TRUE(vorn_test::edit_accounts("/usr/bin/gpasswd -a " + member->name() + " " + listing->name()));

  // The system's own list: the accounts it lists, and the groups login gives.
  const auto& system = vorn_config::account_database();
  const auto accounts = system.accounts();
  ASSERT_TRUE(accounts);
  const auto listed = std::find_if(accounts->begin(), accounts->end(),
                                   [&](const vorn_config::Account& a) { return a.name == member->name(); });
  ASSERT_NE(listed, accounts->end());
  const auto groups = system.login_groups(*listed);
  ASSERT_TRUE(groups);
  EXPECT_NE(std::find(groups->begin(), groups->end(), listing->gid()), groups->end());
  EXPECT_NE(std::find(groups->begin(), groups->end(), member->gid()), groups->end());

  vorn_test::TempDir temp;
  ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
  const fs::path team = made_dir(temp.path() / "team", human->uid(), own->gid(), 02770);
  made_dir(team / "data", human->uid(), own->gid(), 0700);
  const std::string group = own->name();
  auto refusal = [&](const std::string& doubt) {
    return "data directory " + (team / "data").string() + " could be replaced by another user: " + team.string() +
           " is writable by group " + group + ", " + doubt + " (owner " + human->name() + ", uid " +
           std::to_string(human->uid()) + ", group " + group +
           ", mode 2770); choose a place that only you can change with `vorn --data-dir <DATA_DIR>` or VORN_DATA_DIR";
  };
  struct Case {
    std::string name;
    std::function<void(MembershipsBeyondTheGroupFile&)> source;  // none: the system's alone
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"the group file alone", {}, "ok"},
      {"a member at login only",
       [&](MembershipsBeyondTheGroupFile& f) {
         f.member = member->name();
         f.extra = own->gid();
       },
       refusal("which has other members")},
      {"an account list not read whole", [](MembershipsBeyondTheGroupFile& f) { f.accounts_unreadable = true; },
       refusal("whose members cannot be looked up")},
      {"groups of an account not read",
       [&](MembershipsBeyondTheGroupFile& f) { f.groups_unreadable_for = member->name(); },
       refusal("whose members cannot be looked up")},
  };
  for (const auto& c : cases) {
    MembershipsBeyondTheGroupFile source;
    std::optional<vorn_config::AccountDatabaseFixture> in_place;
    if (c.source) {
      c.source(source);
      in_place.emplace(source);
    }
    const std::string said = as_user(human->uid(), own->gid(), Mapping::None, [&] {
      return verdict(check_own_dir(team / "data", "data directory", kOtherDataDir));
    });
    EXPECT_EQ(said, c.expected) << c.name;
  }
}

// Groups of the same gid: a folder of that group is private only when no
// entry of the gid lets another account in. The group listing only the user
// is theirs; a second entry of its gid that lists another user makes it shared.
TEST(TrustedPlaces, AGroupIsPrivateOnlyWhenNoEntryOfItsGidLetsAnotherIn) {
  std::string why;
  auto member = vorn_test::OtherUser::create(why, "m");
  if (!member) GTEST_SKIP() << why;
  auto mine = vorn_test::LocalGroup::create(why, "");
  if (!mine) GTEST_SKIP() << why;
  ASSERT_TRUE(vorn_test::edit_accounts("/usr/bin/gpasswd -a root " + mine->name()));
  vorn_test::TempDir temp;
  const fs::path team = made_dir(temp.path() / "team", 0, mine->gid(), 02775);
  made_dir(team / "data", 0, 0, 0700);
  EXPECT_EQ(verdict(check_own_dir(team / "data", "data directory", kOtherDataDir)), "ok");

  auto twin = vorn_test::LocalGroup::create(why, "d", "-o -g " + std::to_string(mine->gid()));
  ASSERT_TRUE(twin) << why;
  ASSERT_TRUE(vorn_test::edit_accounts("/usr/sbin/usermod -a -G " + twin->name() + " " + member->name()));
  EXPECT_EQ(verdict(check_own_dir(team / "data", "data directory", kOtherDataDir)),
            "data directory " + (team / "data").string() + " could be replaced by another user: " + team.string() +
                " is writable by group " + mine->name() + ", which has other members (owner root, uid 0, group " +
                mine->name() +
                ", mode 2775); choose a place that only you can change with `vorn --data-dir <DATA_DIR>` or "
                "VORN_DATA_DIR");
}

// Each refusal names a step the user can take that keeps their data: another
// user's folder in a shared sticky place (/tmp) cannot be moved aside by them,
// one in their own folder can; a file of root's in their own folder (left by
// `sudo vorn`) is given back, not abandoned for another place.
TEST(TrustedPlaces, EachWayOutIsOneTheUserCanTake) {
  std::string why;
  auto human = vorn_test::OtherUser::create(why, "h");
  if (!human) GTEST_SKIP() << why;
  auto other = vorn_test::OtherUser::create(why, "o");
  if (!other) GTEST_SKIP() << why;
  vorn_test::TempDir temp;
  ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
  const fs::path shared = made_dir(temp.path() / "tmp", 0, 0, 01777);
  const fs::path planted = made_dir(shared / "vorn", other->uid(), other->gid(), 0755);
  const fs::path own = made_dir(temp.path() / "own", human->uid(), human->gid(), 0700);
  const fs::path theirs = made_dir(own / "vorn", other->uid(), other->gid(), 0755);
  const fs::path wal = own / "vorn.db-wal";
  std::ofstream(wal) << "x";
  ASSERT_EQ(::chmod(wal.c_str(), 0644), 0);

  const std::string said = as_user(human->uid(), human->gid(), Mapping::None, [&] {
    return verdict(check_own_dir(planted, "data directory", kOtherDataDir)) + "\n" +
           verdict(check_own_dir(theirs, "data directory", kOtherDataDir)) + "\n" +
           verdict(vorn_config::check_own_file(wal, "database file", kOtherDataDir));
  });
  ASSERT_FALSE(said.starts_with(kSetupFailed)) << said;
  const std::string owner = "(owner " + other->name() + ", uid " + std::to_string(other->uid()) + ", mode 0755)";
  EXPECT_EQ(said, "data directory " + planted.string() + " belongs to another user " + owner +
                      "; choose another with "
                      "`vorn --data-dir <DATA_DIR>` or VORN_DATA_DIR\n" + "data directory " + theirs.string() +
                      " belongs to another user " + owner +
                      "; move it aside so that vorn creates its own, or choose another with "
                      "`vorn --data-dir <DATA_DIR>` or VORN_DATA_DIR\n" + "database file " + wal.string() +
                      vorn_core::with_commands(" belongs to another user (owner root, uid 0, mode 0644) but lies in "
                                               "your own directory; give it back to yourself with the command below",
                                               {"sudo chown '" + human->name() + "' '" + wal.string() + "'"}));
  EXPECT_TRUE(fs::exists(planted));
}

// The way to give a file back, printed for a folder whose name holds a quote,
// a command substitution and a byte that is not UTF-8: pasted into sh as
// printed (with sudo standing for the root this test already is), it gives
// that file back to the human and runs nothing else.
TEST(TrustedPlaces, TheGiveBackCommandRunsAsPrinted) {
  std::string why;
  auto human = vorn_test::OtherUser::create(why, "h");
  if (!human) GTEST_SKIP() << why;
  vorn_test::TempDir temp;
  ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
  const fs::path own = made_dir(temp.path() / "it's $(touch MARK);touch MARK \xff", human->uid(), human->gid(), 0700);
  const fs::path wal = own / "vorn.db-wal";
  std::ofstream(wal) << "x";
  const std::string said = as_user(human->uid(), human->gid(), Mapping::None, [&] {
    return verdict(vorn_config::check_own_file(wal, "database file", kOtherDataDir));
  });
  const auto split = vorn_core::split_commands(said);
  ASSERT_EQ(split.commands.size(), 1u) << said;
  EXPECT_TRUE(split.text.ends_with("; give it back to yourself with the command below")) << said;
  const auto pasted = vorn_test::run_shell("cd " + temp.path().string() + " && sh -c " +
                                           vorn_core::shell_word("sudo() { \"$@\"; }; " + split.commands.front()));
  EXPECT_EQ(pasted.status, 0) << split.commands.front() << ": " << pasted.out;
  struct stat st {};
  ASSERT_EQ(::stat(wal.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, human->uid());
  EXPECT_FALSE(fs::exists(temp.path() / "MARK"));
  EXPECT_FALSE(fs::exists(own / "MARK"));
}

}  // namespace
