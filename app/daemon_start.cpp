#include "daemon_start.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <optional>
#include <sstream>
#include <thread>

#include "client/socket_paths.hpp"
#include "client/unix_connect.hpp"
#include "core/shell_word.hpp"
#include "spawn_detached.hpp"
#include "telemetry/subscriber.hpp"

namespace vorn {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kAnswerChecks = 50;
constexpr auto kBetweenChecks = std::chrono::milliseconds(100);
// What is kept of the started daemon's standard error: its last words fit.
constexpr std::size_t kSaidLimit = 64 * 1024;

struct Word {
  std::string text;
  bool path = false;  // quoted when printed
};

std::vector<Word> daemon_words(const Cli& cli, const std::filesystem::path& socket_dir) {
  std::vector<Word> words;
  auto pass = [&words](const char* option, const std::optional<std::filesystem::path>& value) {
    if (!value) return;
    words.push_back({option});
    words.push_back({value->string(), true});
  };
  pass("--config-dir", cli.config_dir);
  pass("--data-dir", cli.data_dir);
  pass("--log-file", cli.log_file);
  if (cli.log_level) {
    words.push_back({"--log-level"});
    words.push_back({std::string(log_level_name(*cli.log_level))});
  }
  words.push_back({"daemon"});
  words.push_back({"--socket-dir"});
  words.push_back({socket_dir.string(), true});
  return words;
}

// What the started daemon wrote to its standard error while it was awaited.
class StartReport {
 public:
  StartReport() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    read_ = fds[0];
    write_ = fds[1];
  }
  ~StartReport() {
    for (int fd : {read_, write_})
      if (fd >= 0) ::close(fd);
  }
  StartReport(const StartReport&) = delete;
  StartReport& operator=(const StartReport&) = delete;

  // The end the daemon writes to (none: the null device).
  int daemon_end() const { return write_; }
  // Once the daemon has its copy.
  void started() {
    if (write_ >= 0) ::close(write_);
    write_ = -1;
  }
  // Reads what is there, waiting at most `wait`; true once the daemon has
  // closed its end (it ended), then sleeps the rest of `wait` like a poll.
  void read_for(std::chrono::milliseconds wait) {
    const auto until = Clock::now() + wait;
    while (!ended_ && read_ >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
      if (left.count() <= 0) return;
      pollfd p{read_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return;
      char buf[4096];
      const ssize_t n = ::read(read_, buf, sizeof buf);
      if (n <= 0) {
        ended_ = true;
        break;
      }
      said_.append(buf, static_cast<std::size_t>(n));
      if (said_.size() > kSaidLimit) said_.erase(0, said_.size() - kSaidLimit);
    }
    std::this_thread::sleep_until(until);
  }
  bool ended() const { return ended_; }
  const std::string& said() const { return said_; }

 private:
  int read_ = -1;
  int write_ = -1;
  bool ended_ = false;
  std::string said_;
};

// The daemon's own words on why it stopped: its last "Error: " line and the
// commands printed after it; of a daemon still running, its error log lines.
std::string own_words(const StartReport& report) {
  std::vector<std::string> lines;
  std::istringstream said(report.said());
  for (std::string line; std::getline(said, line);) lines.push_back(line);
  const auto last_error = std::find_if(lines.rbegin(), lines.rend(),
                                       [](const std::string& line) { return line.starts_with("Error: "); });
  std::vector<std::string> kept;
  if (last_error != lines.rend()) {
    kept.assign(std::prev(last_error.base()), lines.end());
  } else {
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(kept),
                 [](const std::string& line) { return line.find("\"level\":\"ERROR\"") != std::string::npos; });
  }
  std::string text;
  for (const auto& line : kept) text += "\n  " + line;
  return text;
}

std::string why_not(bool spawned, const StartReport& report, const std::filesystem::path& socket_dir) {
  if (!spawned) return "Failed to start daemon: " + own_executable() + " could not be run.";
  const std::string words = own_words(report);
  if (report.ended()) return words.empty() ? "Failed to start daemon: it ended without saying why." : "Failed to start daemon. It said:" + words;
  const std::string late = "Failed to start daemon: it did not answer in " + socket_dir.string() + " within 5 s.";
  return words.empty() ? late : late + " It said:" + words;
}

}  // namespace

std::vector<std::string> daemon_start_argv(const Cli& cli, const std::filesystem::path& socket_dir) {
  std::vector<std::string> argv{own_executable()};
  for (auto& word : daemon_words(cli, socket_dir)) argv.push_back(std::move(word.text));
  return argv;
}

std::string daemon_start_command(const Cli& cli, const std::filesystem::path& socket_dir) {
  std::string command = "vorn";
  for (const auto& word : daemon_words(cli, socket_dir))
    command += " " + (word.path ? vorn_core::shell_word(word.text) : word.text);
  return command;
}

bool daemon_listens(const std::filesystem::path& socket_dir) {
  if (!ziza_dodezi::is_daemon_running(socket_dir)) return false;
  const auto address = ziza_dodezi::unix_address(socket_dir / "vorn.sock");
  if (!address) return false;
  // Without waiting: a suspended daemon's queue may be full, and a blocking
  // connect would wait for it for ever.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const ziza_dodezi::ConnectStep step = ziza_dodezi::connect_now(fd, *address).step;
  ::close(fd);
  switch (step) {
    case ziza_dodezi::ConnectStep::Connected:
    case ziza_dodezi::ConnectStep::NotTaken:
      return true;
    case ziza_dodezi::ConnectStep::Failed:
      return false;
  }
  return false;
}

std::expected<void, std::string> ensure_daemon(const Cli& cli, const std::filesystem::path& socket_dir) {
  if (daemon_listens(socket_dir)) return {};
  vorn_telemetry::info("vorn", "Daemon not running, auto-starting...");
  StartReport report;
  const bool spawned = spawn_detached(daemon_start_argv(cli, socket_dir), report.daemon_end());
  report.started();
  if (spawned) {
    for (int check = 0; check < kAnswerChecks; ++check) {
      if (daemon_listens(socket_dir)) return {};
      report.read_for(kBetweenChecks);
    }
  }
  if (daemon_listens(socket_dir)) return {};
  return std::unexpected(why_not(spawned, report, socket_dir) + "\nStart it manually with:\n" +
                         daemon_start_command(cli, socket_dir));
}

}  // namespace vorn
