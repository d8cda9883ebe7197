// The one version of vorn: what `vorn --version` prints and (read from this line
// by CMakeLists.txt) the project's version. The agent bridge tells agents its own.
#pragma once

#include <string_view>

namespace vorn_core {

inline constexpr std::string_view kVersion = "0.1.5";

}  // namespace vorn_core
