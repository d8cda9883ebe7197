// What build this is: the version and the source revision it was built from.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vorn::tui {

// The build identifier shown beside the version: the revision's first 8 hex digits,
// with "-dirty" when the sources had uncommitted changes, or "unknown".
std::string build_identifier();
// ("Version", ...), ("Commit", ...), ("Full Commit", ...), ("Built", ...).
std::vector<std::pair<std::string, std::string>> full_version_info();

}  // namespace vorn::tui
