// The system clipboard as this interface reaches it on Linux, chosen once at
// start: wl-copy/wl-paste under Wayland, xclip under X, OSC 52 through the
// terminal (copy only), else none.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::tui {

// The system clipboard's two operations (open_system_clipboard opens it).
struct Clipboard {
  std::function<std::expected<void, std::string>(std::string_view)> set_text;
  std::function<std::expected<std::string, std::string>()> get_text;
};

enum class ClipboardBackend : std::uint8_t { Wayland, X11, Osc52 };

// What the choice looks at; filled from the process by `current_clipboard_environment`.
struct ClipboardEnvironment {
  bool wayland_display = false;  // WAYLAND_DISPLAY set and not empty
  bool x_display = false;        // DISPLAY set and not empty
  bool stdout_is_terminal = false;
  std::function<bool(std::string_view)> has_program;  // found on PATH
};

ClipboardEnvironment current_clipboard_environment();

// Wayland needs both wl-copy and wl-paste, X needs xclip; absent when nothing fits.
std::optional<ClipboardBackend> choose_clipboard_backend(const ClipboardEnvironment& env);

// The clipboard operations of a backend. OSC 52 writes to `terminal_fd`.
Clipboard make_clipboard(ClipboardBackend backend, int terminal_fd);

// The text itself up to 20 bytes, else its longest prefix of at most 20 bytes
// ending on a character boundary, then "...".
std::string copy_preview(std::string_view text);

// The backend for this process, or none.
std::optional<Clipboard> open_system_clipboard();

// Runs a program (no shell), feeds it `input` on standard input and returns its
// standard output; standard error goes nowhere. Killed when it outlasts `limit`.
std::expected<std::string, std::string> run_program(const std::vector<std::string>& argv, std::string_view input,
                                                    bool capture_output, std::chrono::milliseconds limit);

}  // namespace vorn::tui
