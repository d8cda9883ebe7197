// A one-line message of the whole interface, shown in the status bar over any
// tab: what a key on a tab without a status line of its own did or refused,
// and the state of the daemon connection.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tui/clock.hpp"
#include "tui/status_line.hpp"

namespace vorn::tui {

struct Notice {
  enum class Kind : std::uint8_t { Info = 0, Warning = 1, Error = 2 };
  std::string text;
  Kind kind = Kind::Info;
  std::optional<Instant> set_at;  // stamped by the first pass that sees it
  bool sticky = false;            // stays until replaced (a lost connection)

  // Whether its time is up by `now`, by a tab's status line's times (information
  // lives as long as a success); never for a sticky one. The first call stamps
  // a notice that has no time yet.
  bool due(Instant now) {
    if (sticky) return false;
    switch (kind) {
      case Kind::Info: return message_due(set_at, StatusKind::Success, now);
      case Kind::Warning: return message_due(set_at, StatusKind::Warning, now);
      case Kind::Error: return message_due(set_at, StatusKind::Error, now);
    }
    return false;
  }
};

}  // namespace vorn::tui
