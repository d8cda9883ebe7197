// Diagnostics of the WalletConnect layer through the process's diagnostic
// subscriber, each under its own target. Callers never pass key material.
#pragma once

#include <string>
#include <string_view>

namespace vorn_wc {

enum class DiagLevel { Trace, Debug, Info, Warn, Error };

inline constexpr std::string_view kRelayTarget = "vorn_wc::relay";
inline constexpr std::string_view kSessionTarget = "vorn_wc::session";
inline constexpr std::string_view kActorTarget = "vorn_service::wc_actor";

void diag(DiagLevel level, std::string_view target, const std::string& message);

}  // namespace vorn_wc
