// The clock the interface times its status lines, refreshes and animations by.
#pragma once

#include <chrono>

namespace vorn::tui {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;

}  // namespace vorn::tui
