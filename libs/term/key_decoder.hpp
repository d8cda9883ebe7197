// Bytes from the terminal to key events, without terminfo:
//   - UTF-8 characters, also when split across reads;
//   - C0 keys: 0x0D Enter, 0x0A Ctrl+j, 0x09 Tab, 0x7F and 0x08 Backspace,
//     0x00 Ctrl+Space, 0x01-0x1A Ctrl+a..z, 0x1C-0x1F Ctrl+4..7;
//   - ESC followed by a key within 25 ms: that key with Alt; a lone ESC becomes
//     Escape once 25 ms have passed without a further byte;
//   - CSI and SS3 keys: arrows, Home, End, Insert, Delete, PageUp, PageDown,
//     F1-F12, back-tab, with xterm modifier parameters ("CSI 1;5A");
//   - the extended forms "CSI code;mods u" and "CSI 27;mods;code ~", the only
//     ones in which Ctrl+m (or Ctrl+i, Ctrl+[) differs from Enter (Tab, Escape).
// Releases and repeats, mouse, focus and paste reports and unknown sequences
// are dropped.
#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "config/key_combo.hpp"

namespace vorn_term {

class KeyDecoder {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kEscapeTimeout{25};

  // Takes bytes read at `now`.
  void feed(std::string_view bytes, Clock::time_point now);
  // The next complete key, if any; a lone ESC counts as complete once
  // kEscapeTimeout has passed since its arrival.
  std::optional<vorn_config::KeyEvent> next(Clock::time_point now);
  // When a pending ESC resolves without further input; none when nothing waits.
  std::optional<Clock::time_point> deadline() const;

 private:
  void decode(bool flush);
  // Length of the key at the start of pending_, 0 when incomplete; appends the
  // event (if any) to ready_.
  std::size_t decode_one(std::string_view s, bool flush);
  std::size_t decode_csi(std::string_view s, bool alt);
  std::size_t decode_plain(std::string_view s, bool alt, bool flush);

  // Skips the rest of a dropped overlong CSI sequence; 0 when none is being
  // skipped. Where the bytes of a read end must not change which keys come out.
  std::size_t skip_overlong(std::string_view s);

  std::string pending_;
  // Inside a dropped overlong CSI sequence: 1 in its parameters, 2 in its
  // intermediates, 0 when not in one.
  int overlong_phase_ = 0;
  Clock::time_point esc_at_{};
  std::deque<vorn_config::KeyEvent> ready_;
};

// Decodes a whole byte string as if it arrived at once and then went quiet
// (tests and fuzzing).
std::deque<vorn_config::KeyEvent> decode_all(std::string_view bytes);

}  // namespace vorn_term
