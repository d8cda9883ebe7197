// The daemon connection as the interface sees it.
#pragma once

#include <cstdint>

namespace vorn::tui {

// What one look at the daemon connection found.
enum class LinkChange : std::uint8_t { None, Lost, Restored };

// The request connection to the daemon as the interface last found it.
enum class DaemonLinkState : std::uint8_t { Connected, Lost, Reconnecting };

}  // namespace vorn::tui
