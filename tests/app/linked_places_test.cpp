// The executable in the places ordinary set-ups give it: a home reached through
// a linked /home, a ~/.local/share a dotfiles manager linked, a VORN_DATA_DIR
// and a socket directory that are the user's own links. The daemon and the web
// interface start and serve with the one database the links lead to. The
// activity log may be /dev/null or /dev/stderr in every mode, and a mode that
// only reads the log, or never uses config.toml, leaves their modes alone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "../support/other_user.hpp"
#include "../support/shell_run.hpp"
#include "../support/temp_dir.hpp"
#include "test_paths.hpp"

namespace linked_places_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vorn_test::run_shell;

const std::string kVorn = VORN_EXE;

std::string text_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// A process started in the background by `command` (which ends in "& echo $!").
class Background {
 public:
  explicit Background(const std::string& command) {
    const auto r = run_shell(command);
    pid_ = static_cast<pid_t>(std::atol(r.out.c_str()));
    if (pid_ <= 0) ADD_FAILURE() << "not started: " << r.out;
  }
  ~Background() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 100 && ::kill(pid_, 0) == 0; ++i) std::this_thread::sleep_for(50ms);
  }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

 private:
  pid_t pid_ = -1;
};

bool appears(const fs::path& p) {
  for (int i = 0; i < 400 && !fs::exists(p); ++i) std::this_thread::sleep_for(50ms);
  return fs::exists(p);
}

// A daemon on `socket_dir` with the environment `env` (shell assignments).
std::unique_ptr<Background> start_daemon(const std::string& env, const fs::path& socket_dir, const fs::path& out) {
  return std::make_unique<Background>(env + " " + kVorn + " daemon --socket-dir " + socket_dir.string() + " >" +
                                      out.string() + " 2>&1 </dev/null & echo $!");
}

// Starts the web interface on the daemon of `socket_dir` and asks it for the
// wallets: the status line and the body, or why not.
std::string web_wallets(const std::string& env, const fs::path& socket_dir, const fs::path& out) {
  Background web(env + " timeout 60 " + kVorn + " web --bind 127.0.0.1:0 --socket-dir " + socket_dir.string() + " >" +
                 out.string() + " 2>&1 </dev/null & echo $!");
  const std::regex running("running at (http://127\\.0\\.0\\.1:[0-9]+)");
  std::smatch m;
  std::string text;
  for (int i = 0; i < 400; ++i) {
    text = text_of(out);
    if (std::regex_search(text, m, running)) break;
    std::this_thread::sleep_for(50ms);
  }
  if (m.empty()) return "the web interface did not start: " + text;
  return run_shell("curl -s -w ' %{http_code}' " + m[1].str() + "/api/wallets").out;
}

struct Linked {
  const char* what;
  std::string env;     // HOME and VORN_DATA_DIR as the case sets them
  fs::path database;   // where the links lead
  std::string shell;   // run before, in the same shell (a umask)
};

TEST(LinkedPlaces, TheDaemonAndTheWebInterfaceStartAndServeThroughTheUsersLinks) {
  vorn_test::TempDir t;
  const fs::path disk = t.path() / "disk";
  const fs::path user = disk / "home" / "u";
  fs::create_directories(user);
  fs::create_directories(disk / "dotfiles" / "share");
  fs::create_directories(disk / "data");
  fs::create_directories(disk / "sock");
  ::chmod((disk / "sock").c_str(), 0700);
  ::chmod((disk / "data").c_str(), 0700);
  fs::create_directory_symlink(disk / "home", t.path() / "home");  // /home -> /data/home
  fs::create_directory_symlink(disk / "data", t.path() / "data-link");
  fs::create_directory_symlink(disk / "sock", t.path() / "sock-link");
  const fs::path linked_share_home = disk / "home" / "d";
  fs::create_directories(linked_share_home / ".local");
  fs::create_directory_symlink(disk / "dotfiles" / "share", linked_share_home / ".local" / "share");
  // A user-private group (one with no other member: root's own here) and umask
  // 002: the home and what other programs made in it are group-writable.
  const fs::path group_home = disk / "home" / "g";
  for (const fs::path& dir : {group_home, group_home / ".local", group_home / ".local" / "share"}) {
    fs::create_directories(dir);
    ASSERT_EQ(::chmod(dir.c_str(), 02775), 0);
  }

  const std::vector<Linked> cases = {
      {"a home under a linked /home", "HOME=" + (t.path() / "home" / "u").string(),
       user / ".local" / "share" / "vorn" / "vorn.db", ""},
      {"a linked ~/.local/share", "HOME=" + linked_share_home.string(),
       disk / "dotfiles" / "share" / "vorn" / "vorn.db", ""},
      {"VORN_DATA_DIR the user's own link",
       "HOME=" + user.string() + " VORN_DATA_DIR=" + (t.path() / "data-link").string(), disk / "data" / "vorn.db", ""},
      {"a home of a user-private group with umask 002", "HOME=" + group_home.string(),
       group_home / ".local" / "share" / "vorn" / "vorn.db", "umask 002; "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string env = c.shell + "env -i PATH=/usr/bin:/bin VORN_WC_RELAY_URL=ws://127.0.0.1:9 " + c.env;
    const fs::path sockets = t.path() / "sock-link";
    {
      auto daemon = start_daemon(env, sockets, t.path() / "daemon.out");
      ASSERT_TRUE(appears(sockets / "vorn.sock")) << text_of(t.path() / "daemon.out");
      const std::string answer = web_wallets(env, sockets, t.path() / "web.out");
      EXPECT_TRUE(answer.ends_with(" 200")) << answer << "\n" << text_of(t.path() / "web.out");
      EXPECT_TRUE(fs::exists(c.database));
      EXPECT_EQ(mode_of(c.database), 0600u);
    }
    for (int i = 0; i < 100 && fs::exists(sockets / "vorn.sock"); ++i) std::this_thread::sleep_for(50ms);
  }
}

// /dev/null and /dev/stderr (a pipe here, or a file the shell opened) as the
// activity log: every mode runs with it, no text advises chmod or removal of
// it, and /dev/null stays as it is.
TEST(LinkedPlaces, DevNullAndDevStderrAreUsedAsTheLogInEveryMode) {
  vorn_test::TempDir t;
  const std::string o = t.path().string();
  struct Log {
    std::string option;  // how the log is named
    std::string redirect;
  };
  const std::vector<Log> logs = {
      {"VORN_LOG_FILE=/dev/null", ""},
      {"--log-file /dev/stderr", ""},
      {"--log-file /dev/stderr", "2>" + o + "/stderr.txt"},
  };
  for (const auto& log : logs) {
    SCOPED_TRACE(log.option + " " + log.redirect);
    const bool as_env = log.option.starts_with("VORN_");
    const std::string env = "env -i PATH=/usr/bin:/bin HOME=" + o + "/home VORN_WC_RELAY_URL=ws://127.0.0.1:9 " +
                            (as_env ? log.option : "");
    const std::string vorn = env + " timeout 20 " + kVorn + " " + (as_env ? "" : log.option) + " ";
    auto run = [&](const std::string& mode) {
      const auto r = run_shell("sh -c " + vorn_test::shell_word(vorn + mode + " </dev/null " + log.redirect));
      const std::string all = r.out + text_of(t.path() / "stderr.txt");
      EXPECT_EQ(all.find("activity log"), std::string::npos) << mode << ": " << all;
      EXPECT_EQ(all.find("chmod"), std::string::npos) << mode << ": " << all;
      return r;
    };
    fs::remove(t.path() / "export.json.gz");
    const auto exported = run("logs export --output " + o + "/export.json.gz");
    EXPECT_EQ(exported.status, 0) << exported.out;
    EXPECT_NE(exported.out.find("Entries read:     0"), std::string::npos) << exported.out;
    (void)run("--data-dir " + o + "/data link --link-socket-path " + o + "/none.sock wallet list");
    {
      Background daemon(vorn + "daemon --socket-dir " + o + "/s </dev/null >" + o + "/daemon.out " +
                        (log.redirect.empty() ? "2>&1" : log.redirect) + " & echo $!");
      ASSERT_TRUE(appears(t.path() / "s" / "vorn.sock")) << text_of(t.path() / "daemon.out");
      const std::string answer = web_wallets(env + (as_env ? "" : " VORN_LOG_FILE=/dev/stderr"), t.path() / "s",
                                             t.path() / "web.out");
      EXPECT_TRUE(answer.ends_with(" 200")) << answer << "\n" << text_of(t.path() / "web.out");
    }
    for (int i = 0; i < 100 && fs::exists(t.path() / "s" / "vorn.sock"); ++i) std::this_thread::sleep_for(50ms);
    fs::remove(t.path() / "stderr.txt");
  }
  EXPECT_EQ(mode_of("/dev/null"), 0666u);
}

// Only the process that writes the activity log narrows it: `logs export`
// reads it, `vorn link` never uses it nor config.toml, and both leave a log
// and a config.toml of the user's that others may read as they were.
TEST(LinkedPlaces, ModesThatOnlyReadOrNeverUseTheLogLeaveItsModeAlone) {
  vorn_test::TempDir t;
  const std::string o = t.path().string();
  fs::create_directories(t.path() / "config");
  ::chmod((t.path() / "config").c_str(), 0700);
  const fs::path log = t.path() / "team.log";
  std::ofstream(log) << R"({"timestamp":"2024-05-01T10:00:00Z","level":"info","category":"system","action":"startup","message":"m"})"
                     << "\n";
  std::ofstream(t.path() / "config" / "config.toml") << "";
  ASSERT_EQ(::chmod(log.c_str(), 0644), 0);
  ASSERT_EQ(::chmod((t.path() / "config" / "config.toml").c_str(), 0644), 0);
  const std::string env = "env -i PATH=/usr/bin:/bin HOME=" + o + "/home VORN_CONFIG_DIR=" + o + "/config ";
  const auto exported = run_shell(env + "timeout 20 " + kVorn + " --log-file " + log.string() + " logs export -o " + o +
                                  "/out.gz </dev/null");
  EXPECT_EQ(exported.status, 0) << exported.out;
  EXPECT_NE(exported.out.find("Entries exported: 1"), std::string::npos) << exported.out;
  EXPECT_EQ(mode_of(log), 0644u) << "after logs export";
  (void)run_shell(env + "VORN_LOG_FILE=" + log.string() + " timeout 20 " + kVorn + " link --link-socket-path " + o +
                  "/none.sock wallet list </dev/null");
  EXPECT_EQ(mode_of(log), 0644u) << "after link";
  EXPECT_EQ(mode_of(t.path() / "config" / "config.toml"), 0644u);
}

// A log the interface's settings name (not the options, which the start
// checks with the rest) in a folder a group's members share: another member
// could swap it, so the interface refuses to start, naming the folder, before
// it writes there or starts a daemon.
TEST(LinkedPlaces, TheInterfaceRefusesALogItsSettingsNameInAFolderOthersMayChange) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to share a folder with another account's group";
  vorn_test::TempDir t;
  const std::string o = t.path().string();
  const fs::path team = t.path() / "team";
  ASSERT_TRUE(fs::create_directory(team));
  ASSERT_EQ(::chown(team.c_str(), 0, 65534), 0);  // nogroup: nobody is a member
  ASSERT_EQ(::chmod(team.c_str(), 02775), 0);
  fs::create_directories(t.path() / "config");
  ::chmod((t.path() / "config").c_str(), 0700);
  // The older configuration file seeds the stored settings at the first start.
  std::ofstream(t.path() / "config" / "config.toml") << "[settings]\nlog_file_path = \"" << (team / "vorn.log").string()
                                                      << "\"\n";
  ::chmod((t.path() / "config" / "config.toml").c_str(), 0600);
  const std::string vorn = "env -i PATH=/usr/bin:/bin HOME=" + o + " VORN_CONFIG_DIR=" + o + "/config VORN_DATA_DIR=" +
                           o + "/data VORN_SOCKET_DIR=" + o + "/s VORN_WC_RELAY_URL=ws://127.0.0.1:9 timeout 20 " + kVorn;
  const auto r = run_shell(vorn + " tui </dev/null");
  (void)run_shell(vorn + " daemon --stop --socket-dir " + o + "/s");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("activity log " + (team / "vorn.log").string() + " could be replaced by another user: " +
                       team.string() + " is writable by group nogroup, which has other members (owner root, uid 0, "
                       "group nogroup, mode 2775); choose a place that only you can change with "
                       "`vorn --log-file <LOG_FILE> tui`"),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(fs::is_empty(team));
  EXPECT_FALSE(fs::exists(t.path() / "s" / "dadur.pid"));
}

}  // namespace
}  // namespace linked_places_test
