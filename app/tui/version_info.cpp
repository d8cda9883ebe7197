#include "tui/version_info.hpp"

#include "core/version.hpp"

// Set by the build from the source checkout; absent outside one.
#ifndef VORN_GIT_COMMIT
#define VORN_GIT_COMMIT ""
#endif
#ifndef VORN_GIT_DATE
#define VORN_GIT_DATE ""
#endif

namespace vorn::tui {
namespace {

constexpr std::string_view kCommit = VORN_GIT_COMMIT;
constexpr std::string_view kDate = VORN_GIT_DATE;

std::string or_unknown(std::string_view s) { return s.empty() ? "unknown" : std::string(s); }

}  // namespace

std::string build_identifier() { return or_unknown(kCommit.substr(0, 7)); }

std::vector<std::pair<std::string, std::string>> full_version_info() {
  return {{"Version", std::string(vorn_core::kVersion)},
          {"Commit", build_identifier()},
          {"Full Commit", or_unknown(kCommit)},
          {"Built", or_unknown(kDate)}};
}

}  // namespace vorn::tui
