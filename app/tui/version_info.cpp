/*
 * Turns the build's version macros into display text: a short build identifier, and a four-row
 * table of version, commit, full commit and build time. An empty or missing value reads as
 * "unknown".
 */
#include "tui/version_info.hpp"

#include "core/version.hpp"

// Set by the build from the source checkout; absent outside one.
#ifndef VORN_GIT_COMMIT
#define VORN_GIT_COMMIT ""
#endif
#ifndef VORN_GIT_DIRTY
#define VORN_GIT_DIRTY 0
#endif
#ifndef VORN_BUILD_TIME
#define VORN_BUILD_TIME ""
#endif

namespace vorn::tui {
namespace {

constexpr std::string_view kCommit = VORN_GIT_COMMIT;
constexpr bool kDirty = VORN_GIT_DIRTY != 0;
constexpr std::string_view kBuildTime = VORN_BUILD_TIME;

std::string or_unknown(std::string_view s) { return s.empty() ? "unknown" : std::string(s); }

}  // namespace

std::string build_identifier() {
  if (kCommit.empty()) return "unknown";
  // substr stops at the end of the string, so a commit shorter than 8 characters is kept whole.
  // "-dirty" is added only when the dirty macro is nonzero.
  return std::string(kCommit.substr(0, 8)) + (kDirty ? "-dirty" : "");
}

std::vector<std::pair<std::string, std::string>> full_version_info() {
  return {{"Version", "v" + std::string(vorn_core::kVersion)},
          {"Commit", build_identifier()},
          {"Full Commit", or_unknown(kCommit)},
          {"Built", or_unknown(kBuildTime)}};
}

}  // namespace vorn::tui
