// Where the client's diagnostic warnings go: the process's diagnostic subscriber
// under the target below, unless a sink is set here (tests watch them this way).
#pragma once

#include <functional>
#include <string_view>

namespace ziza_dodezi {

inline constexpr std::string_view kConnectionTarget = "ziza_dodezi::connection";

// Called with the target and the message, at level warn.
using WarningSink = std::function<void(std::string_view target, std::string_view message)>;
void set_warning_sink(WarningSink sink);
void warn(std::string_view message);

}  // namespace ziza_dodezi
