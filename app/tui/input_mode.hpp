// How the interface takes keys at the moment: as commands, as typed text, as
// a choice among a few, or for the command palette.
#pragma once

#include <cstdint>

namespace vorn::tui {

enum class InputMode : std::uint8_t { Normal = 0, TextEntry = 1, Choice = 2, Palette = 3 };

}  // namespace vorn::tui
