#include "term/terminal.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <exception>

namespace vorn_term {

std::string_view error_text(TermError e) {
  switch (e) {
    case TermError::NotATerminal: return "standard input is not a terminal";
    case TermError::AlreadyActive: return "the terminal is already in use";
    case TermError::RawMode: return "cannot switch the terminal to raw mode";
    case TermError::Write: return "cannot write to the terminal";
    case TermError::Size: return "cannot read the terminal size";
    case TermError::Poll: return "cannot wait for terminal input";
    case TermError::Read: return "cannot read terminal input";
  }
  return "terminal error";
}

namespace {

constexpr std::string_view kEnterSeq =
    "\x1b[?1049h"  // alternate screen
    "\x1b[2J"      // clear
    "\x1b[?25l"    // hide the cursor
    "\x1b[>1u";    // push the keyboard protocol's disambiguate flag
constexpr char kRestoreSeq[] =
    "\x1b[<u"      // pop the keyboard flag
    "\x1b[?2026l"  // end a synchronized update cut short
    "\x1b[0m"      // reset SGR
    "\x1b[H\x1b[2J"  // blank the alternate screen, cursor home: tmux resizes it to the size
                     // the shell's screen was saved at and would keep the interface's rows
    "\x1b[?25h"    // show the cursor
    "\x1b[?1049l";  // leave the alternate screen

// SIGINT too: in raw mode a typed Ctrl+C is a key, so a SIGINT comes from kill.
constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS};

// What the restore step needs, readable from a signal handler. Written only by
// enter() before `g_active` is set and read after it is claimed.
struct termios g_saved;
int g_in_fd = -1;
int g_out_fd = -1;
std::atomic<bool> g_active{false};
struct sigaction g_old_actions[std::size(kSignals)];
std::terminate_handler g_old_terminate = nullptr;
std::atomic<bool> g_atexit_registered{false};

bool write_all_raw(int fd, const char* p, std::size_t n) noexcept {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

enum class RestoreOutcome : std::uint8_t { NothingToDo, Restored, WriteFailed, ModeFailed };

// Both steps are tried even when the first fails.
RestoreOutcome restore_once() noexcept {
  bool expected = true;
  if (!g_active.compare_exchange_strong(expected, false)) return RestoreOutcome::NothingToDo;
  const int saved_errno = errno;
  const bool wrote = write_all_raw(g_out_fd, kRestoreSeq, sizeof(kRestoreSeq) - 1);
  const bool mode = ::tcsetattr(g_in_fd, TCSAFLUSH, &g_saved) == 0;
  errno = saved_errno;
  if (!mode) return RestoreOutcome::ModeFailed;
  return wrote ? RestoreOutcome::Restored : RestoreOutcome::WriteFailed;
}

void on_fatal_signal(int sig) {
  (void)restore_once();
  // SA_RESETHAND put the default action back; SA_NODEFER lets it through now.
  ::raise(sig);
}

void on_terminate() {
  (void)restore_once();
  if (g_old_terminate) g_old_terminate();
  std::abort();
}

void on_exit() { (void)restore_once(); }

void install_hooks() {
  struct sigaction sa {};
  sa.sa_handler = on_fatal_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &sa, &g_old_actions[i]);
  g_old_terminate = std::set_terminate(on_terminate);
  bool registered = false;
  if (g_atexit_registered.compare_exchange_strong(registered, true)) std::atexit(on_exit);
}

void remove_hooks() {
  for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &g_old_actions[i], nullptr);
  std::set_terminate(g_old_terminate);
  g_old_terminate = nullptr;
}

bool write_all(int fd, std::string_view s) { return write_all_raw(fd, s.data(), s.size()); }

// The claim on the terminal, so that only one Terminal exists at a time.
std::atomic<bool> g_claimed{false};

}  // namespace

void restore_terminal_now() noexcept { (void)restore_once(); }

std::expected<std::unique_ptr<Terminal>, TermError> Terminal::enter(int in_fd, int out_fd) {
  bool was = false;
  if (!g_claimed.compare_exchange_strong(was, true)) return std::unexpected(TermError::AlreadyActive);
  struct termios saved {};
  if (!::isatty(in_fd) || ::tcgetattr(in_fd, &saved) != 0) {
    g_claimed = false;
    return std::unexpected(TermError::NotATerminal);
  }
  g_saved = saved;
  g_in_fd = in_fd;
  g_out_fd = out_fd;
  install_hooks();
  g_active = true;
  std::unique_ptr<Terminal> t(new Terminal(in_fd, out_fd));

  struct termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(in_fd, TCSAFLUSH, &raw) != 0) return std::unexpected(TermError::RawMode);  // ~Terminal restores
  if (!write_all(out_fd, kEnterSeq)) return std::unexpected(TermError::Write);
  return t;
}

Terminal::~Terminal() { (void)restore(); }

std::expected<void, TermError> Terminal::restore() {
  if (!active_) return {};
  active_ = false;
  const RestoreOutcome outcome = restore_once();
  remove_hooks();
  g_claimed = false;
  switch (outcome) {
    case RestoreOutcome::NothingToDo:
    case RestoreOutcome::Restored:
      return {};
    case RestoreOutcome::WriteFailed:
      return std::unexpected(TermError::Write);
    case RestoreOutcome::ModeFailed:
      return std::unexpected(TermError::RawMode);
  }
  return {};
}

std::expected<Rect, TermError> Terminal::size() const {
  struct winsize ws {};
  if (::ioctl(out_fd_, TIOCGWINSZ, &ws) != 0) return std::unexpected(TermError::Size);
  return Rect{0, 0, ws.ws_col, ws.ws_row};
}

std::expected<void, TermError> Terminal::flush_frame(const std::optional<Screen::CursorPos>& cursor) {
  frame_bytes_.clear();
  screen_.end_frame(cursor, frame_bytes_);
  if (frame_bytes_.empty()) return {};
  // Once the terminal was given back (a crash on another thread, a signal), no
  // frame may reach it again.
  if (!g_active.load()) return {};
  out_.clear();
  out_.append("\x1b[?2026h");
  out_.append(frame_bytes_);
  out_.append("\x1b[?2026l");
  if (!write_all(out_fd_, out_)) return std::unexpected(TermError::Write);
  return {};
}

std::expected<std::optional<vorn_config::KeyEvent>, TermError> Terminal::poll_key(std::chrono::milliseconds timeout) {
  using Clock = KeyDecoder::Clock;
  const auto end = Clock::now() + timeout;
  for (;;) {
    const auto now = Clock::now();
    if (auto e = decoder_.next(now)) return e;
    if (now >= end) return std::nullopt;  // a pending ESC resolves on a later call
    auto until = end;
    if (auto d = decoder_.deadline(); d && *d < until) until = *d;
    const auto wait_us = std::chrono::duration_cast<std::chrono::microseconds>(until - now).count();
    struct pollfd p {in_fd_, POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(wait_us > 0 ? (wait_us + 999) / 1000 : 0));
    if (r < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(TermError::Poll);
    }
    if (r == 0) continue;
    if (p.revents & (POLLERR | POLLNVAL)) return std::unexpected(TermError::Poll);
    char buf[4096];
    const ssize_t n = ::read(in_fd_, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return std::unexpected(TermError::Read);
    }
    if (n == 0) return std::unexpected(TermError::Read);  // the terminal went away
    decoder_.feed(std::string_view(buf, static_cast<std::size_t>(n)), Clock::now());
  }
}

}  // namespace vorn_term
