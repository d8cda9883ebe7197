/*
 * Gives the interface a clipboard made of a copy closure and a paste closure, built for the first
 * backend whose conditions hold in the process environment. Wayland and X11 closures run helper
 * programs through run_program with a two-second limit. The OSC 52 closure writes an escape
 * sequence straight to a terminal descriptor and cannot paste. run_program spawns the helper with
 * its standard input on a pipe, its standard output on a pipe only when capturing, and standard
 * error sent to /dev/null. It then pumps both pipes with poll until they close or the deadline
 * passes, and reap collects the child or kills it.
 */
#include "tui/clipboard.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <thread>

#include "codec/bytes.hpp"

// Passed to posix_spawnp so the helper sees this process's environment, including the display
// variables the backend choice was made from.
extern char** environ;

namespace vorn::tui {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Copies and pastes both wait at most this long for the helper program.
constexpr auto kHelperLimit = std::chrono::seconds(2);

// An empty value counts as unset, so an exported but empty DISPLAY does not select X11.
bool env_set(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

// Splits PATH on ':' and tests each entry for an executable file, so "/usr/bin::/bin" checks
// /usr/bin/prog and then /bin/prog. The empty entry is skipped, not read as the current directory,
// and an unset PATH finds nothing.
bool on_path(std::string_view program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string_view rest = path;
  while (true) {
    const auto colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    if (!dir.empty()) {
      const std::string candidate = std::string(dir) + "/" + std::string(program);
      if (::access(candidate.c_str(), X_OK) == 0) return true;
    }
    // The last segment has no colon after it, so the search ends once it has been tried.
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

// Owns one descriptor, with -1 meaning none. reset closes the descriptor and sets -1, so an early
// reset and the later destructor never close it twice. Copying is deleted so only one owner closes
// it.
struct Fd {
  int fd = -1;
  explicit Fd(int f = -1) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// A write to a pipe whose reader has gone must not kill the interface: SIGPIPE
// is held back on this thread while we write and dropped afterwards.
class SigpipeGuard {
 public:
  // The pending set is taken before blocking, so the destructor can tell a SIGPIPE that was
  // already pending from one raised by our own writes.
  SigpipeGuard() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigpending(&pending_before_);
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~SigpipeGuard() {
    // Only when none was pending beforehand are queued SIGPIPEs consumed with a zero timeout.
    // Otherwise restoring the old mask would deliver them; a SIGPIPE that was pending earlier is
    // left alone.
    if (!sigismember(&pending_before_, SIGPIPE)) {
      const timespec zero{};
      while (sigtimedwait(&pipe_, nullptr, &zero) > 0) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;

 private:
  sigset_t pipe_{};
  sigset_t old_{};
  sigset_t pending_before_{};
};

// Clamped at zero because poll treats a negative timeout as waiting forever.
int remaining_ms(SteadyClock::time_point until) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - SteadyClock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Waits for the child until the deadline; kills it after that. The exit status, or -1 when it was killed.
int reap(pid_t pid, SteadyClock::time_point until) {
  // Polls with WNOHANG every 5 ms instead of blocking, so the deadline can be enforced. If the
  // caller passes the current time, the child is checked once and then killed.
  int status = 0;
  for (;;) {
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    // Death by a signal, or a waitpid failure other than EINTR, gives 128, which the caller
    // reports as a nonzero exit status.
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    if (r < 0 && errno != EINTR) return 128;
    if (SteadyClock::now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return -1;
}

std::string program_name(const std::vector<std::string>& argv) { return argv.empty() ? "" : argv[0]; }

// Frames the encoded text as ESC "]52;c;" … BEL and loops until every byte is written, retrying on
// EINTR. A zero-byte write or any other error ends with an error message.
std::expected<void, std::string> write_osc52(int fd, std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::string sequence = "\x1b]52;c;" + vorn_codec::base64_encode(std::span(bytes, text.size())) + "\x07";
  std::string_view rest = sequence;
  while (!rest.empty()) {
    const ssize_t w = ::write(fd, rest.data(), rest.size());
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return std::unexpected(std::string("the terminal did not take the text"));
    rest.remove_prefix(static_cast<std::size_t>(w));
  }
  return {};
}

}  // namespace

std::expected<std::string, std::string> run_program(const std::vector<std::string>& argv, std::string_view input,
                                                    bool capture_output, std::chrono::milliseconds limit) {
  const std::string name = program_name(argv);
  // The name is computed first so error messages can use it; an empty argv is rejected before any
  // pipe is made.
  if (argv.empty()) return std::unexpected(std::string("no program"));
  int in_pipe[2];
  int out_pipe[2] = {-1, -1};
  // O_CLOEXEC keeps these pipe ends out of the child except where dup2 installs them as its
  // standard descriptors.
  if (::pipe2(in_pipe, O_CLOEXEC) != 0) return std::unexpected("cannot start " + name);
  Fd in_read(in_pipe[0]);
  Fd in_write(in_pipe[1]);
  // Without capture the output pipe is never created, so out_read and out_write hold -1 and the
  // loop ignores them.
  if (capture_output && ::pipe2(out_pipe, O_CLOEXEC) != 0) return std::unexpected("cannot start " + name);
  Fd out_read(out_pipe[0]);
  Fd out_write(out_pipe[1]);

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_adddup2(&files, in_read.fd, 0);
  if (capture_output) {
    posix_spawn_file_actions_adddup2(&files, out_write.fd, 1);
  } else {
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  // Its own session: a helper that stays behind to serve the selection gets no terminal signals.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  std::vector<char*> args;
  // posix_spawnp takes non-const pointers; the strings in argv outlive the call.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, args[0], &files, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return std::unexpected("cannot start " + name);
  // The parent drops the child's ends. Otherwise out_read would never see EOF when the child
  // exits, and the child would never see EOF on stdin.
  in_read.reset();
  out_write.reset();

  const auto until = SteadyClock::now() + limit;
  std::string output;
  {
    SigpipeGuard guard;
    ::fcntl(in_write.fd, F_SETFL, ::fcntl(in_write.fd, F_GETFL) | O_NONBLOCK);
    std::string_view pending = input;
    // With nothing to send, stdin closes at once so the helper sees EOF immediately.
    if (pending.empty()) in_write.reset();
    while ((in_write.fd >= 0 || out_read.fd >= 0) && SteadyClock::now() < until) {
      pollfd fds[2];
      nfds_t n = 0;
      if (in_write.fd >= 0) fds[n++] = {in_write.fd, POLLOUT, 0};
      if (out_read.fd >= 0) fds[n++] = {out_read.fd, POLLIN, 0};
      const int ready = ::poll(fds, n, remaining_ms(until));
      // A timeout or poll error leaves whichever descriptor is still open, and that marks the run
      // as unfinished.
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      for (nfds_t i = 0; i < n; ++i) {
        if (fds[i].revents == 0) continue;
        if (fds[i].fd == in_write.fd) {
          const ssize_t w = ::write(in_write.fd, pending.data(), pending.size());
          if (w > 0) pending.remove_prefix(static_cast<std::size_t>(w));
          // Closing stdin after the last byte signals EOF. A hard error such as EPIPE, which
          // arrives without killing us because SIGPIPE is blocked, also closes it.
          if ((w < 0 && errno != EAGAIN && errno != EINTR) || pending.empty()) in_write.reset();
        } else {
          char buf[4096];
          const ssize_t r = ::read(out_read.fd, buf, sizeof buf);
          if (r > 0) {
            output.append(buf, static_cast<std::size_t>(r));
          } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
            out_read.reset();
          }
        }
      }
    }
  }
  const bool unfinished = in_write.fd >= 0 || out_read.fd >= 0;
  in_write.reset();
  out_read.reset();
  // An unfinished run is reaped with a deadline of now, so it is killed at once unless it has
  // already exited. A finished run gets whatever time remains.
  const int status = reap(pid, unfinished ? SteadyClock::now() : until);
  if (unfinished || status < 0) {
    // The limit is printed as whole seconds by integer division: 2000 ms shows as "2 s", and 500
    // ms would show as "0 s".
    return std::unexpected(name + " did not finish within " + std::to_string(limit.count() / 1000) + " s");
  }
  if (status != 0) return std::unexpected(name + " exited with status " + std::to_string(status));
  return output;
}

ClipboardEnvironment current_clipboard_environment() {
  return {env_set("WAYLAND_DISPLAY"), env_set("DISPLAY"), ::isatty(STDOUT_FILENO) == 1, on_path};
}

// Tried in order Wayland, X11, terminal. For example, a set WAYLAND_DISPLAY without wl-paste,
// together with a set DISPLAY and xclip on PATH, gives X11. The has lambda also treats an empty
// has_program as finding nothing.
std::optional<ClipboardBackend> choose_clipboard_backend(const ClipboardEnvironment& env) {
  const auto has = [&env](std::string_view p) { return env.has_program && env.has_program(p); };
  if (env.wayland_display && has("wl-copy") && has("wl-paste")) return ClipboardBackend::Wayland;
  if (env.x_display && has("xclip")) return ClipboardBackend::X11;
  if (env.stdout_is_terminal) return ClipboardBackend::Osc52;
  return std::nullopt;
}

Clipboard make_clipboard(ClipboardBackend backend, int terminal_fd) {
  using Set = std::expected<void, std::string>;
  using Get = std::expected<std::string, std::string>;
  // Copies discard the helper's output, so only a clean exit within the limit counts as success.
  const auto copy_with = [](std::vector<std::string> argv) {
    return [argv = std::move(argv)](std::string_view text) -> Set {
      auto done = run_program(argv, text, false, kHelperLimit);
      if (!done) return std::unexpected(done.error());
      return {};
    };
  };
  // Pastes send empty input, so the helper's stdin closes immediately, and they return everything
  // it printed.
  const auto paste_with = [](std::vector<std::string> argv) {
    return [argv = std::move(argv)]() -> Get { return run_program(argv, {}, true, kHelperLimit); };
  };
  switch (backend) {
    case ClipboardBackend::Wayland:
      return {copy_with({"wl-copy"}), paste_with({"wl-paste", "--no-newline"})};
    case ClipboardBackend::X11:
      return {copy_with({"xclip", "-selection", "clipboard", "-in"}),
              paste_with({"xclip", "-selection", "clipboard", "-out"})};
    case ClipboardBackend::Osc52:
      return {[terminal_fd](std::string_view text) -> Set { return write_osc52(terminal_fd, text); },
              []() -> Get { return std::unexpected(std::string("the terminal clipboard cannot be read")); }};
  }
  // Reached only for a value outside the enum; the result has empty functions.
  return {};
}

std::optional<Clipboard> open_system_clipboard() {
  const auto backend = choose_clipboard_backend(current_clipboard_environment());
  if (!backend) return std::nullopt;
  // Standard output is used for OSC 52 because that backend is chosen only when standard output is
  // a terminal.
  return make_clipboard(*backend, STDOUT_FILENO);
}

}  // namespace vorn::tui
