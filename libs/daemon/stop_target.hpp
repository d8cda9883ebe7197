// Which process `vorn daemon --stop` may signal. The pid written in the lock
// file is only a claim (whoever can write the directory can write any pid):
// it is signalled only when the kernel's lock table names it, and it alone,
// as the holder of the daemon's lock (a lock file with a second name is
// refused: a program holding it by that name would pass for the daemon), and
// it belongs to the caller, whatever name its executable was installed or
// started under.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>

namespace dadur {

// `claimed`: the pid the lock file names. The error says which check failed.
std::expected<void, std::string> check_stop_target(const std::filesystem::path& socket_dir, pid_t claimed);

}  // namespace dadur
