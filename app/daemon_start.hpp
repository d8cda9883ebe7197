// The daemon an interface starts for itself when none answers.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "cli.hpp"

namespace vorn {

// Our own executable as `daemon --socket-dir <socket_dir>`, after the root
// options this process was given: the daemon then opens the database,
// configuration and log the interface was pointed at, not the defaults.
std::vector<std::string> daemon_start_argv(const Cli& cli, const std::filesystem::path& socket_dir);

}  // namespace vorn
