// The terminal backend: raw mode, alternate screen, hidden cursor and the
// keyboard protocol's disambiguate flag (so Ctrl+m is told from Enter) while
// the interface runs; frames drawn in one write inside synchronized-update
// brackets; one key per poll.
//
// Restoring (pop the keyboard flag, end a synchronized update, reset SGR, show
// the cursor, leave the alternate screen, put the saved termios back) is one
// idempotent step. It runs from the destructor, from `restore`, from a
// std::set_terminate handler, at exit, when entering fails half-way, and from an
// async-signal-safe handler (write(2) and tcsetattr only) for SIGTERM, SIGHUP, SIGINT,
// SIGQUIT, SIGABRT, SIGSEGV and SIGBUS, which then re-raises the signal.
//
// Use:
//   auto term = vorn_term::Terminal::enter();  // gives the terminal back when destroyed
//   if (!term) return error_text(term.error());
//   while (!quit) {
//     if (auto r = (*term)->draw([&](vorn_term::Frame& f) { draw_everything(f); }); !r) ...;
//     auto key = (*term)->poll_key(std::chrono::milliseconds(16));
//     if (!key) ...;                  // a terminal error ends the loop
//     if (*key) handle(**key);        // at most one key per pass
//   }
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "config/key_combo.hpp"
#include "term/frame.hpp"
#include "term/key_decoder.hpp"
#include "term/renderer.hpp"

namespace vorn_term {

enum class TermError : std::uint8_t { NotATerminal, AlreadyActive, RawMode, Write, Size, Poll, Read };
std::string_view error_text(TermError e);

class Terminal {
 public:
  // Takes over the terminal on `in_fd` / `out_fd`; only one at a time.
  static std::expected<std::unique_ptr<Terminal>, TermError> enter(int in_fd = 0, int out_fd = 1);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Gives the terminal back; later calls do nothing. Fails when the restore
  // sequence could not be written or the saved mode not set back (both are tried).
  std::expected<void, TermError> restore();

  // Columns and rows (TIOCGWINSZ) as a rectangle at the origin.
  std::expected<Rect, TermError> size() const;

  // Draws one frame with `draw(Frame&)` and writes what changed in one write,
  // inside synchronized-update brackets; an unchanged frame writes nothing.
  template <class DrawFn>
  std::expected<void, TermError> draw(DrawFn&& draw) {
    auto area = size();
    if (!area) return std::unexpected(area.error());
    Frame frame(screen_.begin_frame(*area));
    draw(frame);
    return flush_frame(frame.cursor());
  }

  // Waits up to `timeout` for input and returns at most one key. A lone ESC
  // waits its 25 ms across calls.
  std::expected<std::optional<vorn_config::KeyEvent>, TermError> poll_key(std::chrono::milliseconds timeout);

  // After something else wrote to the screen: the next frame repaints it all.
  void invalidate() { screen_.invalidate(); }

 private:
  Terminal(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {}
  std::expected<void, TermError> flush_frame(const std::optional<Screen::CursorPos>& cursor);

  int in_fd_;
  int out_fd_;
  bool active_ = true;
  Screen screen_;
  KeyDecoder decoder_;
  std::string frame_bytes_;
  std::string out_;
};

// The restore step on its own, for crash paths of the program (async-signal-safe;
// does nothing when no Terminal is active).
void restore_terminal_now() noexcept;

}  // namespace vorn_term
