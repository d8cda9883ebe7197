// Runs `vorn` inside tmux, the way a person would, with nothing able to reach
// the internet: the tmux server lives in a private network namespace with only
// loopback up, on its own -L socket, with fresh HOME and vorn directories.
// Screens are read with capture-pane, polled until a text shows or 5 s pass.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "../support/temp_dir.hpp"
#include "term/key_decoder.hpp"

namespace vorn_test {

// Runs a command through /bin/sh and returns its standard output.
inline std::string run_capture(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 4096> buf{};
  while (std::size_t n = std::fread(buf.data(), 1, buf.size(), pipe)) out.append(buf.data(), n);
  const int rc = ::pclose(pipe);
  if (status != nullptr) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

inline std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Processes running `vorn daemon` on this socket directory.
inline std::vector<int> daemons_of(const std::filesystem::path& socket_dir) {
  std::vector<int> pids;
  const auto wanted = std::filesystem::weakly_canonical(socket_dir);
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    std::vector<std::string> args;
    for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
    if (std::find(args.begin(), args.end(), "daemon") == args.end()) continue;
    auto flag = std::find(args.begin(), args.end(), "--socket-dir");
    if (flag == args.end() || flag + 1 == args.end()) continue;
    std::error_code ec;
    if (std::filesystem::weakly_canonical(*(flag + 1), ec) == wanted) pids.push_back(std::stoi(name));
  }
  return pids;
}

class TmuxHarness {
 public:
  static constexpr auto kDeadline = std::chrono::seconds(5);

  // Whether this machine can run the scenarios: tmux, and network namespaces.
  static bool usable() {
    int status = 0;
    (void)run_capture("tmux -V >/dev/null 2>&1 && unshare -n true 2>/dev/null", &status);
    return status == 0;
  }

  TmuxHarness() {
    name_ = "vorn-tui-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++);
    for (const char* sub : {"home", "sock", "data", "config", "out"}) std::filesystem::create_directories(dir_.path() / sub);
    std::filesystem::permissions(dir_.path() / "sock", std::filesystem::perms::owner_all);
  }
  ~TmuxHarness() {
    stop_daemon();
    (void)run_capture(tmux("kill-server") + " 2>/dev/null");
  }
  TmuxHarness(const TmuxHarness&) = delete;
  TmuxHarness& operator=(const TmuxHarness&) = delete;

  const std::filesystem::path& root() const { return dir_.path(); }
  std::filesystem::path sock_dir() const { return dir_.path() / "sock"; }
  std::filesystem::path out_dir() const { return dir_.path() / "out"; }

  // The environment every command inside the session gets.
  std::string env() const {
    const auto& d = dir_.path();
    return "env -u XDG_RUNTIME_DIR -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u SPDLOG_LEVEL HOME=" +
           shell_quote((d / "home").string()) + " VORN_SOCKET_DIR=" + shell_quote(sock_dir().string()) +
           " VORN_DATA_DIR=" + shell_quote((d / "data").string()) + " VORN_CONFIG_DIR=" +
           shell_quote((d / "config").string()) + " TERM=tmux-256color ";
  }

  std::string tmux(const std::string& args) const { return "tmux -L " + name_ + " " + args; }

  // Starts the server in a private network namespace with one window running `script`.
  bool start(const std::string& script, int width = 120, int height = 40) {
    const std::string inner = "ip link set lo up && " + tmux("-f /dev/null new-session -d -s main -x " +
                                                             std::to_string(width) + " -y " + std::to_string(height) +
                                                             " " + shell_quote(env() + "sh -c " + shell_quote(script))) +
                              " && " + tmux("set -s set-clipboard on") + " && " + tmux("set -g remain-on-exit on");
    int status = 0;
    (void)run_capture("unshare -n sh -c " + shell_quote(inner) + " 2>&1", &status);
    return status == 0;
  }

  // A script that runs the executable `vorn` with `args` on the pane, after the
  // shell words `extra_env` (assignments) if any: its pid goes to out/pid, its
  // standard error to out/stderr, its exit status to out/rc, and the pane stays
  // open afterwards.
  std::string vorn_script(const std::string& vorn, const std::string& args, const std::string& extra_env = "") const {
    const std::string out = shell_quote(out_dir().string());
    return extra_env + " sh -c 'echo $$ > '" + out + "'/pid; exec \"$0\" \"$@\"' " + shell_quote(vorn) + " " + args +
           " 2> " + out + "/stderr; echo $? > " + out + "/rc; exec sleep 600";
  }

  // Runs `script` anew in the first window, once its last command ended.
  void respawn(const std::string& script) {
    (void)run_capture(tmux("respawn-pane -k -t main:0 " + shell_quote(env() + "sh -c " + shell_quote(script))));
  }

  // A second window for a command next to the interface (same namespace).
  void run_in_window(const std::string& script) {
    (void)run_capture(tmux("new-window -d -t main " + shell_quote(env() + "sh -c " + shell_quote(script))));
  }

  std::string capture() const { return run_capture(tmux("capture-pane -p -t main:0")); }
  std::vector<std::string> capture_lines() const {
    std::vector<std::string> lines;
    std::istringstream in(capture());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::string display(const std::string& format) const {
    auto out = run_capture(tmux("display -p -t main:0 " + shell_quote(format)));
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  void keys(const std::string& args) const {
    (void)run_capture(tmux("send-keys -t main:0 " + args));
    // A lone Escape and a key sent right after it read as Alt+key, as they would from
    // a person typing that fast: leave the decoder's escape wait between them.
    if (args == "Escape") std::this_thread::sleep_for(4 * vorn_term::KeyDecoder::kEscapeTimeout);
  }
  void literal(const std::string& text) const { keys("-l " + shell_quote(text)); }
  void hex(const std::string& bytes) const { keys("-H " + bytes); }
  void resize(int width, int height) const {
    (void)run_capture(tmux("resize-window -t main -x " + std::to_string(width) + " -y " + std::to_string(height)));
  }

  // Polls until `pred(screen)` holds or the time is up.
  template <class Pred>
  bool wait_screen(Pred pred, std::chrono::milliseconds deadline = kDeadline) const {
    const auto until = std::chrono::steady_clock::now() + deadline;
    for (;;) {
      if (pred(capture())) return true;
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
  }
  bool wait_for(const std::string& text, std::chrono::milliseconds deadline = kDeadline) const {
    return wait_screen([&](const std::string& s) { return s.find(text) != std::string::npos; }, deadline);
  }
  bool wait_gone(const std::string& text, std::chrono::milliseconds deadline = kDeadline) const {
    return wait_screen([&](const std::string& s) { return s.find(text) == std::string::npos; }, deadline);
  }
  // Waits for a file that a script writes when it is done.
  bool wait_file(const std::filesystem::path& file, std::chrono::milliseconds deadline = kDeadline) const {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!std::filesystem::exists(file) || std::filesystem::file_size(file) == 0) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return true;
  }
  static std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    std::string out = s.str();
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
  }

  // The daemon's pid from its pid file, 0 when there is none.
  int daemon_pid() const {
    std::ifstream in(sock_dir() / "dadur.pid");
    int pid = 0;
    in >> pid;
    return pid;
  }
  void stop_daemon() {
    if (int pid = daemon_pid(); pid > 0) ::kill(pid, SIGTERM);
  }

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
  TempDir dir_{"vorn-tmux"};
  std::string name_;
};

// A request that came on screen by itself (a new arrival followed), or a
// repeat the daemon held, is decided only once it has been shown long enough
// to be read, about a second: a test that decides it waits as a reader would.
inline void read_shown_request() { std::this_thread::sleep_for(std::chrono::milliseconds(1100)); }

// Keys sent since `since` (each send starts tmux) reached the interface before
// the reading time was up only when the sends were quick enough: under a load
// that held them back, an early key cannot be told from a late one.
inline bool sent_early(std::chrono::steady_clock::time_point since) {
  return std::chrono::steady_clock::now() - since < std::chrono::milliseconds(800);
}
inline constexpr std::string_view kHeldBack =
    "the machine held the keys back past the reading time: nothing early to judge";

}  // namespace vorn_test
