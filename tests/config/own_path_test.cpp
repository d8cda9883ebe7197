// The installation's own directories and files: another user's, or one others
// may write, is refused with a text naming the path, its owner and mode and a
// fix that harms nothing; checking changes nothing, and only the writer
// narrows one of ours others may read to 0600.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "../support/shell_run.hpp"
#include "../support/temp_dir.hpp"
#include "config/own_path.hpp"
#include "core/shell_word.hpp"
#include "json/utf8.hpp"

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
       vorn_core::with_commands("data directory " + d.string() + " is writable by other users (owner root, uid 0, mode "
                                "0770); make it private with the command below",
                                {"chmod 700 '" + d.string() + "'"})},
      {0777, false,
       vorn_core::with_commands("data directory " + d.string() + " is writable by other users (owner root, uid 0, mode "
                                "0777); make it private with the command below",
                                {"chmod 700 '" + d.string() + "'"})},
      // Root over a directory another user opened to all: nobody's own, so
      // nobody to run as; only another place will do.
      {0777, true,
       "data directory " + d.string() + " belongs to another user (owner nobody, uid 65534, mode 0777) and is "
       "refused; choose another with `vorn --data-dir <DATA_DIR>` or VORN_DATA_DIR"},
      // Root over a user's own private directory: that user's next start needs it as it is.
      {0700, true,
       "data directory " + d.string() + " belongs to another user (owner nobody, uid 65534, mode 0700); run vorn "
       "as nobody, or choose another with `vorn --data-dir <DATA_DIR>` or VORN_DATA_DIR"},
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
                                      "choose another with `vorn --data-dir <DATA_DIR>` or VORN_DATA_DIR");
}

// A place another user could swap for one of theirs, between a check and an
// open or at any time later: a directory on the way that they may change. The
// walk follows the path as the kernel does (links, "..", the working
// directory), judges the directory each name is looked up in, and names it.
TEST(OwnPath, APlaceAnotherUserCouldSwapIsRefusedAndNamesTheDirectoryTheyMayChange) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give directories to another user";
  vorn_test::TempDir temp;
  const fs::path t = temp.path();
  auto dir = [&](const std::string& name, mode_t mode, uid_t uid = 0, gid_t gid = 0) {
    const fs::path p = t / name;
    EXPECT_EQ(::mkdir(p.c_str(), 0700), 0) << p;
    EXPECT_EQ(::chown(p.c_str(), uid, gid), 0) << p;
    EXPECT_EQ(::chmod(p.c_str(), mode), 0) << p;
    return p;
  };
  const fs::path own = dir("own", 0755);
  // The group of an account that is not ours: a folder its members share.
  const fs::path team = dir("team", 02775, 0, kNobody);
  // Root's own group has no other member: a user-private group (umask 002).
  const fs::path upg = dir("upg", 02775);
  const fs::path open = dir("open", 0777);
  const fs::path sticky = dir("sticky", 01777);
  const fs::path foreign = dir("foreign", 0755, kNobody, kNobody);
  for (const fs::path& parent : {own, team, upg, open, sticky, foreign}) {
    ASSERT_EQ(::mkdir((parent / "d").c_str(), 0700), 0) << parent;
  }
  fs::create_directory_symlink(team / "d", own / "to-team");
  fs::create_directory_symlink(own / "d", team / "to-own");
  fs::create_directory_symlink(own / "d", sticky / "theirs");
  ASSERT_EQ(::lchown((sticky / "theirs").c_str(), kNobody, kNobody), 0);
  fs::create_directory_symlink(own / "d", sticky / "mine");
  fs::create_directory_symlink(upg / "d", own / "nobodys");
  ASSERT_EQ(::lchown((own / "nobodys").c_str(), kNobody, kNobody), 0);

  const std::string team_cause =
      team.string() + " is writable by group nogroup, which has other members (owner root, uid 0, group nogroup, "
      "mode 2775)";
  const std::string open_cause = open.string() + " is writable by other users (owner root, uid 0, mode 0777)";
  const std::string foreign_cause = foreign.string() + " belongs to another user (owner nobody, uid 65534, mode 0755)";
  struct Case {
    fs::path path;
    std::optional<std::string> cause;  // none: accepted
  };
  const std::vector<Case> cases = {
      {own / "d", std::nullopt},
      {own / "missing" / "deeper", std::nullopt},
      {upg / "d", std::nullopt},
      {sticky / "d", std::nullopt},
      {sticky / "mine", std::nullopt},
      {sticky / "missing", std::nullopt},
      {team / "d", team_cause},
      {team / "missing", team_cause},  // it would be made where they could swap it
      {open / "d", open_cause},
      {foreign / "d", foreign_cause},
      // Through a link of ours into the shared folder, and through a link that lies in it.
      {own / "to-team", team_cause},
      {team / "to-own", team_cause},
      {own / ".." / "team" / "d", team_cause},
      // Links of another user on the way: one they may replace at will in a
      // shared directory, and one they could not have made in ours.
      {sticky / "theirs" / "sub",
       (sticky / "theirs").string() + " belongs to another user (owner nobody, uid 65534, mode 0777) and lies in the "
       "shared directory " + sticky.string()},
      {own / "nobodys" / "sub",
       "the symbolic link " + (own / "nobodys").string() + " belongs to another user (owner nobody, uid 65534, mode "
       "0777)"},
  };
  for (const auto& c : cases) {
    const auto checked = check_own_dir(c.path, "data directory", vorn_config::kOtherDataDir);
    if (!c.cause) {
      EXPECT_TRUE(checked) << c.path << ": " << checked.error();
      continue;
    }
    ASSERT_FALSE(checked) << c.path;
    EXPECT_EQ(checked.error(), "data directory " + c.path.string() + " could be replaced by another user: " + *c.cause +
                                   "; choose a place that only you can change with "
                                   "`vorn --data-dir <DATA_DIR>` or VORN_DATA_DIR");
  }
  // A relative path is judged from the working directory's own path.
  const fs::path before = fs::current_path();
  fs::current_path(team);
  const auto relative = check_own_dir("d", "data directory", vorn_config::kOtherDataDir);
  fs::current_path(before);
  ASSERT_FALSE(relative);
  EXPECT_NE(relative.error().find(team_cause), std::string::npos) << relative.error();

  // The activity log's own directory counts as well; a stream named by the user is used as it is.
  const auto shared_log = vorn_config::check_log_file(team / "vorn.log", vorn_config::kOtherSettingsLog);
  ASSERT_FALSE(shared_log);
  EXPECT_EQ(shared_log.error(), "activity log " + (team / "vorn.log").string() + " could be replaced by another user: " +
                                    team_cause + "; choose a place that only you can change with "
                                                 "`vorn --log-file <LOG_FILE>`");
  EXPECT_TRUE(vorn_config::check_log_file(sticky / "vorn.log", vorn_config::kOtherSettingsLog));
  EXPECT_TRUE(vorn_config::check_log_file("/dev/stderr", vorn_config::kOtherSettingsLog));
}

TEST(OwnPath, FilesOfAnotherUserOrWritableByOthersAreRefusedAndOnlyTheWriterNarrows) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  vorn_test::TempDir temp;
  const fs::path f = temp.path() / "config.toml";
  struct Case {
    mode_t mode;
    bool other_owner;
    std::optional<std::string> refusal;
    unsigned mode_after;  // after the writer narrowed it
  };
  const std::vector<Case> cases = {
      {0600, false, std::nullopt, 0600},
      {0644, false, std::nullopt, 0600},
      {0400, false, std::nullopt, 0400},
      {0664, false,
       vorn_core::with_commands("configuration file " + f.string() + " is writable by other users (owner root, uid 0, "
                                "mode 0664); make it private with the command below",
                                {"chmod 600 '" + f.string() + "'"}),
       0664},
      {0600, true,
       "configuration file " + f.string() + " belongs to another user (owner nobody, uid 65534, mode 0600); choose "
       "another with `vorn --config-dir <CONFIG_DIR>` or VORN_CONFIG_DIR",
       0600},
      {0644, true,
       "configuration file " + f.string() + " belongs to another user (owner nobody, uid 65534, mode 0644); choose "
       "another with `vorn --config-dir <CONFIG_DIR>` or VORN_CONFIG_DIR",
       0644},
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
    EXPECT_EQ(mode_of(f), c.mode) << "checking changed the mode " << std::oct << c.mode;
    vorn_config::narrow_own_file(f);
    EXPECT_EQ(mode_of(f), c.mode_after) << std::oct << c.mode;
  }
  // Never through a link, even one of ours.
  fs::remove(f);
  std::ofstream(temp.path() / "target") << "x";
  fs::create_symlink(temp.path() / "target", f);
  const auto linked = check_own_file(f, "configuration file", vorn_config::kOtherConfigDir);
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error(), "configuration file " + f.string() +
                                " is a symbolic link (owner root, uid 0, mode 0777), which vorn does not follow; "
                                "choose another with `vorn --config-dir <CONFIG_DIR>` or VORN_CONFIG_DIR");
  vorn_config::narrow_own_file(f);
  EXPECT_EQ(mode_of(temp.path() / "target"), 0644u) << "narrowed through a link";
}

// The activity log may be a stream the user names: used as it is, never
// advised chmod or removal. A file is judged as any other; a stream that
// another user could have planted is not a stream.
TEST(OwnPath, TheActivityLogMayBeAStreamTheUserNames) {
  vorn_test::TempDir temp;
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  const fs::path to_null = temp.path() / "to-null";
  fs::create_symlink("/dev/null", to_null);
  // As /dev/stderr leads to /proc/self/fd/2: a descriptor of ours that is a pipe.
  const fs::path to_pipe = temp.path() / "to-pipe";
  fs::create_symlink("/proc/self/fd/" + std::to_string(pipe_ends[1]), to_pipe);
  const fs::path fifo = temp.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path file = temp.path() / "vorn.log";
  std::ofstream(file) << "x";
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  const fs::path to_file = temp.path() / "to-file";
  fs::create_symlink(file, to_file);
  // As /dev/stderr when the shell sent it to a file (2>file): the descriptor it opened.
  const int redirected = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(redirected, 0);
  const fs::path to_descriptor = temp.path() / "to-descriptor";
  fs::create_symlink("/proc/self/fd/" + std::to_string(redirected), to_descriptor);

  for (const fs::path& stream : {fs::path("/dev/null"), to_null, to_pipe, fifo, to_descriptor}) {
    EXPECT_TRUE(vorn_config::is_log_stream(stream)) << stream;
    const auto checked = vorn_config::check_log_file(stream, vorn_config::kOtherSettingsLog);
    EXPECT_TRUE(checked) << stream << ": " << checked.error();
  }
  EXPECT_EQ(mode_of("/dev/null"), 0666u);
  EXPECT_FALSE(vorn_config::is_log_stream(file));
  EXPECT_TRUE(vorn_config::check_log_file(file, vorn_config::kOtherSettingsLog));
  EXPECT_EQ(mode_of(file), 0644u) << "a check narrowed the log";
  const auto through_link = vorn_config::check_log_file(to_file, vorn_config::kOtherSettingsLog);
  ASSERT_FALSE(through_link);
  EXPECT_EQ(through_link.error(), "activity log " + to_file.string() +
                                      " is a symbolic link (owner root, uid 0, mode 0777), which vorn does not "
                                      "follow; choose another with `vorn --log-file <LOG_FILE>`");

  if (::geteuid() == 0) {
    // Another user's link to a terminal or /dev/null, or their named pipe.
    ASSERT_EQ(::lchown(to_null.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown(fifo.c_str(), kNobody, kNobody), 0);
    for (const fs::path& planted : {to_null, fifo}) {
      EXPECT_FALSE(vorn_config::is_log_stream(planted)) << planted;
      const auto refused = vorn_config::check_log_file(planted, vorn_config::kOtherSettingsLog);
      ASSERT_FALSE(refused) << planted;
      EXPECT_EQ(refused.error().find("chmod"), std::string::npos) << refused.error();
      EXPECT_EQ(refused.error().find("remove"), std::string::npos) << refused.error();
    }
  }
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
  ::close(redirected);
}

// Names another user may choose for a folder that holds the human's places:
// each refusal's command, pasted into sh as printed, does what it says to the
// place with exactly that name and nothing else, and is one line of printable
// text that a terminal or a UTF-8 message shows as it is.
TEST(OwnPath, PrintedCommandsRunAsPrintedWhateverTheNames) {
  vorn_test::TempDir temp;
  const fs::path work = temp.path() / "work";  // where the pasting shell runs
  fs::create_directory(work);
  const std::vector<std::string> names = {
      "my wallet",      "sq'uote",         "bad\xff" "byte", "inj$(touch MARK)", "semi;touch MARK", "`touch MARK`",
      "tab\tand\nline", "esc\x1b[2Jgone", "-dash",          "100% \\ back",
  };
  auto printable = [](const std::string& command) {
    if (!vorn_json::is_valid_utf8(command)) return false;
    for (const unsigned char c : command)
      if (c < 0x20 || c == 0x7f) return false;
    return true;
  };
  // The one command `refusal` prints, pasted into sh in `work`: its status.
  auto paste = [&](const std::string& refusal, const std::string& tool) {
    const auto split = vorn_core::split_commands(refusal);
    EXPECT_EQ(split.commands.size(), 1u) << refusal;
    if (split.commands.size() != 1) return -1;
    const std::string& command = split.commands.front();
    EXPECT_TRUE(command.starts_with(tool + " ")) << command;
    EXPECT_TRUE(printable(command)) << command;
    std::ofstream(temp.path() / "pasted") << command << "\n";
    return vorn_test::run_shell("cd " + vorn_core::shell_word(work.native()) + " && sh < " +
                                vorn_core::shell_word((temp.path() / "pasted").native()))
        .status;
  };
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    // Relative names run from the directory they name a place in.
    const bool relative = name.starts_with('-');
    const fs::path dir = relative ? fs::path(name) : temp.path() / name;
    const fs::path in_work = relative ? work / name : dir;
    ASSERT_EQ(::mkdir(in_work.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(in_work.c_str(), 0777), 0);
    const fs::path before = fs::current_path();
    fs::current_path(work);
    const auto open_dir = check_own_dir(dir, "data directory", vorn_config::kOtherDataDir);
    std::ofstream(in_work / "config.toml") << "x";
    ASSERT_EQ(::chmod((in_work / "config.toml").c_str(), 0666), 0);
    const auto open_file = check_own_file(dir / "config.toml", "configuration file", vorn_config::kOtherConfigDir);
    fs::current_path(before);
    ASSERT_FALSE(open_dir);
    EXPECT_TRUE(open_dir.error().starts_with("data directory " + dir.string() + " is writable by other users ("))
        << open_dir.error();
    EXPECT_TRUE(vorn_core::split_commands(open_dir.error()).text.ends_with("); make it private with the command below"))
        << open_dir.error();
    ASSERT_FALSE(open_file);
    EXPECT_EQ(paste(open_file.error(), "chmod 600"), 0);
    EXPECT_EQ(mode_of(in_work / "config.toml"), 0600u);
    EXPECT_EQ(paste(open_dir.error(), "chmod 700"), 0);
    EXPECT_EQ(mode_of(in_work), 0700u);
    // Nothing else ran: no file was made where the shell ran, nor beside the folders.
    std::vector<std::string> made;
    for (const auto& entry : fs::recursive_directory_iterator(temp.path()))
      if (entry.path().filename() == "MARK") made.push_back(entry.path().string());
    EXPECT_TRUE(made.empty()) << made.front();
    fs::remove_all(in_work);
  }
  // A name whose last byte is a line break cannot be one word on one line:
  // the way out is said, with no command.
  const fs::path broken = temp.path() / "ends\n";
  ASSERT_EQ(::mkdir(broken.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(broken.c_str(), 0777), 0);
  const auto refused = check_own_dir(broken, "data directory", vorn_config::kOtherDataDir);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(vorn_core::split_commands(refused.error()).commands.empty()) << refused.error();
  EXPECT_TRUE(refused.error().ends_with("; make it private with chmod 700 (no command is printed: a name in it does not "
                                        "fit on one line)"))
      << refused.error();
  // A line break in a name the text shows stays in the text: what follows it
  // never passes for a command to paste.
  const fs::path forged = temp.path() / "x\ntouch MARK #";
  ASSERT_EQ(::mkdir(forged.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(forged.c_str(), 0777), 0);
  const auto unsteady = check_own_dir(forged / "data", "data directory", vorn_config::kOtherDataDir);
  ASSERT_FALSE(unsteady);
  const auto split = vorn_core::split_commands(unsteady.error());
  EXPECT_TRUE(split.commands.empty()) << unsteady.error();
  EXPECT_EQ(split.text, unsteady.error());
}

}  // namespace
