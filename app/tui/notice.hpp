// A one-line message of the whole interface, shown in the status bar over any
// tab: what a key on a tab without a status line of its own did or refused,
// and the state of the daemon connection.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tui/clock.hpp"

namespace vorn::tui {

struct Notice {
  enum class Kind : std::uint8_t { Info = 0, Warning = 1, Error = 2 };
  std::string text;
  Kind kind = Kind::Info;
  std::optional<Instant> set_at;  // stamped by the first pass that sees it
  bool sticky = false;            // stays until replaced (a lost connection)
};

}  // namespace vorn::tui
