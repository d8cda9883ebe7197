// The backend over a pseudo-terminal: what it writes on entry, per frame and on
// restore, and one key per poll.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "term/paragraph.hpp"
#include "term/terminal.hpp"

namespace {

using namespace std::chrono_literals;
using vorn_term::Terminal;

// Everything the terminal side wrote, waiting up to `quiet` for more.
std::string drain(int master, std::chrono::milliseconds quiet = 200ms) {
  std::string out;
  for (;;) {
    struct pollfd p {master, POLLIN, 0};
    // Returns what has been read once no byte arrives within the quiet window, or when poll or
    // read fails or read hits end of file.
    if (::poll(&p, 1, static_cast<int>(quiet.count())) <= 0) return out;
    char buf[4096];
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) return out;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

// Opens a 20-column, 5-row pseudo-terminal; the slave side is what the Terminal takes over. If
// openpty fails, the test binary aborts.
struct Pty {
  int master = -1, slave = -1;
  Pty() {
    struct winsize ws {};
    ws.ws_row = 5;
    ws.ws_col = 20;
    if (::openpty(&master, &slave, nullptr, nullptr, &ws) != 0) std::abort();
  }
  ~Pty() {
    ::close(master);
    ::close(slave);
  }
};

TEST(TerminalBackend, EnterDrawPollRestore) {
  Pty pty;
  struct termios before {};
  ASSERT_EQ(::tcgetattr(pty.slave, &before), 0);
  {
    auto t = Terminal::enter(pty.slave, pty.slave);
    ASSERT_TRUE(t);
    // The entry bytes must match exactly; restore later has to write the matching undo sequence.
    EXPECT_EQ(drain(pty.master), "\x1b[?1049h\x1b[2J\x1b[?25l\x1b[>1u");
    struct termios raw {};
    ASSERT_EQ(::tcgetattr(pty.slave, &raw), 0);
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(raw.c_iflag & ICRNL, 0u);  // Enter arrives as 0x0D
    // A second enter while the first Terminal is live must fail: the claim on the terminal is held
    // by only one Terminal at a time.
    EXPECT_FALSE(Terminal::enter(pty.slave, pty.slave)) << "only one at a time";

    auto size = (*t)->size();
    ASSERT_TRUE(size);
    EXPECT_EQ(*size, (vorn_term::Rect{0, 0, 20, 5}));

    auto draw = [&] {
      return (*t)->draw([](vorn_term::Frame& f) {
        f.render_widget(vorn_term::Paragraph(vorn_term::Text(vorn_term::Line("hello"))), f.area());
      });
    };
    ASSERT_TRUE(draw());
    const std::string frame = drain(pty.master);
    // Every written frame is wrapped in the set and reset of private mode 2026.
    EXPECT_EQ(frame.rfind("\x1b[?2026h", 0), 0u);
    EXPECT_TRUE(frame.ends_with("\x1b[?2026l"));
    EXPECT_NE(frame.find("hello"), std::string::npos);
    ASSERT_TRUE(draw());
    EXPECT_EQ(drain(pty.master, 100ms), "") << "an unchanged frame writes nothing";

    // Five bytes go in: "a", a carriage return and a three-byte arrow sequence. Each poll must
    // return exactly one key. The fourth poll then succeeds but returns no key, which is why k4 is
    // tested for success and *k4 for emptiness.
    ASSERT_EQ(::write(pty.master, "a\r\x1b[A", 5), 5);
    auto k1 = (*t)->poll_key(2000ms);
    auto k2 = (*t)->poll_key(2000ms);
    auto k3 = (*t)->poll_key(2000ms);
    auto k4 = (*t)->poll_key(20ms);
    ASSERT_TRUE(k1 && *k1 && k2 && *k2 && k3 && *k3 && k4);
    EXPECT_EQ((*k1)->ch, U'a');
    EXPECT_EQ((*k2)->code, vorn_config::KeyCode::Enter);
    EXPECT_EQ((*k3)->code, vorn_config::KeyCode::Up);
    EXPECT_FALSE(*k4);

    // A lone ESC waits out its 25 ms across polls and then is Escape.
    ASSERT_EQ(::write(pty.master, "\x1b", 1), 1);
    std::optional<vorn_config::KeyEvent> esc;
    const auto end = std::chrono::steady_clock::now() + 5s;
    // A poll returns no key until the ESC's wait has passed, so this loop keeps polling under a
    // 5-second ceiling.
    while (!esc && std::chrono::steady_clock::now() < end) {
      auto k = (*t)->poll_key(16ms);
      ASSERT_TRUE(k);
      esc = *k;
    }
    ASSERT_TRUE(esc);
    EXPECT_EQ(esc->code, vorn_config::KeyCode::Escape);
    // No later byte came to join the ESC, so it must not turn into an Alt combination.
    EXPECT_FALSE(esc->alt);

    EXPECT_TRUE((*t)->restore());
    EXPECT_EQ(drain(pty.master), "\x1b[<u\x1b[?2026l\x1b[0m\x1b[H\x1b[2J\x1b[?25h\x1b[?1049l");
    EXPECT_TRUE((*t)->restore());  // a second time: nothing
    EXPECT_EQ(drain(pty.master, 50ms), "");
  }
  // Once the Terminal is destroyed at the end of the scope, all four termios flag words must equal
  // what they held before entry.
  struct termios after {};
  ASSERT_EQ(::tcgetattr(pty.slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  // The claim is free again.
  auto again = Terminal::enter(pty.slave, pty.slave);
  EXPECT_TRUE(again);
}

// A pipe is not a tty, so enter must refuse it with NotATerminal instead of writing to it.
TEST(TerminalBackend, RefusesWhatIsNotATerminal) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  auto t = Terminal::enter(fds[0], fds[1]);
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error(), vorn_term::TermError::NotATerminal);
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
