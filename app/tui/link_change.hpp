// The daemon connection as the interface sees it.
#pragma once

#include <cstdint>

namespace vorn::tui {

// What one look at the daemon connection found.
// OtherDatabase: a daemon answered but serves another database file than the
// interface's own, so it was not connected to.
enum class LinkChange : std::uint8_t { None, Lost, Restored, OtherDatabase };

// The request connection to the daemon as the interface last found it.
enum class DaemonLinkState : std::uint8_t { Connected, Lost, Reconnecting, OtherDatabase };

}  // namespace vorn::tui
