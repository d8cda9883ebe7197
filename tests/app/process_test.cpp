// The executable as a newcomer runs it: the bridge's start lines at the default
// level with their targets, the root directory options reaching the daemon, and
// help asked for in either form.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/connection.hpp"
#include "core/shell_word.hpp"
#include "json/write.hpp"
#include "proto/daemon_messages.hpp"
#include "proto/daemon_status.hpp"
#include "web/pages_shell.hpp"

#include "../link/fake_daemon.hpp"
#include "../support/fixture_stop.hpp"
#include "../support/shell_run.hpp"
#include "../support/temp_dir.hpp"
#include "test_paths.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A child `vorn` with its standard error (and output) read through pipes that no
// other child inherits.
class Vorn {
 public:
  // How the child is started: as the test's own child, or as a shell's job is:
  // in a process group of its own, Ctrl-Z's SIGTSTP at its default action. A
  // group whose parent is in another group of the session is not orphaned, so
  // SIGTSTP suspends it however the test itself was started.
  enum class Run : std::uint8_t { Child, AsAJob };

  Vorn(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
       const std::string& program = VORN_EXE, Run run = Run::Child) {
    int err[2], out[2], in[2];
    if (::pipe2(err, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0) {
      vorn_test::stop_test("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<std::string> argv_text{program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text;
    for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    switch (run) {
      case Run::Child:
        break;
      case Run::AsAJob: {
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGTSTP);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
        break;
      }
    }
    const int rc = ::posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
    if (rc != 0) {
      pid_ = -1;
      vorn_test::stop_test("cannot start " + program);
    }
  }
  ~Vorn() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    for (int fd : {in_, out_, err_}) {
      if (fd >= 0) ::close(fd);
    }
  }

  void close_input() {
    ::close(in_);
    in_ = -1;
  }

  // Standard error up to a match of `pattern`; stops the test at the deadline.
  std::string stderr_until(const std::regex& pattern, std::smatch* match = nullptr) {
    return until(err_, err_text_, pattern, match);
  }
  // The same on standard output.
  std::string stdout_until(const std::regex& pattern, std::smatch* match = nullptr) {
    return until(out_, out_text_, pattern, match);
  }

  // Waits for the exit (up to the deadline), then reads what is left.
  int wait_exit() {
    const auto deadline = std::chrono::steady_clock::now() + 2min;
    while (read_some(out_, out_text_, deadline)) {
    }
    while (read_some(err_, err_text_, deadline)) {
    }
    int status = 0;
    for (;;) {
      const pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) break;
      if (std::chrono::steady_clock::now() > deadline) vorn_test::stop_test("the process did not end");
      std::this_thread::sleep_for(20ms);
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  void signal(int sig) { ::kill(pid_, sig); }
  pid_t pid() const { return pid_; }
  const std::string& out() const { return out_text_; }
  const std::string& err() const { return err_text_; }

 private:
  // False at the end of the stream.
  static bool read_some(int fd, std::string& into, std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    into.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  static std::string until(int fd, std::string& text, const std::regex& pattern, std::smatch* match) {
    const auto deadline = std::chrono::steady_clock::now() + 2min;
    for (;;) {
      std::smatch m;
      if (std::regex_search(text, m, pattern)) {
        if (match) *match = m;
        return text;
      }
      if (!read_some(fd, text, deadline)) vorn_test::stop_test("no match in the output:\n" + text);
    }
  }

  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  std::string out_text_, err_text_;
};

// A clean environment: nothing of the developer's own set-up leaks in.
std::map<std::string, std::string> clean_env(const fs::path& home) {
  std::map<std::string, std::string> env{{"HOME", home.string()}};
  if (const char* path = ::getenv("PATH")) env["PATH"] = path;
  return env;
}

// A file in `dir` holding `token` and a line feed, with exactly `perms`.
fs::path token_file_in(const fs::path& dir, const std::string& token, fs::perms perms) {
  const fs::path file = dir / ("token-" + std::to_string(static_cast<unsigned>(perms)));
  std::ofstream(file) << token << "\n";
  fs::permissions(file, perms, fs::perm_options::replace);
  return file;
}

bool wait_for_file(const fs::path& path) {
  const auto deadline = std::chrono::steady_clock::now() + 2min;
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code ec;
    if (fs::exists(path, ec)) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

zere_zover::DaemonResponse ask(const fs::path& socket, zere_zover::DaemonAction action) {
  boost::asio::io_context io;
  auto op = [](fs::path path, zere_zover::DaemonAction a) -> boost::asio::awaitable<zere_zover::DaemonResponse> {
    auto client = co_await ziza_dodezi::DaemonClient::connect(path);
    if (!client) co_return zere_zover::error_response(std::string(), "connect failed");
    zere_zover::DaemonCommand command{"c1", std::move(a)};  // a named value: GCC 12 mishandles temporaries here
    auto r = co_await client->send(std::move(command));
    if (!r) co_return zere_zover::error_response(std::string(), r.error().to_string());
    co_return std::move(*r);
  };
  auto fut = boost::asio::co_spawn(io, op(socket, std::move(action)), boost::asio::use_future);
  io.run();
  return fut.get();
}

TEST(VornProcess, LinkStartLinesAppearAtTheDefaultLevelWithTheirTargets) {
  vorn_test::TempDir dir;
  auto env = clean_env(dir.path());
  env["VORN_SOCKET_PATH"] = (dir.path() / "link.sock").string();
  for (const char* bind : {"127.0.0.1:0", "0.0.0.0:0"}) {
    Vorn vorn({"link", "--mode", "http", "--bind", bind}, env);
    vorn.stderr_until(std::regex("Listening on [0-9.]+:[0-9]+"));
    vorn.signal(SIGINT);
    EXPECT_EQ(vorn.wait_exit(), 0) << vorn.err();
    const std::string& err = vorn.err();
    EXPECT_NE(err.find(" INFO vorn_link: Starting VORN Link server (HTTP) on " + std::string(bind)), std::string::npos)
        << err;
    EXPECT_NE(err.find(" INFO vorn_link: Listening on "), std::string::npos) << err;
    EXPECT_NE(err.find(" INFO vorn_link: Shutting down HTTP server"), std::string::npos) << err;
    const bool open_to_all = std::string(bind).starts_with("0.");
    EXPECT_EQ(err.find(" WARN vorn_link: HTTP server is reachable from other machines") != std::string::npos, open_to_all)
        << err;
    // Standard error is a pipe here: no colour codes, NO_COLOR or not.
    EXPECT_EQ(err.find('\x1b'), std::string::npos) << err;
    EXPECT_TRUE(vorn.out().empty()) << vorn.out();
  }
}

// A key token on the command line is shown to every local user by ps: the
// one-shot commands also take it from VORN_SLK, a descriptor (VORN_SLK_FD) or a
// file (VORN_SLK_FILE), and --slk on the command line warns once.
TEST(VornProcess, AgentCommandsTakeTheKeyTokenOutsideTheCommandLine) {
  vorn_test::TempDir dir;
  link_test::FakeDaemon daemon;
  daemon.answer(R"({"type":"wallet_list","request_id":"x","wallets":[]})" "\n");
  const fs::path token_file = token_file_in(dir.path(), "slk_FILE", fs::perms::owner_read | fs::perms::owner_write);
  // Inherited by the child (no close-on-exec).
  const int token_fd = ::open(token_file.c_str(), O_RDONLY);
  ASSERT_GE(token_fd, 0);
  const std::string warning =
      "Warning: --slk shows the key token to every local user (ps); give it in VORN_SLK, VORN_SLK_FD or "
      "VORN_SLK_FILE instead\n";
  struct Case {
    std::map<std::string, std::string> env;
    std::vector<std::string> extra_args;
    std::string sent_token;
    bool warned;
  };
  const std::vector<Case> cases = {
      {{{"VORN_SLK", "slk_ENV"}}, {}, "slk_ENV", false},
      // Set but empty: a token that names no key, not a request without one.
      {{{"VORN_SLK", ""}}, {}, "", false},
      {{{"VORN_SLK_FD", std::to_string(token_fd)}}, {}, "slk_FILE", false},
      {{{"VORN_SLK_FILE", token_file.string()}}, {}, "slk_FILE", false},
      {{}, {"--slk", "slk_ARG"}, "slk_ARG", true},
      {{{"VORN_SLK", "slk_ENV"}}, {"--slk", "slk_ARG"}, "slk_ARG", true},
  };
  for (const auto& c : cases) {
    auto env = clean_env(dir.path());
    env["VORN_SOCKET_PATH"] = daemon.path();
    env.insert(c.env.begin(), c.env.end());
    std::vector<std::string> args{"link", "wallet", "list"};
    args.insert(args.end(), c.extra_args.begin(), c.extra_args.end());
    Vorn vorn(args, env);
    EXPECT_EQ(vorn.wait_exit(), 0) << vorn.err();
    const auto sent = daemon.requests();
    ASSERT_FALSE(sent.empty());
    EXPECT_TRUE(sent.back().starts_with(R"({"slk":")" + c.sent_token + R"(","request":{"type":"wallet_list",)"))
        << sent.back();
    std::size_t warnings = 0;
    for (auto at = vorn.err().find(warning); at != std::string::npos; at = vorn.err().find(warning, at + 1)) ++warnings;
    EXPECT_EQ(warnings, c.warned ? 1u : 0u) << vorn.err();
  }
  ::close(token_fd);
}

// `slk info` and `slk revoke` take the key token as every other command does:
// from VORN_SLK, VORN_SLK_FD or VORN_SLK_FILE; a token typed after the command
// still works, but is shown to every local user by ps and says so.
TEST(VornProcess, KeyLookUpsTakeTheTokenOutsideTheCommandLine) {
  vorn_test::TempDir dir;
  link_test::FakeDaemon daemon;
  const fs::path token_file = token_file_in(dir.path(), "slk_FILE", fs::perms::owner_read | fs::perms::owner_write);
  const std::string argument_warning =
      "Warning: a key token on the command line is shown to every local user (ps); give it in VORN_SLK, VORN_SLK_FD "
      "or VORN_SLK_FILE instead\n";
  struct Case {
    std::string command;
    std::map<std::string, std::string> env;
    std::optional<std::string> argument;
    std::string sent_token;
    bool warned;
  };
  const std::vector<Case> cases = {
      {"info", {{"VORN_SLK", "slk_ENV"}}, std::nullopt, "slk_ENV", false},
      {"revoke", {{"VORN_SLK_FILE", token_file.string()}}, std::nullopt, "slk_FILE", false},
      {"info", {{"VORN_SLK", "slk_ENV"}}, "slk_ARG", "slk_ARG", true},
      {"revoke", {}, "slk_ARG", "slk_ARG", true},
  };
  for (const auto& c : cases) {
    daemon.answer(c.command == "info" ? R"({"type":"slk_info","request_id":"x","found":false})" "\n"
                                      : R"({"type":"slk_revoked","request_id":"x","revoked":true,"message":"m"})" "\n");
    auto env = clean_env(dir.path());
    env["VORN_SOCKET_PATH"] = daemon.path();
    env.insert(c.env.begin(), c.env.end());
    std::vector<std::string> args{"link", "--json", "slk", c.command};
    if (c.argument) args.push_back(*c.argument);
    Vorn vorn(args, env);
    // The fake daemon knows no key, and a look-up that finds none fails (status 1); a revoke succeeds.
    EXPECT_EQ(vorn.wait_exit(), c.command == "info" ? 1 : 0) << c.command << ": " << vorn.err();
    const auto sent = daemon.requests();
    ASSERT_FALSE(sent.empty());
    EXPECT_NE(sent.back().find(R"(","token":")" + c.sent_token + "\"}"), std::string::npos) << sent.back();
    EXPECT_EQ(vorn.err().find(argument_warning) != std::string::npos, c.warned) << vorn.err();
  }

  // No token anywhere: nothing is sent.
  const auto before = daemon.requests().size();
  auto env = clean_env(dir.path());
  env["VORN_SOCKET_PATH"] = daemon.path();
  Vorn none({"link", "slk", "revoke"}, env);
  EXPECT_EQ(none.wait_exit(), 1);
  EXPECT_EQ(none.err(), "ERROR: no key token given: put it in VORN_SLK, VORN_SLK_FD or VORN_SLK_FILE\n");
  EXPECT_EQ(daemon.requests().size(), before);

  // The help shows the safe form.
  Vorn help({"link", "slk", "info", "--help"}, env);
  EXPECT_EQ(help.wait_exit(), 0);
  EXPECT_NE(help.out().find("Usage: vorn link slk info [TOKEN]"), std::string::npos) << help.out();
  EXPECT_NE(help.out().find("  VORN_SLK_FILE=path/to/token vorn link slk info\n"), std::string::npos) << help.out();
}

// What the key-token variables hold is never repeated in an error; a token
// file must be a regular file of the user's own that nobody else can read;
// nothing waits for ever on a descriptor or a FIFO that never sends.
TEST(VornProcess, KeyTokenSourcesThatCannotBeTrustedAreRefusedWithoutEchoOrWait) {
  vorn_test::TempDir dir;
  link_test::FakeDaemon daemon;
  daemon.answer(R"({"type":"wallet_list","request_id":"x","wallets":[]})" "\n");
  const fs::path wide = token_file_in(dir.path(), "slk_WIDE", fs::perms::owner_read | fs::perms::owner_write |
                                                                   fs::perms::group_read | fs::perms::others_read);
  const fs::path fifo = dir.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path link = dir.path() / "link";
  fs::create_symlink(wide, link);
  struct Case {
    std::map<std::string, std::string> env;
    std::string error;
    std::string command{};  // printed on the line after the error's, as it is
  };
  const std::vector<Case> cases = {
      {{{"VORN_SLK_FD", "slk_PUT_IN_THE_WRONG_VARIABLE"}}, "VORN_SLK_FD does not hold a descriptor number"},
      // Standard input: a pipe whose writer (this test) never writes.
      {{{"VORN_SLK_FD", "0"}}, "no key token arrived from the descriptor in VORN_SLK_FD within 5 seconds"},
      {{{"VORN_SLK_FILE", fifo.string()}},
       "VORN_SLK_FILE " + fifo.string() + " is not a regular file; put the token in a file only you can read (chmod 600)"},
      {{{"VORN_SLK_FILE", wide.string()}},
       "VORN_SLK_FILE " + wide.string() + " can be read or written by other users (mode 0644); make it yours alone with "
       "the command below",
       "chmod 600 '" + wide.string() + "'"},
      {{{"VORN_SLK_FILE", link.string()}},
       "VORN_SLK_FILE " + link.string() + " is a symbolic link; name the token file itself"},
      // Standard input by name: the variable that reads a descriptor is the way.
      {{{"VORN_SLK_FILE", "/dev/stdin"}},
       "VORN_SLK_FILE /dev/stdin is standard input, which is not a token file; VORN_SLK_FD=0 reads the token from "
       "standard input"},
  };
  for (const auto& c : cases) {
    auto env = clean_env(dir.path());
    env["VORN_SOCKET_PATH"] = daemon.path();
    env.insert(c.env.begin(), c.env.end());
    Vorn vorn({"link", "wallet", "list"}, env);
    EXPECT_EQ(vorn.wait_exit(), 1) << vorn.err();
    EXPECT_NE(vorn.err().find("Error: \"" + c.error + "\"\n" + (c.command.empty() ? "" : c.command + "\n")),
              std::string::npos)
        << vorn.err();
    EXPECT_EQ(vorn.err().find("slk_"), std::string::npos) << vorn.err();
  }
  EXPECT_TRUE(daemon.requests().empty());
}

// "Max core file size  <soft>  <hard>  bytes" of a running process.
std::string core_limit_of(pid_t pid) {
  std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
  for (std::string line; std::getline(limits, line);) {
    if (!line.starts_with("Max core file size")) continue;
    std::istringstream fields(line.substr(std::string_view("Max core file size").size()));
    std::string soft, hard;
    fields >> soft >> hard;
    return soft + " " + hard;
  }
  return {};
}

// Where fs.suid_dumpable is 2 a non-dumpable process still writes a core file:
// every mode that may hold a secret starts with a core limit of zero, whatever
// limit it inherited.
TEST(VornProcess, EveryModeThatHoldsSecretsStartsWithoutCoreFiles) {
  vorn_test::TempDir dir;
  auto env = clean_env(dir.path());
  env["VORN_SOCKET_PATH"] = (dir.path() / "link.sock").string();
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_CORE, &saved), 0);
  rlimit inherited = saved;
  inherited.rlim_cur = inherited.rlim_max;
  ASSERT_EQ(::setrlimit(RLIMIT_CORE, &inherited), 0);
  ASSERT_NE(inherited.rlim_cur, 0u) << "the test needs a non-zero core limit to hand down";
  const std::vector<std::vector<std::string>> modes = {
      {"link"},
      {"link", "--mode", "http", "--bind", "127.0.0.1:0"},
      {"daemon", "--socket-dir", (dir.path() / "s").string()},
  };
  for (const auto& args : modes) {
    Vorn vorn(args, env);
    std::string limit;
    for (int i = 0; i < 200 && (limit = core_limit_of(vorn.pid())) != "0 0"; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(limit, "0 0") << args.front() << " " << args.size();
    vorn.signal(SIGTERM);
    vorn.wait_exit();
  }
  ASSERT_EQ(::setrlimit(RLIMIT_CORE, &saved), 0);
}

// A directive for the bridge's own target selects its events (they used to be
// logged under another target and vanished).
TEST(VornProcess, DirectivesForTheBridgeTargetSelectItsEvents) {
  vorn_test::TempDir dir;
  auto env = clean_env(dir.path());
  env["SPDLOG_LEVEL"] = "vorn_link=debug";
  Vorn vorn({"link"}, env);
  vorn.close_input();
  EXPECT_EQ(vorn.wait_exit(), 1);
  EXPECT_NE(vorn.err().find(" INFO vorn_link: Starting VORN Link server (stdio)"), std::string::npos) << vorn.err();
  EXPECT_NE(vorn.err().find("Error: LinkError(\"initialization failed"), std::string::npos) << vorn.err();
}

// The data directory reaches the daemon, whether given as --data-dir or as
// VORN_DATA_DIR, and GetLogs reads the activity log beside its database.
TEST(VornProcess, TheDaemonUsesTheDataDirectoryItIsGiven) {
  for (const bool by_flag : {true, false}) {
    vorn_test::TempDir dir;
    const fs::path data = dir.path() / "my data";
    const fs::path sockets = dir.path() / "s";
    auto env = clean_env(dir.path() / "home");
    std::vector<std::string> args;
    if (by_flag) {
      args = {"--data-dir", data.string(), "daemon", "--socket-dir", sockets.string()};
    } else {
      env["VORN_DATA_DIR"] = data.string();
      args = {"daemon", "--socket-dir", sockets.string()};
    }
    env["VORN_WC_RELAY_URL"] = "ws://127.0.0.1:9";  // nothing leaves the machine
    Vorn daemon(args, env);
    ASSERT_TRUE(wait_for_file(sockets / "vorn.sock")) << daemon.err();
    EXPECT_TRUE(fs::exists(data / "vorn.db"));
    EXPECT_FALSE(fs::exists(dir.path() / "home" / ".local" / "share" / "vorn" / "vorn.db"));

    const std::string entry =
        R"({"timestamp":"2024-05-01T10:00:00Z","level":"info","category":"system","action":"app_started","message":"hello from the log"})";
    std::ofstream(data / "vorn.log") << entry << "\n";
    const auto reply = ask(sockets / "vorn.sock", zere_zover::DaemonAction{zere_zover::DaemonAction::GetLogs{}});
    ASSERT_EQ(reply.status, zere_zover::DaemonResponseStatus::Ok) << reply.error.value_or("");
    ASSERT_TRUE(reply.data);
    EXPECT_NE(vorn_json::to_compact(*reply.data).find("hello from the log"), std::string::npos)
        << vorn_json::to_compact(*reply.data);

    daemon.signal(SIGTERM);
    EXPECT_EQ(daemon.wait_exit(), 0) << daemon.err();
  }
}

// A daemon of the test's own, started as the human starts one.
std::map<std::string, std::string> daemon_env(const fs::path& home) {
  auto env = clean_env(home);
  env["VORN_WC_RELAY_URL"] = "ws://127.0.0.1:9";  // nothing leaves the machine
  return env;
}

zere_zover::DaemonStatusResponse status_at(const fs::path& sockets) {
  const auto reply = ask(sockets / "vorn.sock", zere_zover::DaemonAction{zere_zover::DaemonAction::DaemonStatus{}});
  if (reply.status != zere_zover::DaemonResponseStatus::Ok || !reply.data)
    vorn_test::stop_test("no status: " + reply.error.value_or(""));
  auto status = zere_zover::read_daemon_status(*reply.data);
  if (!status) vorn_test::stop_test(status.error().to_string());
  return *status;
}

// `dir`/bin first on the search path of `env`: `vorn` there, as the human has
// it, and a desktop opener that opens no browser.
void search_path_of_the_human(const fs::path& dir, std::map<std::string, std::string>& env) {
  fs::create_directories(dir / "bin");
  std::ofstream(dir / "bin" / "xdg-open") << "#!/bin/sh\nexit 0\n";
  fs::permissions(dir / "bin" / "xdg-open", fs::perms::owner_all);
  fs::create_symlink(VORN_EXE, dir / "bin" / "vorn");
  env["PATH"] = (dir / "bin").string() + ":" + env["PATH"];
}

// The web interface shows what its daemon says. Given a data folder D beside a
// daemon that serves another folder's file, it says so, naming both files and
// how to stop that daemon, and serves nothing; D is not made.
TEST(VornProcess, TheWebBesideADaemonOnAnotherDatabaseSaysSoAndServesNothing) {
  vorn_test::TempDir dir;
  const fs::path served = dir.path() / "e data", given = dir.path() / "d data", sockets = dir.path() / "s";
  auto env = daemon_env(dir.path() / "home");
  search_path_of_the_human(dir.path(), env);
  Vorn daemon({"--data-dir", served.string(), "daemon", "--socket-dir", sockets.string()}, env);
  ASSERT_TRUE(wait_for_file(sockets / "vorn.sock")) << daemon.err();
  EXPECT_EQ(status_at(sockets).database, (served / "vorn.db").string());

  const std::vector<std::vector<std::string>> modes = {
      {"web", "--bind", "127.0.0.1:0", "--socket-dir", sockets.string()},
      {"--socket-path", (sockets / "vorn.sock").string()},
  };
  for (const auto& mode : modes) {
    std::vector<std::string> args{"--data-dir", given.string()};
    args.insert(args.end(), mode.begin(), mode.end());
    Vorn web(args, env);
    SCOPED_TRACE(mode.front());
    EXPECT_EQ(web.wait_exit(), 1);
    EXPECT_NE(web.err().find("was given the database " + (given / "vorn.db").string()), std::string::npos) << web.err();
    EXPECT_NE(web.err().find("serves " + (served / "vorn.db").string()), std::string::npos) << web.err();
    EXPECT_NE(web.err().find("\nvorn daemon --stop --socket-dir '" + sockets.string() + "'\n"), std::string::npos)
        << web.err();
    EXPECT_EQ(web.out().find("running at"), std::string::npos) << web.out();
    EXPECT_FALSE(fs::exists(given / "vorn.db"));
  }
  daemon.signal(SIGTERM);
  EXPECT_EQ(daemon.wait_exit(), 0) << daemon.err();
}

// Names a shell would split, unquote or run, and a socket folder with a space.
const char* const kAwkwardName = "my 'data' $(touch MARK); touch MARK2";

// `vorn --data-dir D web` with no daemon prints how to start it; pasted into
// sh as printed, that command starts a daemon on D's database in the same
// socket folder, and runs nothing else.
TEST(VornProcess, TheWebsStartCommandRunsAsPrinted) {
  vorn_test::TempDir dir;
  const fs::path data = dir.path() / kAwkwardName, sockets = dir.path() / "sock et";
  const auto env = daemon_env(dir.path() / "home");
  Vorn web({"--data-dir", data.string(), "web", "--bind", "127.0.0.1:0", "--socket-dir", sockets.string()}, env);
  ASSERT_EQ(web.wait_exit(), 1) << web.err();
  std::smatch printed;
  const std::string err = web.err();
  ASSERT_TRUE(std::regex_search(err, printed, std::regex("Daemon not running\\. Start it with: (.*)\n"))) << err;
  const std::string command = printed[1];
  ASSERT_TRUE(command.starts_with("vorn --data-dir ")) << command;

  // `vorn` on the search path, as the human has it.
  fs::create_directories(dir.path() / "bin");
  fs::create_symlink(VORN_EXE, dir.path() / "bin" / "vorn");
  auto shell_env = env;
  shell_env["PATH"] = (dir.path() / "bin").string() + ":" + env.at("PATH");
  Vorn pasted({"-c", "cd " + vorn_core::shell_word(dir.path().string()) + " && exec " + command}, shell_env, "/bin/sh");
  ASSERT_TRUE(wait_for_file(sockets / "vorn.sock")) << pasted.err();
  EXPECT_EQ(status_at(sockets).database, (data / "vorn.db").string());
  for (const char* mark : {"MARK", "MARK2"}) EXPECT_FALSE(fs::exists(dir.path() / mark)) << mark;
  pasted.signal(SIGTERM);
  EXPECT_EQ(pasted.wait_exit(), 0) << pasted.err();
}

// An answer of the web interface at `url`: the body, then " " and the HTTP status.
std::string fetched(const std::string& url, const std::string& options = "") {
  return vorn_test::run_shell("curl -s --max-time 20 -w ' %{http_code}' " + options + " " + url).out;
}

// The web interface started for D serves what D's daemon says; once that
// daemon is replaced by one on E in the same socket folder (the human's own
// `vorn --data-dir E daemon`), every page, API answer and event stream
// refuses, naming both files and how to stop that daemon, and nothing is sent
// to it; once D's daemon is back, it serves again.
TEST(VornProcess, TheWebUsesNoDaemonOfAnotherDatabaseThatReplacesItsOwnAndServesAgainOnceItsOwnIsBack) {
  vorn_test::TempDir dir;
  const fs::path own = dir.path() / "d data", other = dir.path() / "e data", sockets = dir.path() / "s";
  const auto env = daemon_env(dir.path() / "home");
  const auto daemon_on = [&](const fs::path& data) {
    return std::make_unique<Vorn>(std::vector<std::string>{"--data-dir", data.string(), "daemon", "--socket-dir",
                                                           sockets.string()},
                                  env);
  };
  const auto stop = [&](std::unique_ptr<Vorn>& daemon) {
    daemon->signal(SIGTERM);
    EXPECT_EQ(daemon->wait_exit(), 0) << daemon->err();
    daemon.reset();
  };
  const auto wallet_on_daemon = [&](const std::string& name) {
    const auto made = ask(sockets / "vorn.sock", zere_zover::DaemonAction{zere_zover::DaemonAction::WalletCreate{
                                                     name, std::nullopt, "solana"}});
    ASSERT_EQ(made.status, zere_zover::DaemonResponseStatus::Ok) << made.error.value_or("");
  };
  auto daemon = daemon_on(own);
  ASSERT_TRUE(wait_for_file(sockets / "vorn.sock")) << daemon->err();
  ASSERT_NO_FATAL_FAILURE(wallet_on_daemon("wallet-D"));
  Vorn web({"--data-dir", own.string(), "web", "--bind", "127.0.0.1:0", "--socket-dir", sockets.string()}, env);
  std::smatch running;
  web.stdout_until(std::regex("running at (http://127\\.0\\.0\\.1:[0-9]+)"), &running);
  const std::string url = running[1];
  EXPECT_NE(fetched(url + "/api/wallets").find("wallet-D"), std::string::npos);

  stop(daemon);
  daemon = daemon_on(other);
  ASSERT_TRUE(wait_for_file(sockets / "vorn.sock")) << daemon->err();
  ASSERT_NO_FATAL_FAILURE(wallet_on_daemon("wallet-E"));
  const std::string given = "this interface was given the database " + (own / "vorn.db").string() +
                            ", but the daemon in " + sockets.string() + " serves " + (other / "vorn.db").string();
  const std::string way_out = "vorn daemon --stop --socket-dir '" + sockets.string() + "'";
  struct Case {
    std::string path;
    std::string options;
    std::vector<std::string> said;  // in the answer, in this order
    std::string status;
  };
  const std::vector<Case> cases = {
      {"/api/wallets", "", {"{\"error\":\"" + given, "\\n" + way_out + "\",\"ok\":false}"}, " 200"},
      {"/api/status", "", {"{\"error\":\"" + given, "\\n" + way_out + "\",\"ok\":false}"}, " 200"},
      {"/api/wallets/create", "-H 'Content-Type: application/json' -d '{\"name\":\"made-on-E\"}'",
       {"{\"error\":\"" + given, "\\n" + way_out + "\",\"ok\":false}"}, " 200"},
      {"/", "", {"<h1>Daemon not used</h1>", given, "\n" + vorn_web::pages::escape_html(way_out) + "</p>"}, " 503"},
      {"/wallets", "", {"<h1>Daemon not used</h1>", given}, " 503"},
      {"/api/events", "-N", {"event: error\ndata: " + given, "\ndata: " + way_out + "\n\n"}, " 200"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string answer = fetched(url + c.path, c.options);
    std::size_t at = 0;
    for (const auto& text : c.said) {
      at = answer.find(text, at);
      EXPECT_NE(at, std::string::npos) << text << "\nin:\n" << answer;
      if (at == std::string::npos) break;
    }
    EXPECT_TRUE(answer.ends_with(c.status)) << answer;
    EXPECT_EQ(answer.find("wallet-E"), std::string::npos) << answer;
  }
  // Nothing was made on E's database.
  const auto listed = ask(sockets / "vorn.sock", zere_zover::DaemonAction{zere_zover::DaemonAction::WalletList{}});
  ASSERT_TRUE(listed.data);
  EXPECT_EQ(vorn_json::to_compact(*listed.data).find("made-on-E"), std::string::npos);

  stop(daemon);
  daemon = daemon_on(own);
  ASSERT_TRUE(wait_for_file(sockets / "vorn.sock")) << daemon->err();
  const std::string wallets = fetched(url + "/api/wallets");
  EXPECT_NE(wallets.find("\"ok\":true"), std::string::npos) << wallets;
  EXPECT_NE(wallets.find("wallet-D"), std::string::npos) << wallets;
  const std::string page = fetched(url + "/");
  EXPECT_NE(page.find("<title>VORN \xE2\x80\x94 Dashboard</title>"), std::string::npos) << page;
  EXPECT_TRUE(page.ends_with(" 200")) << page;
  web.signal(SIGTERM);
  web.wait_exit();
  stop(daemon);
}

// After an upgrade the previous release's daemon may still run: its status
// names no database file. The terminal and the web interface (by name or with
// no subcommand) refuse it, saying so, with the way out on a line of its own;
// that command, run as printed, stops that daemon. The web interface already
// serving says the same once such a daemon replaces its own.
TEST(VornProcess, BesideADaemonOfAnEarlierReleaseEveryInterfaceRefusesItWithAWayOutThatStopsIt) {
  vorn_test::TempDir dir;
  const fs::path own = dir.path() / "d data", sockets = dir.path() / "s", asked = dir.path() / "asked";
  auto env = daemon_env(dir.path() / "home");
  search_path_of_the_human(dir.path(), env);
  const auto earlier_daemon = [&] {
    auto daemon = std::make_unique<Vorn>(std::vector<std::string>{sockets.string(), asked.string()}, env,
                                         EARLIER_VORN_EXE);
    if (!wait_for_file(sockets / "dadur.pid")) vorn_test::stop_test("the earlier daemon did not start: " + daemon->err());
    return daemon;
  };
  const std::string refusal = "Error: \"this interface was given the database " + (own / "vorn.db").string() +
                              ", but the daemon in " + sockets.string() +
                              " does not say which database it serves: it is a daemon of an earlier release; stop "
                              "that daemon, then start again\"\n";
  const std::string way_out = "vorn daemon --stop --socket-dir '" + sockets.string() + "'";

  const std::vector<std::vector<std::string>> modes = {
      {"--socket-path", (sockets / "vorn.sock").string(), "tui"},
      {"web", "--bind", "127.0.0.1:0", "--socket-dir", sockets.string()},
      {"--socket-path", (sockets / "vorn.sock").string()},
  };
  for (const auto& mode : modes) {
    SCOPED_TRACE(mode.back());
    auto daemon = earlier_daemon();
    std::vector<std::string> args{"--data-dir", own.string()};
    args.insert(args.end(), mode.begin(), mode.end());
    Vorn refused(args, env);
    EXPECT_EQ(refused.wait_exit(), 1);
    const std::string err = refused.err();
    const auto at = err.find(refusal);
    ASSERT_NE(at, std::string::npos) << err;
    EXPECT_EQ(err.substr(at + refusal.size()), way_out + "\n");
    EXPECT_EQ(refused.out().find("running at"), std::string::npos) << refused.out();
    EXPECT_FALSE(fs::exists(own / "vorn.db"));

    // Pasted into a shell as printed, the command stops that daemon.
    Vorn pasted({"-c", way_out}, env, "/bin/sh");
    EXPECT_EQ(pasted.wait_exit(), 0) << pasted.err();
    EXPECT_NE(pasted.err().find("Daemon stopped (PID " + std::to_string(daemon->pid()) + ")"), std::string::npos)
        << pasted.err();
    EXPECT_EQ(daemon->wait_exit(), 0) << daemon->err();
  }
  // Nothing but its status was asked of it.
  std::ifstream noted(asked);
  for (std::string line; std::getline(noted, line);) EXPECT_EQ(line, "DaemonStatus");

  // Serving beside its own daemon, the web interface meets an earlier one in its place.
  auto daemon = std::make_unique<Vorn>(
      std::vector<std::string>{"--data-dir", own.string(), "daemon", "--socket-dir", sockets.string()}, env);
  ASSERT_TRUE(wait_for_file(sockets / "vorn.sock")) << daemon->err();
  Vorn web({"--data-dir", own.string(), "web", "--bind", "127.0.0.1:0", "--socket-dir", sockets.string()}, env);
  std::smatch running;
  web.stdout_until(std::regex("running at (http://127\\.0\\.0\\.1:[0-9]+)"), &running);
  daemon->signal(SIGTERM);
  EXPECT_EQ(daemon->wait_exit(), 0) << daemon->err();
  auto earlier = earlier_daemon();
  const std::string answer = fetched(running[1].str() + "/api/wallets");
  EXPECT_NE(answer.find("does not say which database it serves: it is a daemon of an earlier release"),
            std::string::npos)
      << answer;
  EXPECT_NE(answer.find("\\n" + way_out + "\",\"ok\":false}"), std::string::npos) << answer;
  earlier->signal(SIGTERM);
  EXPECT_EQ(earlier->wait_exit(), 0);
  web.signal(SIGTERM);
  web.wait_exit();
}

// A daemon that cannot say which file it serves (it never answers its status,
// answers a line that is not JSON, or a status that names no identity) is
// refused by every interface within seconds, saying so, with the way out on a
// line of its own; that command, run as printed, stops it.
TEST(VornProcess, BesideADaemonThatCannotSayWhichFileItServesEveryInterfaceRefusesItSoonWithAWayOutThatStopsIt) {
  vorn_test::TempDir dir;
  const fs::path own = dir.path() / "d data", sockets = dir.path() / "s", asked = dir.path() / "asked";
  auto env = daemon_env(dir.path() / "home");
  search_path_of_the_human(dir.path(), env);
  const std::string said = "Error: \"this interface was given the database " + (own / "vorn.db").string() +
                           ", but the daemon in " + sockets.string() + " does not say which database it serves: ";
  const std::string way_out = "vorn daemon --stop --socket-dir '" + sockets.string() + "'";
  const std::string closing = "; stop that daemon, then start again\"\n" + way_out + "\n";
  const std::vector<std::vector<std::string>> modes = {
      {"--socket-path", (sockets / "vorn.sock").string(), "tui"},
      {"web", "--bind", "127.0.0.1:0", "--socket-dir", sockets.string()},
      {"--socket-path", (sockets / "vorn.sock").string()},
  };
  for (const std::string answer : {"silent", "garbage", "partial"}) {
    SCOPED_TRACE(answer);
    auto stand_in = std::make_unique<Vorn>(std::vector<std::string>{sockets.string(), asked.string(), answer}, env,
                                           EARLIER_VORN_EXE);
    ASSERT_TRUE(wait_for_file(sockets / "dadur.pid")) << stand_in->err();
    // The three at once: each waits for its own answer.
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<Vorn>> interfaces;
    for (const auto& mode : modes) {
      std::vector<std::string> args{"--data-dir", own.string()};
      args.insert(args.end(), mode.begin(), mode.end());
      interfaces.push_back(std::make_unique<Vorn>(args, env));
    }
    for (std::size_t i = 0; i < modes.size(); ++i) {
      SCOPED_TRACE(modes[i].back());
      Vorn& refused = *interfaces[i];
      EXPECT_EQ(refused.wait_exit(), 1);
      // Not the two minutes any other reply may take.
      EXPECT_LT(std::chrono::steady_clock::now() - started, 40s);
      const std::string err = refused.err();
      const auto at = err.find(said);
      ASSERT_NE(at, std::string::npos) << err;
      EXPECT_TRUE(err.ends_with(closing)) << err;
      EXPECT_EQ(refused.out().find("running at"), std::string::npos) << refused.out();
    }
    EXPECT_FALSE(fs::exists(own / "vorn.db"));

    // Pasted into a shell as printed, the command stops it.
    Vorn pasted({"-c", way_out}, env, "/bin/sh");
    EXPECT_EQ(pasted.wait_exit(), 0) << pasted.err();
    EXPECT_NE(pasted.err().find("Daemon stopped (PID " + std::to_string(stand_in->pid()) + ")"), std::string::npos)
        << pasted.err();
    EXPECT_EQ(stand_in->wait_exit(), 0) << stand_in->err();
  }
  // Nothing but its status was asked of it.
  std::ifstream noted(asked);
  for (std::string line; std::getline(noted, line);) EXPECT_EQ(line, "DaemonStatus");
}

// The state letter of a process (/proc/PID/stat): 'T' when stopped by a signal.
char process_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string text(std::istreambuf_iterator<char>(stat), {});
  const auto name_end = text.rfind(')');
  return name_end == std::string::npos || name_end + 2 >= text.size() ? '?' : text[name_end + 2];
}

// Run in the foreground and suspended with Ctrl-Z (SIGTSTP), the daemon
// answers nothing. An interface says it is suspended and how to resume it,
// besides the stop; that stop, pasted as printed, ends it within its time.
TEST(VornProcess, BesideASuspendedDaemonTheRefusalSaysSoAndThePrintedStopEndsIt) {
  vorn_test::TempDir dir;
  const fs::path own = dir.path() / "d data", sockets = dir.path() / "s";
  auto env = daemon_env(dir.path() / "home");
  search_path_of_the_human(dir.path(), env);
  Vorn daemon({"--data-dir", own.string(), "daemon", "--socket-dir", sockets.string()}, env, VORN_EXE,
              Vorn::Run::AsAJob);
  ASSERT_TRUE(wait_for_file(sockets / "vorn.sock")) << daemon.err();
  EXPECT_EQ(status_at(sockets).database, (own / "vorn.db").string());
  daemon.signal(SIGTSTP);
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (process_state(daemon.pid()) != 'T' && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  ASSERT_EQ(process_state(daemon.pid()), 'T');

  const std::string pid = std::to_string(daemon.pid());
  const std::string way_out = "vorn daemon --stop --socket-dir '" + sockets.string() + "'";
  Vorn refused({"--data-dir", own.string(), "--socket-path", (sockets / "vorn.sock").string()}, env);
  EXPECT_EQ(refused.wait_exit(), 1);
  const std::string err = refused.err();
  EXPECT_NE(err.find("the daemon in " + sockets.string() + " does not say which database it serves: "),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("the daemon (PID " + pid + ") is suspended"), std::string::npos) << err;
  EXPECT_NE(err.find("`fg`"), std::string::npos) << err;
  EXPECT_NE(err.find("`kill -CONT " + pid + "`"), std::string::npos) << err;
  EXPECT_TRUE(err.ends_with("; or stop that daemon, then start again\"\n" + way_out + "\n")) << err;
  // A second start is refused, saying the same.
  Vorn second({"--data-dir", own.string(), "daemon", "--socket-dir", sockets.string()}, env);
  EXPECT_NE(second.wait_exit(), 0);
  EXPECT_NE(second.err().find("a vorn daemon is already running on " + sockets.string() + " (PID " + pid +
                              "); it is suspended"),
            std::string::npos)
      << second.err();
  EXPECT_NE(second.err().find("`kill -CONT " + pid + "`"), std::string::npos) << second.err();

  // Pasted into a shell as printed, the stop ends it: resumed, it takes its SIGTERM.
  Vorn pasted({"-c", way_out}, env, "/bin/sh");
  EXPECT_EQ(pasted.wait_exit(), 0) << pasted.err();
  EXPECT_NE(pasted.err().find("It was suspended: resumed it (SIGCONT) so that it stops"), std::string::npos)
      << pasted.err();
  EXPECT_NE(pasted.err().find("Daemon stopped (PID " + pid + ")"), std::string::npos) << pasted.err();
  EXPECT_EQ(daemon.wait_exit(), 0) << daemon.err();
}

// The web interface serving beside its own daemon meets, in its place, one
// that holds the lock and never answers its status: the event stream refuses
// it as every API answer does, within the same limit, and ends.
TEST(VornProcess, TheEventStreamBesideADaemonThatNeverAnswersItsStatusRefusesItAndEnds) {
  vorn_test::TempDir dir;
  const fs::path own = dir.path() / "d data", sockets = dir.path() / "s", asked = dir.path() / "asked";
  auto env = daemon_env(dir.path() / "home");
  search_path_of_the_human(dir.path(), env);
  auto daemon = std::make_unique<Vorn>(
      std::vector<std::string>{"--data-dir", own.string(), "daemon", "--socket-dir", sockets.string()}, env);
  ASSERT_TRUE(wait_for_file(sockets / "vorn.sock")) << daemon->err();
  Vorn web({"--data-dir", own.string(), "web", "--bind", "127.0.0.1:0", "--socket-dir", sockets.string()}, env);
  std::smatch running;
  web.stdout_until(std::regex("running at (http://127\\.0\\.0\\.1:[0-9]+)"), &running);
  const std::string url = running[1];
  daemon->signal(SIGTERM);
  EXPECT_EQ(daemon->wait_exit(), 0) << daemon->err();
  Vorn silent({sockets.string(), asked.string(), "silent"}, env, EARLIER_VORN_EXE);
  ASSERT_TRUE(wait_for_file(sockets / "dadur.pid")) << silent.err();

  const std::string refusal = "this interface was given the database " + (own / "vorn.db").string() +
                              ", but the daemon in " + sockets.string() +
                              " does not say which database it serves: ";
  const std::string way_out = "vorn daemon --stop --socket-dir '" + sockets.string() + "'";
  const std::string wallets = fetched(url + "/api/wallets");
  EXPECT_NE(wallets.find("{\"error\":\"" + refusal), std::string::npos) << wallets;
  // The stream ends by itself, long before curl would give up on it.
  const auto events = vorn_test::run_shell("curl -s -N --max-time 60 -w ' %{http_code}' " + url + "/api/events");
  EXPECT_EQ(events.status, 0) << "the stream did not end: " << events.out;
  const auto at = events.out.find("event: error\ndata: " + refusal);
  ASSERT_NE(at, std::string::npos) << events.out;
  EXPECT_NE(events.out.find("timed out after 5000 ms", at), std::string::npos) << events.out;
  EXPECT_TRUE(events.out.ends_with("\ndata: " + way_out + "\n\n 200")) << events.out;
  web.signal(SIGTERM);
  web.wait_exit();
}

// Installed as a link of another name (~/bin/vorn -> ~/opt/vorn-linux-x86_64)
// and started through it, the daemon is stopped by the stop its refusal
// prints, whatever name it runs under; a process of ours that the lock file
// names but that does not hold the daemon's lock is still not signalled, even
// one that runs under the name `vorn`.
TEST(VornProcess, TheStopPrintedForADaemonStartedThroughALinkOfAnotherNameStopsIt) {
  vorn_test::TempDir dir;
  const fs::path served = dir.path() / "e data", given = dir.path() / "d data", sockets = dir.path() / "s";
  const fs::path installed = dir.path() / "opt" / "vorn-linux-x86_64", bin = dir.path() / "bin";
  fs::create_directories(installed.parent_path());
  fs::create_directories(bin);
  fs::copy_file(VORN_EXE, installed);
  fs::create_symlink(installed, bin / "vorn");
  // Another program that runs under the name `vorn`.
  const fs::path other_vorn = dir.path() / "elsewhere" / "vorn";
  fs::create_directories(other_vorn.parent_path());
  fs::create_symlink("/bin/sleep", other_vorn);
  auto env = daemon_env(dir.path() / "home");
  env["PATH"] = bin.string() + ":" + env["PATH"];

  auto daemon = std::make_unique<Vorn>(
      std::vector<std::string>{"--data-dir", served.string(), "daemon", "--socket-dir", sockets.string()}, env,
      (bin / "vorn").string());
  ASSERT_TRUE(wait_for_file(sockets / "vorn.sock")) << daemon->err();
  Vorn web({"--data-dir", given.string(), "web", "--bind", "127.0.0.1:0", "--socket-dir", sockets.string()}, env,
           (bin / "vorn").string());
  // Pasted into a shell as an ordinary user pastes it: root's power to read a
  // non-dumpable process's executable left out.
  const auto pasted_as_a_user = [&](const std::string& command) {
    if (::geteuid() != 0) return std::make_unique<Vorn>(std::vector<std::string>{"-c", command}, env, "/bin/sh");
    return std::make_unique<Vorn>(std::vector<std::string>{"--bounding-set=-sys_ptrace", "/bin/sh", "-c", command}, env,
                                  "/usr/bin/setpriv");
  };
  EXPECT_EQ(web.wait_exit(), 1);
  const std::string way_out = "vorn daemon --stop --socket-dir '" + sockets.string() + "'";
  ASSERT_NE(web.err().find("\n" + way_out + "\n"), std::string::npos) << web.err();

  // The lock file names another process of ours, run as `vorn`: not signalled.
  const fs::path lock = sockets / "dadur.lock";
  const std::string daemon_pid = std::to_string(daemon->pid());
  {
    Vorn sleeper({"30"}, env, other_vorn.string());
    std::ofstream(lock, std::ios::trunc) << sleeper.pid();
    auto refused = pasted_as_a_user(way_out);
    EXPECT_EQ(refused->wait_exit(), 1);
    EXPECT_NE(refused->err().find("does not hold the daemon's lock"), std::string::npos) << refused->err();
    EXPECT_EQ(::kill(sleeper.pid(), 0), 0) << "the process the lock file named was signalled";
    EXPECT_EQ(::kill(daemon->pid(), 0), 0);
    std::ofstream(lock, std::ios::trunc) << daemon_pid;
  }

  auto pasted = pasted_as_a_user(way_out);
  EXPECT_EQ(pasted->wait_exit(), 0) << pasted->err();
  EXPECT_NE(pasted->err().find("Daemon stopped (PID " + daemon_pid + ")"), std::string::npos) << pasted->err();
  EXPECT_EQ(daemon->wait_exit(), 0) << daemon->err();
}

TEST(VornProcess, AnExportToATakenNameIsRefusedNamingTheFileAndTheWayOut) {
  vorn_test::TempDir dir;
  const fs::path data = dir.path() / "data";
  fs::create_directories(data);
  std::ofstream(data / "vorn.log") << R"({"timestamp":"2024-05-01T10:00:00Z","level":"info","category":"system",)"
                                   << R"("action":"app_started","message":"m"})" << "\n";
  const fs::path taken = dir.path() / "taken.json.gz";
  std::ofstream(taken) << "kept";
  auto env = clean_env(dir.path() / "home");
  env["VORN_DATA_DIR"] = data.string();
  Vorn vorn({"logs", "export", "-o", taken.string()}, env);
  EXPECT_EQ(vorn.wait_exit(), 1);
  EXPECT_EQ(vorn.err(),
            "Error: \"" + taken.string() + ": the file exists; choose another name with "
            "`vorn logs export -o <OUTPUT>` or move it away\"\n");
  std::ifstream kept(taken);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
}

TEST(VornProcess, HelpOfAnAgentGroupReadsTheSameEitherWay) {
  vorn_test::TempDir dir;
  const auto env = clean_env(dir.path());
  Vorn asked({"link", "wallet", "send", "--help"}, env);
  ASSERT_EQ(asked.wait_exit(), 0) << asked.err();
  ASSERT_FALSE(asked.out().empty());
  for (const auto& words : std::vector<std::vector<std::string>>{{"link", "help", "wallet", "send"},
                                                                 {"help", "link", "wallet", "send"}}) {
    Vorn v(words, env);
    EXPECT_EQ(v.wait_exit(), 0) << v.err();
    EXPECT_EQ(v.out(), asked.out()) << words[0];
  }
}

}  // namespace
