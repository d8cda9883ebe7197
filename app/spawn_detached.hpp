// Starting another program that outlives us: no shell, standard streams on the
// null device, and not our child to wait for.
#pragma once

#include <string>
#include <vector>

namespace vorn {

// Starts `argv[0]` (looked up on PATH when it has no slash) with `argv`. Returns
// false when it could not be started.
bool spawn_detached(const std::vector<std::string>& argv);

// The path of the running executable, or "vorn" when it cannot be found.
std::string own_executable();

}  // namespace vorn
