// The terminal is given back on every way out: a test-only program takes over a
// tmux pane and leaves by "q", SIGTERM, SIGHUP, abort() and an exception in a
// worker thread; each time the pane is off the alternate screen with the cursor
// shown, and `stty -g` reads as it did before.
#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "../support/temp_dir.hpp"
#include "test_paths.hpp"

namespace {

using namespace std::chrono_literals;

// Collects the command's standard output and trims trailing newlines, so tmux's display output
// compares directly with strings like "1 0". If popen fails, the result is an empty string.
std::string run(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    std::array<char, 4096> buf{};
    std::size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Polls every 20 ms until the limit passes, then checks once more, so a condition that turns true
// during the last sleep still counts.
bool wait_for(const std::function<bool()>& ok, std::chrono::seconds limit = 60s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (ok()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return ok();
}

// Runs a private tmux server with its own socket name, under the test's temporary directory, with
// an empty config. The destructor kills that server, which also ends the pane's trailing sleep.
class TmuxPane {
 public:
  explicit TmuxPane(const vorn_test::TempDir& dir) : dir_(dir.path()) {
    prefix_ = "TMUX_TMPDIR='" + dir_.string() + "' tmux -L probe -f /dev/null ";
  }
  ~TmuxPane() { run(prefix_ + "kill-server 2>/dev/null"); }
  void start(const std::string& command) {
    run(prefix_ + "new-session -d -s p -x 80 -y 24 \"" + command + "\"");
  }
  std::string display(const std::string& fmt) { return run(prefix_ + "display -p -t p '" + fmt + "'"); }
  void send_key(const std::string& k) { run(prefix_ + "send-keys -t p " + k); }

 private:
  std::filesystem::path dir_;
  std::string prefix_;
};

enum class Exit { Quit, Term, Hup, Abort, WorkerThrow };

// The script records stty -g before and after the probe runs and then touches done. It then sleeps
// so the pane stays alive for the display queries. ulimit -c 0 keeps abort() from leaving a core
// file.
void check_exit_path(Exit how) {
  vorn_test::TempDir dir("vorn-term-probe");
  const auto d = dir.path();
  {
    std::ofstream s(d / "run.sh");
    s << "ulimit -c 0\n"
      << "stty -g > '" << (d / "before").string() << "'\n"
      << "'" VORN_TERM_PROBE "' '" << (d / "pid").string() << "'\n"
      << "stty -g > '" << (d / "after").string() << "'\n"
      << "touch '" << (d / "done").string() << "'\n"
      << "exec sleep 600\n";
  }
  TmuxPane pane(dir);
  pane.start("sh " + (d / "run.sh").string());
  // The probe writes its pid file only after drawing its first frame, writing to a temporary name
  // and renaming it, so the file is never read half-written.
  ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(d / "pid"); })) << "the probe did not start";
  // "1 0" means the alternate screen is on and the cursor is hidden, which is the state the
  // probe's first frame leaves behind.
  ASSERT_TRUE(wait_for([&] { return pane.display("#{alternate_on} #{cursor_flag}") == "1 0"; }))
      << "the probe did not take over: " << pane.display("#{alternate_on} #{cursor_flag}");
  const pid_t pid = std::stoi(read_file(d / "pid"));
  switch (how) {
    case Exit::Quit: pane.send_key("q"); break;
    // The signals go straight to the probe's pid, not to the shell that runs the script.
    case Exit::Term: ::kill(pid, SIGTERM); break;
    case Exit::Hup: ::kill(pid, SIGHUP); break;
    case Exit::Abort: pane.send_key("a"); break;
    case Exit::WorkerThrow: pane.send_key("t"); break;
  }
  ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(d / "done"); })) << "the probe did not end";
  EXPECT_TRUE(wait_for([&] { return pane.display("#{alternate_on} #{cursor_flag}") == "0 1"; }, 10s))
      << pane.display("#{alternate_on} #{cursor_flag}");
  const std::string before = read_file(d / "before"), after = read_file(d / "after");
  EXPECT_FALSE(before.empty());
  // Requiring before to be non-empty keeps two failed reads from passing as equal.
  EXPECT_EQ(after, before);
}

TEST(TerminalRestore, AfterQuit) { check_exit_path(Exit::Quit); }
TEST(TerminalRestore, AfterSigterm) { check_exit_path(Exit::Term); }
TEST(TerminalRestore, AfterSighup) { check_exit_path(Exit::Hup); }
TEST(TerminalRestore, AfterAbort) { check_exit_path(Exit::Abort); }
TEST(TerminalRestore, AfterExceptionInWorkerThread) { check_exit_path(Exit::WorkerThrow); }

}  // namespace
