// What one look at the daemon connection found.
#pragma once

#include <cstdint>

namespace vorn::tui {

enum class LinkChange : std::uint8_t { None, Lost, Restored };

}  // namespace vorn::tui
