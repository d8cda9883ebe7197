// Another local user against the human's vorn, with the real executable: a
// socket directory that another user made first captures no client, and no
// process of the user's own (an agent, say) can read the memory of the daemon
// or the terminal interface.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>

#include "../support/device_bound_peer.hpp"
#include "../support/loopback_twin.hpp"
#include "../support/other_user.hpp"
#include "../support/shell_run.hpp"
#include "../support/temp_dir.hpp"
#include "config/owner_text.hpp"
#include "test_paths.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A directory in /tmp that belongs to `user` (removed with everything in it).
class UserDir {
 public:
  explicit UserDir(const vorn_test::OtherUser& user) {
    std::string pattern = "/tmp/vorn-other-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    (void)::chown(path_.c_str(), user.uid(), user.gid());
    (void)::chmod(path_.c_str(), 0755);
  }
  ~UserDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Runs a shell command as this (root) process's user; output and status.
vorn_test::ShellRun run_here(const std::string& command) { return vorn_test::run_shell(command); }

std::vector<pid_t> pids_of(const std::string& text) {
  std::vector<pid_t> out;
  std::istringstream in(text);
  long pid;
  while (in >> pid) out.push_back(static_cast<pid_t>(pid));
  return out;
}

const std::string kVorn = VORN_EXE;

// Waits (up to 10 s) for a daemon's socket to appear.
bool socket_appears(const fs::path& socket) {
  for (int i = 0; i < 200 && !fs::exists(socket); ++i) std::this_thread::sleep_for(50ms);
  return fs::exists(socket);
}

// Ends a daemon a test started and waits (up to 5 s) until it is gone.
void end_daemon(pid_t pid) {
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 100 && ::kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(50ms);
}

TEST(OtherUser, ASocketDirectoryMadeByAnotherUserCapturesNoClient) {
  std::string why;
  auto squatter = vorn_test::OtherUser::create(why);
  if (!squatter) GTEST_SKIP() << why;
  UserDir base(*squatter);
  const std::string b = base.path().string();
  // The squatter makes the directory first and runs a daemon of their own there.
  auto started = squatter->run("cd " + b + " && HOME=" + b + " " + kVorn + " --data-dir " + b + "/data --config-dir " +
                               b + "/config --log-file " + b + "/vorn.log daemon --socket-dir " + b +
                               "/vorn >" + b + "/daemon.out 2>&1 & echo $!");
  const auto pids = pids_of(started.out);
  ASSERT_EQ(pids.size(), 1u) << started.out;
  ASSERT_TRUE(socket_appears(base.path() / "vorn" / "vorn.sock"));

  vorn_test::TempDir own;
  const std::string o = own.path().string();
  const std::string env = "env -i PATH=/usr/bin:/bin HOME=" + o + " VORN_SOCKET_DIR=" + b + "/vorn ";
  const std::string root_options = " --data-dir " + o + "/data --config-dir " + o + "/config --log-file " + o + "/vorn.log ";
  const std::string expected = "socket directory " + b + "/vorn is owned by another user; choose another socket "
                               "directory with VORN_SOCKET_DIR";
  const std::vector<std::string> clients = {
      "link wallet receive main",
      "link --json wallet list",
      "web --bind 127.0.0.1:0 --socket-dir " + b + "/vorn",
      "tui",
      "",  // no subcommand: the daemon when needed, then the web interface
  };
  for (const auto& client : clients) {
    const auto r = run_here(env + "VORN_SOCKET_PATH=" + (client.starts_with("link") ? b + "/vorn/link.sock" : b + "/vorn/vorn.sock") +
                            " timeout 20 " + kVorn + root_options + client + " </dev/null");
    EXPECT_EQ(r.status, 1) << client << ": " << r.out;
    EXPECT_NE(r.out.find(expected), std::string::npos) << client << ": " << r.out;
  }
  end_daemon(pids.front());
}

TEST(OtherUser, NoProcessOfTheSameUserOpensTheMemoryOfTheDaemonOrTheTerminalInterface) {
  std::string why;
  auto user = vorn_test::OtherUser::create(why);
  if (!user) GTEST_SKIP() << why;
  if (::access("/usr/bin/tmux", X_OK) != 0) GTEST_SKIP() << "tmux is not available";
  UserDir base(*user);
  const std::string b = base.path().string();
  // The terminal interface in a terminal of its own; it starts the daemon.
  const std::string tmux = "TMUX_TMPDIR=" + b + " tmux -L vorn-mem";
  auto started = user->run("cd " + b + " && " + tmux + " new-session -d -x 120 -y 40 'HOME=" + b +
                           " TERM=xterm-256color VORN_SOCKET_DIR=" + b + "/s " + kVorn + " --data-dir " + b +
                           "/data --config-dir " + b + "/config --log-file " + b + "/vorn.log tui'");
  ASSERT_EQ(started.status, 0) << started.out;
  std::vector<pid_t> pids;
  for (int i = 0; i < 200 && pids.size() < 2; ++i) {
    std::this_thread::sleep_for(50ms);
    pids = pids_of(run_here("pgrep -u " + std::to_string(user->uid()) + " -x vorn").out);
  }
  ASSERT_EQ(pids.size(), 2u) << "the terminal interface and its daemon";
  // Give both the time to finish starting.
  std::this_thread::sleep_for(500ms);
  for (pid_t pid : pids) {
    const auto r = user->run("if (exec 3</proc/" + std::to_string(pid) +
                             "/mem) 2>/dev/null; then echo opened; else echo refused; fi");
    EXPECT_NE(r.out.find("refused"), std::string::npos) << pid << ": " << r.out;
    EXPECT_EQ(r.out.find("opened"), std::string::npos) << pid << ": " << r.out;
  }
  (void)user->run(tmux + " kill-server");
  for (pid_t pid : pids) ::kill(pid, SIGKILL);
  for (pid_t pid : pids)
    for (int i = 0; i < 100 && ::kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(20ms);
}

// Directory options, and the refusal every mode must give with them.
struct Place {
  std::string options;
  std::string expected;  // "{mode}" stands for the words of the mode that refuses
};

// The words that name a mode in a command line ("logs export", "daemon"; an
// agent command without arguments whole), which the commands a refusal prints end with.
std::string mode_words_of(const std::string& mode) {
  const std::string first = mode.substr(0, mode.find(' '));
  if (first == "link") return mode;
  return first == "logs" ? "logs export" : first;
}

// `text` with "{mode}" replaced by the words of `mode`.
std::string for_mode(std::string text, const std::string& mode) {
  for (auto at = text.find("{mode}"); at != std::string::npos; at = text.find("{mode}"))
    text.replace(at, 6, mode_words_of(mode));
  return text;
}

// Runs each mode with each place's options (after the environment words
// `env`): each ends with status 1 and the place's text. What each said.
std::vector<std::string> refusals_in_every_mode(const std::string& env, const std::vector<Place>& places,
                                                const std::vector<std::string>& modes) {
  std::vector<std::string> said;
  for (const auto& place : places) {
    for (const auto& mode : modes) {
      const auto r = run_here(env + "timeout 10 " + kVorn + " " + place.options + " " + mode + " </dev/null");
      EXPECT_EQ(r.status, 1) << mode << ": " << r.out;
      EXPECT_NE(r.out.find(for_mode(place.expected, mode)), std::string::npos) << mode << ": " << r.out;
      said.push_back(mode + ": " + r.out);
    }
  }
  return said;
}

// A data or configuration directory another user made where the human's
// points (a path under /tmp), open to all with open files in it, is refused by
// every mode before anything is read or written there; the text names the
// path, its owner and mode, and what to do.
TEST(OtherUser, DataOrConfigurationAnotherUserPlantedIsRefusedByEveryMode) {
  std::string why;
  auto squatter = vorn_test::OtherUser::create(why);
  if (!squatter) GTEST_SKIP() << why;
  UserDir base(*squatter);
  const std::string b = base.path().string();
  const auto planted = squatter->run("umask 0 && cd " + b + " && mkdir -m 777 data config && touch data/vorn.db "
                                     "data/vorn.log config/config.toml && chmod 666 data/vorn.db data/vorn.log "
                                     "config/config.toml && echo planted");
  ASSERT_NE(planted.out.find("planted"), std::string::npos) << planted.out;

  vorn_test::TempDir own;
  const std::string o = own.path().string();
  const std::string env = "env -i PATH=/usr/bin:/bin HOME=" + o + " VORN_SOCKET_DIR=" + o + "/s VORN_SOCKET_PATH=" + o +
                          "/s/vorn.sock ";
  const std::string owner = "(owner " + squatter->name() + ", uid " + std::to_string(squatter->uid()) + ", mode 0777)";
  const std::vector<Place> places = {
      // A place open to all is nobody's own: root is told only to use another.
      {"--data-dir " + b + "/data --config-dir " + o + "/config",
       "data directory " + b + "/data belongs to another user " + owner +
           " and is refused; choose another with `vorn --data-dir <DATA_DIR> {mode}` or VORN_DATA_DIR"},
      {"--data-dir " + o + "/data --config-dir " + b + "/config",
       "configuration directory " + b + "/config belongs to another user " + owner +
           " and is refused; choose another with `vorn --config-dir <CONFIG_DIR> {mode}` or VORN_CONFIG_DIR"},
  };
  const std::vector<std::string> modes = {
      "daemon --socket-dir " + o + "/s",
      "tui",
      "web --bind 127.0.0.1:0 --socket-dir " + o + "/s",
      "link wallet list",
      "logs export --output " + o + "/export.json",
  };
  for (const auto& said : refusals_in_every_mode(env, places, modes))
    EXPECT_EQ(said.find("run vorn as"), std::string::npos) << said;
  // Nothing was made or changed in the planted places.
  for (const char* name : {"data/vorn.db-wal", "data/vorn.db-shm", "config/config.toml.tmp"})
    EXPECT_FALSE(fs::exists(base.path() / name)) << name;
  EXPECT_EQ(fs::file_size(base.path() / "data" / "vorn.db"), 0u);
  EXPECT_FALSE(fs::exists(own.path() / "export.json"));
}

// A folder the members of a group share (root:<group> 2775: setgid, not
// sticky) holds the human's directory; another member exchanges it with one of
// theirs in a loop (renameat2 RENAME_EXCHANGE) while the human starts. Every
// start is refused, naming the folder and the way out, and nothing is opened
// or made in either directory: the data directory with the daemon, the socket
// directory with the daemon and every client.
TEST(OtherUser, ADirectoryAnotherMemberCanExchangeIsRefusedWhileTheyExchangeIt) {
  std::string why;
  auto member = vorn_test::OtherUser::create(why);
  if (!member) GTEST_SKIP() << why;
  std::string pattern = "/tmp/vorn-team-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  struct Removed {
    fs::path path;
    ~Removed() {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  } base{pattern};
  ASSERT_EQ(::chmod(pattern.c_str(), 0755), 0);
  const fs::path team = base.path / "team";
  ASSERT_EQ(::mkdir(team.c_str(), 0700), 0);
  ASSERT_EQ(::chown(team.c_str(), 0, member->gid()), 0);
  ASSERT_EQ(::chmod(team.c_str(), 02775), 0);
  for (const char* mine : {"data", "sock"}) ASSERT_EQ(::mkdir((team / mine).c_str(), 0700), 0);
  const std::string t = team.string();
  const auto made = member->run("cd " + t + " && mkdir -m 777 their-data their-sock && echo made");
  ASSERT_NE(made.out.find("made"), std::string::npos) << made.out;
  std::ofstream(base.path / "exchange.py")
      << "import ctypes, sys, time\n"
         "libc = ctypes.CDLL(None, use_errno=True)\n"
         "a, b = sys.argv[1].encode(), sys.argv[2].encode()\n"
         "end = time.time() + 120\n"
         "while time.time() < end:\n"
         "    libc.renameat2(-100, a, -100, b, 2)\n";
  // The member's loop, ended when the scope ends.
  struct Exchanger {
    pid_t pid = -1;
    ~Exchanger() {
      if (pid <= 0) return;
      ::kill(pid, SIGTERM);
      for (int i = 0; i < 100 && ::kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(20ms);
    }
  };
  auto exchange = [&](const std::string& mine, const std::string& theirs) {
    const auto started = member->run("python3 " + base.path.string() + "/exchange.py " + t + "/" + mine + " " + t + "/" +
                                     theirs + " >/dev/null 2>&1 & echo $!");
    const auto pids = pids_of(started.out);
    EXPECT_EQ(pids.size(), 1u) << started.out;
    return Exchanger{pids.empty() ? -1 : pids.front()};
  };

  vorn_test::TempDir own;
  const std::string o = own.path().string();
  const std::string env = "env -i PATH=/usr/bin:/bin HOME=" + o + " VORN_WC_RELAY_URL=ws://127.0.0.1:9 ";
  const std::string cause = " could be replaced by another user: " + t + " is writable by group " +
                            vorn_config::group_text(member->gid()) + ", which has other members (owner root, uid 0, group " +
                            vorn_config::group_text(member->gid()) + ", mode 2775)";
  struct Setup {
    std::string what;      // the directory exchanged
    std::string options;   // the human's vorn
    std::string steady;    // the refusal of the set-up itself
    std::string swapped;   // the refusal when the check met the member's directory
  };
  const std::vector<Setup> setups = {
      {"data", "--data-dir " + t + "/data --config-dir " + o + "/config --log-file " + o + "/vorn.log daemon --socket-dir " + o + "/s",
       "data directory " + t + "/data" + cause + "; choose a place that only you can change with "
       "`vorn --data-dir <DATA_DIR> daemon` or VORN_DATA_DIR",
       "data directory " + t + "/data belongs to another user"},
      {"sock", "--data-dir " + o + "/data --config-dir " + o + "/config --log-file " + o + "/vorn.log daemon --socket-dir " + t + "/sock",
       "socket directory " + t + "/sock" + cause + "; choose another socket directory with VORN_SOCKET_DIR",
       "socket directory " + t + "/sock is owned by another user"},
      {"sock", "--data-dir " + o + "/data --config-dir " + o + "/config web --bind 127.0.0.1:0 --socket-dir " + t + "/sock",
       "socket directory " + t + "/sock" + cause + "; choose another socket directory with VORN_SOCKET_DIR",
       "socket directory " + t + "/sock is owned by another user"},
      {"sock", "--data-dir " + o + "/data --config-dir " + o + "/config link --link-socket-path " + t + "/sock/link.sock wallet list",
       "socket directory " + t + "/sock" + cause,
       "socket directory " + t + "/sock is owned by another user"},
  };
  for (const auto& setup : setups) {
    SCOPED_TRACE(setup.options);
    const auto loop = exchange(setup.what, "their-" + setup.what);
    int steady = 0;
    int swapped = 0;
    for (int start = 0; start < 20; ++start) {
      const auto r = run_here(env + "timeout 3 " + kVorn + " " + setup.options + " </dev/null");
      EXPECT_EQ(r.status, 1) << r.out;
      const bool refused = r.out.find(setup.steady) != std::string::npos;
      const bool met_theirs = r.out.find(setup.swapped) != std::string::npos;
      EXPECT_TRUE(refused || met_theirs) << r.out;
      steady += refused ? 1 : 0;
      swapped += met_theirs ? 1 : 0;
    }
    EXPECT_GT(steady, 0) << "the set-up itself is refused, not only the member's directory";
    EXPECT_GT(swapped, 0) << "the member's loop was not exchanging";
  }
  // Whichever name each has now, both directories hold what they held: nothing.
  for (const char* dir : {"data", "sock", "their-data", "their-sock"})
    EXPECT_TRUE(fs::is_empty(team / dir)) << dir;
}

// `sudo -E vorn` over a user's own home: the text says to run vorn as that
// user, never to move the directory (root's vorn would then make a directory
// of its own there, which the user's next start refuses), and nothing changes.
TEST(OtherUser, RootOverAUsersOwnDirectoriesIsToldToRunVornAsThatUser) {
  std::string why;
  auto user = vorn_test::OtherUser::create(why);
  if (!user) GTEST_SKIP() << why;
  UserDir home(*user);
  const std::string h = home.path().string();
  const auto made = user->run("cd " + h + " && mkdir -p -m 700 .config/vorn .local/share/vorn && echo made");
  ASSERT_NE(made.out.find("made"), std::string::npos) << made.out;

  vorn_test::TempDir own;
  const std::string o = own.path().string();
  const std::string env = "env -i PATH=/usr/bin:/bin HOME=" + h + " VORN_SOCKET_DIR=" + o + "/s ";
  const std::string owner = "(owner " + user->name() + ", uid " + std::to_string(user->uid()) + ", mode 0700)";
  const std::vector<Place> places = {
      {"", "configuration directory " + h + "/.config/vorn belongs to another user " + owner + "; run vorn as " +
               user->name() + ", or choose another with `vorn --config-dir <CONFIG_DIR> {mode}` or VORN_CONFIG_DIR"},
      {"--config-dir " + o + "/config", "data directory " + h + "/.local/share/vorn belongs to another user " + owner +
                                            "; run vorn as " + user->name() +
                                            ", or choose another with `vorn --data-dir <DATA_DIR> {mode}` or "
                                            "VORN_DATA_DIR"},
  };
  const std::vector<std::string> modes = {"daemon --socket-dir " + o + "/s", "tui",
                                         "logs export --output " + o + "/export.json"};
  for (const auto& said : refusals_in_every_mode(env, places, modes))
    EXPECT_EQ(said.find("move"), std::string::npos) << said;
  for (const char* dir : {".config/vorn", ".local/share/vorn"}) {
    struct stat st {};
    ASSERT_EQ(::stat((home.path() / dir).c_str(), &st), 0) << dir;
    EXPECT_EQ(st.st_uid, user->uid()) << dir;
    EXPECT_EQ(st.st_mode & 07777, 0700u) << dir;
    EXPECT_TRUE(fs::is_empty(home.path() / dir)) << dir;
  }
}

// A key token file another user wrote (readable by all) is refused, naming it
// and the fix, and nothing is sent with it.
TEST(OtherUser, AKeyTokenFileOfAnotherUserIsRefused) {
  std::string why;
  auto other = vorn_test::OtherUser::create(why);
  if (!other) GTEST_SKIP() << why;
  UserDir base(*other);
  const std::string b = base.path().string();
  const auto written = other->run("umask 022 && echo slk_PLANTED > " + b + "/token && echo written");
  ASSERT_NE(written.out.find("written"), std::string::npos) << written.out;
  vorn_test::TempDir own;
  const std::string o = own.path().string();
  const auto r = run_here("env -i PATH=/usr/bin:/bin HOME=" + o + " VORN_SLK_FILE=" + b + "/token VORN_SOCKET_PATH=" +
                          o + "/link.sock timeout 10 " + kVorn + " --data-dir " + o + "/data --config-dir " + o +
                          "/config link wallet list </dev/null");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("VORN_SLK_FILE " + b + "/token is owned by another user (uid " + std::to_string(other->uid()) +
                       "); put the token in a file of your own that only you can read (chmod 600)"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("slk_PLANTED"), std::string::npos) << r.out;
}

// `vorn web` says where it runs only once it holds the address and its
// loopback twin: while another user holds [::1] at the port, it prints no URL
// (it once printed one that led to the other user's page) and names the
// address and port that were taken.
TEST(OtherUser, TheWebInterfaceNamesTheAddressTakenAndPrintsNoUrlBeforeItHoldsIt) {
  std::string why;
  auto other = vorn_test::OtherUser::create(why);
  if (!other) GTEST_SKIP() << why;
  vorn_test::TempDir own;
  const std::string o = own.path().string();
  const std::string env = "env -i PATH=/usr/bin:/bin HOME=" + o + " ";
  const std::string root_options = " --data-dir " + o + "/data --config-dir " + o + "/config --log-file " + o + "/vorn.log ";
  auto daemon = run_here(env + kVorn + root_options + "daemon --socket-dir " + o + "/s >" + o +
                         "/daemon.out 2>&1 </dev/null & echo $!");
  const auto pids = pids_of(daemon.out);
  ASSERT_EQ(pids.size(), 1u) << daemon.out;
  ASSERT_TRUE(socket_appears(own.path() / "s" / "vorn.sock"));

  const std::uint16_t port = vorn_test::free_port_on_both_loopbacks();
  {
    vorn_test::TwinHolder holder(*other, port, 5);
    ASSERT_TRUE(holder.ready());
    const auto r = run_here(env + "timeout 10 " + kVorn + root_options + "web --bind 127.0.0.1:" +
                            std::to_string(port) + " --socket-dir " + o + "/s </dev/null");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(r.out.find("VORN Web UI running at"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("cannot listen on [::1]:" + std::to_string(port) + ": Address already in use (os error 98)"),
              std::string::npos)
        << r.out;
  }
  end_daemon(pids.front());
}

// `vorn` with no subcommand opens the browser only once the server holds
// 127.0.0.1:8080 and [::1]:8080: never while another user holds one of them,
// and when it does open it, the page is there. Inside a network namespace of
// its own, so that the fixed port is nobody else's.
TEST(OtherUser, NoSubcommandOpensTheBrowserOnlyOnceItHoldsBothAddresses) {
  std::string why;
  auto other = vorn_test::OtherUser::create(why);
  if (!other) GTEST_SKIP() << why;
  if (run_here("unshare -n true").status != 0) GTEST_SKIP() << "cannot make a network namespace";
  vorn_test::TempDir own;
  const std::string o = own.path().string();
  // Stands in for the desktop's opener: records whether the page answered.
  fs::create_directory(own.path() / "bin");
  {
    std::ofstream opener(own.path() / "bin" / "xdg-open");
    opener << "#!/bin/sh\nif python3 -c 'import socket; socket.create_connection((\"127.0.0.1\", 8080), 1)' "
              "2>/dev/null; then echo \"bound $1\" >> " << o << "/opened; else echo \"unbound $1\" >> " << o
           << "/opened; fi\n";
  }
  fs::permissions(own.path() / "bin" / "xdg-open", fs::perms::owner_all);
  const std::string vorn = "env -i PATH=" + o + "/bin:/usr/bin:/bin HOME=" + o + " VORN_SOCKET_PATH=" + o +
                           "/s/vorn.sock " + kVorn + " --data-dir " + o + "/data --config-dir " + o + "/config --log-file " +
                           o + "/vorn.log";
  const std::string stop = "; " + vorn + " daemon --stop --socket-dir " + o + "/s >/dev/null 2>&1";
  const std::string hold = "runuser -u " + other->name() +
                           " -- python3 -c 'import socket,time\ns=socket.socket(socket.AF_INET6)\ns.bind((\"::1\",8080))\n"
                           "s.listen()\ntime.sleep(6)' & sleep 1; ";

  // Another user holds [::1]:8080.
  auto taken = run_here("unshare -n sh -c " + vorn_test::shell_word("ip link set lo up; " + hold + "timeout 20 " + vorn +
                                                                      " </dev/null; echo status=$?" + stop + "; wait"));
  EXPECT_NE(taken.out.find("status=1"), std::string::npos) << taken.out;
  EXPECT_NE(taken.out.find("cannot listen on [::1]:8080: Address already in use (os error 98)"), std::string::npos)
      << taken.out;
  EXPECT_EQ(taken.out.find("VORN Web UI running at"), std::string::npos) << taken.out;
  std::this_thread::sleep_for(1s);
  EXPECT_FALSE(fs::exists(own.path() / "opened")) << "the browser was opened";

  // Both free: the browser opens on a page that answers.
  auto served = run_here("unshare -n sh -c " +
                         vorn_test::shell_word("ip link set lo up; " + vorn + " </dev/null >" + o + "/web.out 2>&1 & pid=$!; "
                                               "for i in $(seq 100); do [ -s " + o + "/opened ] && break; sleep 0.1; done; "
                                               "kill $pid; wait $pid" + stop));
  std::ifstream opened(own.path() / "opened");
  std::string line;
  std::getline(opened, line);
  EXPECT_EQ(line, "bound http://127.0.0.1:8080") << served.out;
}

// A human who is not root, with the HTTP bridge on loopback: another user
// whose socket is bound to the loopback device, connecting from an extra
// address on it, is refused like any other user.
TEST(OtherUser, ABridgeOfANormalUserRefusesAnotherUserBoundToTheLoopbackDevice) {
  std::string why;
  auto human = vorn_test::OtherUser::create(why, "h");
  if (!human) GTEST_SKIP() << why;
  auto attacker = vorn_test::OtherUser::create(why, "a");
  if (!attacker) GTEST_SKIP() << why;
  auto inside = vorn_test::LoopbackNamespace::enter(why);
  if (!inside) GTEST_SKIP() << why;
  UserDir base(*human);
  const std::string b = base.path().string();
  // A fresh namespace: the port is free.
  constexpr std::uint16_t kPort = 18765;
  const std::string port = std::to_string(kPort);
  auto started = human->run("cd " + b + " && HOME=" + b + " " + kVorn + " --data-dir " + b + "/data --config-dir " + b +
                            "/config link --link-socket-path " + b + "/link.sock --mode http --bind 127.0.0.1:" + port +
                            " </dev/null >" + b + "/bridge.out 2>&1 & echo $!");
  const auto pids = pids_of(started.out);
  ASSERT_EQ(pids.size(), 1u) << started.out;
  bool listening = false;
  for (int i = 0; i < 200 && !listening; ++i) {
    std::this_thread::sleep_for(50ms);
    listening = run_here("python3 -c 'import socket; socket.create_connection((\"127.0.0.1\", " + port + "), 1)'")
                    .status == 0;
  }
  ASSERT_TRUE(listening);
  for (const auto& [source, target] : vorn_test::device_bound_routes()) {
    const auto run = attacker->run(
        vorn_test::device_bound_exchange_script(source, target, kPort, vorn_test::mcp_initialize_request(target, kPort)));
    EXPECT_EQ(run.out.substr(0, run.out.find("\r\n")), "HTTP/1.1 403 Forbidden") << source << ": " << run.out;
  }
  end_daemon(pids.front());
}


// Each way out a refusal prints is one the human can take: an activity log
// VORN_LOG_FILE named is refused naming that variable too; an export over
// another user's name in a shared sticky folder (/tmp) is not told to move it
// away, which the human cannot.
TEST(OtherUser, EachWayOutPrintedIsOneTheHumanCanTake) {
  std::string why;
  auto human = vorn_test::OtherUser::create(why, "h");
  if (!human) GTEST_SKIP() << why;
  auto other = vorn_test::OtherUser::create(why, "o");
  if (!other) GTEST_SKIP() << why;
  UserDir home(*human);
  const std::string h = home.path().string();
  UserDir shared(*other);
  ASSERT_EQ(::chown(shared.path().c_str(), 0, 0), 0);
  ASSERT_EQ(::chmod(shared.path().c_str(), 01777), 0);
  const std::string s = shared.path().string();
  const auto planted = other->run("umask 022 && echo '{}' > " + s + "/log && ln -s " + s + "/theirs " + s +
                                  "/export.json.gz && echo planted");
  ASSERT_NE(planted.out.find("planted"), std::string::npos) << planted.out;
  const auto own = human->run("cd " + h + " && mkdir -m 700 data config && echo '{}' > data/vorn.log && chmod 600 "
                              "data/vorn.log && echo made");
  ASSERT_NE(own.out.find("made"), std::string::npos) << own.out;

  const std::string vorn = "env -i PATH=/usr/bin:/bin HOME=" + h + " ";
  const std::string places = " --data-dir " + h + "/data --config-dir " + h + "/config ";
  const auto log_refused = human->run(vorn + "VORN_LOG_FILE=" + s + "/log timeout 10 " + kVorn + places +
                                      "daemon --socket-dir " + h + "/s </dev/null");
  EXPECT_EQ(log_refused.status, 1) << log_refused.out;
  EXPECT_NE(log_refused.out.find("activity log " + s + "/log belongs to another user (owner " + other->name() +
                                 ", uid " + std::to_string(other->uid()) +
                                 ", mode 0644); choose another with `vorn --log-file <LOG_FILE> daemon` or "
                                 "VORN_LOG_FILE"),
            std::string::npos)
      << log_refused.out;

  const auto exported = human->run(vorn + "timeout 10 " + kVorn + places + "--log-file " + h +
                                   "/data/vorn.log logs export --output " + s + "/export.json.gz </dev/null");
  EXPECT_EQ(exported.status, 1) << exported.out;
  EXPECT_NE(exported.out.find(s + "/export.json.gz: the file exists; choose another name with "
                              "`vorn logs export -o <OUTPUT>`"),
            std::string::npos)
      << exported.out;
  EXPECT_EQ(exported.out.find("move it away"), std::string::npos) << exported.out;
  EXPECT_FALSE(fs::exists(shared.path() / "theirs"));
}

// Another user chooses the name of a folder open to all (0777) that holds the
// human's data or configuration directory, itself open to all: the command
// the refusal prints, pasted into sh by the human as printed, makes that
// directory private and runs nothing of the other user's.
TEST(OtherUser, ThePrintedCommandRunsAsPrintedWhateverNameAnotherUserChose) {
  std::string why;
  auto human = vorn_test::OtherUser::create(why, "h");
  if (!human) GTEST_SKIP() << why;
  auto other = vorn_test::OtherUser::create(why, "o");
  if (!other) GTEST_SKIP() << why;
  UserDir home(*human);
  const std::string h = home.path().string();
  UserDir theirs(*other);
  ASSERT_EQ(::chmod(theirs.path().c_str(), 0777), 0);
  const auto made = human->run("mkdir -m 700 " + h + "/work && echo made");
  ASSERT_NE(made.out.find("made"), std::string::npos) << made.out;
  auto folder = [](const fs::path& path, const vorn_test::OtherUser& owner) {
    EXPECT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
    EXPECT_EQ(::chown(path.c_str(), owner.uid(), owner.gid()), 0) << path;
    EXPECT_EQ(::chmod(path.c_str(), 0777), 0) << path;
  };
  const std::vector<std::string> names = {"proj $(touch MARK)", "my wallet", "sq'uote", "bad\xff" "byte",
                                          "semi;touch MARK"};
  const std::vector<std::pair<std::string, std::string>> places = {{"--data-dir", "data"},
                                                                   {"--config-dir", "config"}};
  for (const auto& name : names) {
    const fs::path chosen = theirs.path() / name;
    folder(chosen, *other);
    for (const auto& [option, place] : places) {
      SCOPED_TRACE(name + " " + option);
      const fs::path dir = chosen / place;
      folder(dir, *human);
      const auto refused = human->run("cd " + h + "/work && env -i PATH=/usr/bin:/bin HOME=" + h + " timeout 10 " +
                                      kVorn + " " + option + " " + vorn_test::shell_word(dir.string()) +
                                      " daemon --socket-dir " + h + "/s </dev/null");
      EXPECT_EQ(refused.status, 1) << refused.out;
      // The command is the line after the error's own.
      const auto error_line = refused.out.find("Error: ");
      ASSERT_NE(error_line, std::string::npos) << refused.out;
      const auto command_start = refused.out.find('\n', error_line);
      ASSERT_NE(command_start, std::string::npos) << refused.out;
      const std::string command =
          refused.out.substr(command_start + 1, refused.out.find('\n', command_start + 1) - command_start - 1);
      EXPECT_TRUE(command.starts_with("chmod 700 ")) << refused.out;
      std::ofstream(home.path() / "pasted") << command << "\n";
      const auto pasted = human->run("cd " + h + "/work && sh < " + h + "/pasted");
      EXPECT_EQ(pasted.status, 0) << command << ": " << pasted.out;
      struct stat st {};
      ASSERT_EQ(::stat(dir.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0700u) << command;
      const auto marks = run_here("find " + h + " " + theirs.path().string() + " -name MARK");
      EXPECT_EQ(marks.out, "") << command;
    }
  }
}

// Inside a user namespace (a rootless container, a sandbox) the host's root
// owns / and the rest of the system under an id not mapped there: the daemon
// starts over places in the human's own folder, and a client reaches it.
TEST(OtherUser, TheDaemonStartsInsideAUserNamespace) {
  std::string why;
  auto human = vorn_test::OtherUser::create(why, "h");
  if (!human) GTEST_SKIP() << why;
  if (human->run("unshare --user --map-current-user true").status != 0)
    GTEST_SKIP() << "user namespaces are not available";
  // Under /run: no folder on the way that others may write (/tmp is open to all).
  std::string pattern = "/run/vorn-userns-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  struct Removed {
    fs::path path;
    ~Removed() {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  } base{pattern};
  ASSERT_EQ(::chmod(pattern.c_str(), 0755), 0);
  const fs::path home = base.path / "home";
  ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
  ASSERT_EQ(::chown(home.c_str(), human->uid(), human->gid()), 0);
  const std::string h = home.string();
  for (const std::string mapping : {"--map-current-user", "--map-root-user"}) {
    SCOPED_TRACE(mapping);
    const auto run = human->run("cd " + h + " && env -i PATH=/usr/bin:/bin HOME=" + h + " unshare --user " + mapping +
                                " sh -c '" + kVorn + " daemon --socket-dir " + h + "/s >" + h + "/daemon.out 2>&1 & "
                                "pid=$!; for i in $(seq 100); do [ -S " + h + "/s/vorn.sock ] && break; sleep 0.1; done; "
                                "[ -S " + h + "/s/vorn.sock ] && echo serving; kill $pid; wait $pid; cat " + h +
                                "/daemon.out'");
    EXPECT_EQ(run.out.find("could be replaced by another user"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("serving"), std::string::npos) << run.out;
  }
}

}  // namespace
