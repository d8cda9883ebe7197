// The product word in block letters, the version line and the taglines that the
// Dashboard shows, still or animated.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace vorn::tui {

// 6 rows of equal width: "VORN" in full blocks with a double-line shadow.
inline constexpr std::array<std::string_view, 6> kBanner = {
    "██╗   ██╗ ██████╗ ██████╗ ███╗   ██╗",
    "██║   ██║██╔═══██╗██╔══██╗████╗  ██║",
    "██║   ██║██║   ██║██████╔╝██╔██╗ ██║",
    "╚██╗ ██╔╝██║   ██║██╔══██╗██║╚██╗██║",
    " ╚████╔╝ ╚██████╔╝██║  ██║██║ ╚████║",
    "  ╚═══╝   ╚═════╝ ╚═╝  ╚═╝╚═╝  ╚═══╝",
};
inline constexpr std::size_t kBannerWidth = 36;

inline constexpr std::string_view kTagline = "Your Keys, Your Rules, AI-Assisted";
inline constexpr std::string_view kSubTagline = "Multi-chain Wallet with AI Agents Under Your Control";

// "v0.1.5 (<build identifier>)".
std::string version_line();

}  // namespace vorn::tui
