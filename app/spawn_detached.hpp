// Starting another program that outlives us: no shell, standard streams on the
// null device, and not our child to wait for.
#pragma once

#include <string>
#include <vector>

namespace vorn {

// Starts `argv[0]` (looked up on PATH when it has no slash) with `argv`. Returns
// false when it could not be started. With `stderr_fd`, the program's standard
// error is that descriptor, and it ignores SIGPIPE: whoever reads the other end
// may stop reading long before the program ends.
bool spawn_detached(const std::vector<std::string>& argv, int stderr_fd = -1);

// The path of the running executable, or "vorn" when it cannot be found.
std::string own_executable();

}  // namespace vorn
