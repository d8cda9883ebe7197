// A tab's own status line: one message with its kind, shown until its time is
// up (5 s for a success, 10 for a warning, 15 for an error) or it is replaced.
// The same times hold for the interface's notice (notice.hpp): message_due
// below is the one place they are counted.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "tui/clock.hpp"

namespace vorn::tui {

// A status message's kind sets its prefix and colour: Success "[OK] " green,
// Warning "[!] " yellow, Error "[ERR] " red; and how long it stays.
enum class StatusKind : std::uint8_t { Success, Warning, Error };

// How long a message of the kind stays, in whole seconds.
constexpr long lifetime_seconds(StatusKind kind) {
  switch (kind) {
    case StatusKind::Success: return 5;
    case StatusKind::Warning: return 10;
    case StatusKind::Error: return 15;
  }
  return 15;
}

// Whether a message of `kind` set at `set_at` has had its time by `now`
// (whole seconds, a clock that went back counting none). A message put in
// without a time starts its clock now.
inline bool message_due(std::optional<Instant>& set_at, StatusKind kind, Instant now) {
  if (!set_at) {
    set_at = now;
    return false;
  }
  const auto seconds = now < *set_at ? 0 : std::chrono::duration_cast<std::chrono::seconds>(now - *set_at).count();
  return seconds >= lifetime_seconds(kind);
}

struct StatusLine {
  std::optional<std::string> text;
  StatusKind kind = StatusKind::Success;
  std::optional<Instant> set_at;  // when it was set; a message put in without one starts its clock at the next check

  void set(StatusKind k, std::string message) {
    text = std::move(message);
    kind = k;
    set_at = Clock::now();
  }
  void success(std::string message) { set(StatusKind::Success, std::move(message)); }
  void warning(std::string message) { set(StatusKind::Warning, std::move(message)); }
  void error(std::string message) { set(StatusKind::Error, std::move(message)); }
  void clear() {
    text.reset();
    set_at.reset();
    kind = StatusKind::Success;
  }
  explicit operator bool() const { return text.has_value(); }

  // Drops the message once its kind's time has passed by `now` (whole seconds).
  void expire(Instant now) {
    if (!text) {
      set_at.reset();
      return;
    }
    if (message_due(set_at, kind, now)) clear();
  }
};

}  // namespace vorn::tui
