// The daemon an interface starts for itself when none answers, and the way the
// human is told to start it: one list of words for both, so that the printed
// command opens the database, configuration and log the interface was pointed
// at, as the started one does.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "cli.hpp"

namespace vorn {

// Our own executable as `daemon --socket-dir <socket_dir>`, after the root
// options this process was given.
std::vector<std::string> daemon_start_argv(const Cli& cli, const std::filesystem::path& socket_dir);

// The same command as the human types it: "vorn", then the same words, each
// path one shell word.
std::string daemon_start_command(const Cli& cli, const std::filesystem::path& socket_dir);

// A daemon listens when its pid file names a live process and its socket has
// a listener: a crashed daemon's reused pid does not count. One that takes no
// connection now (suspended, its queue full) listens all the same: whether it
// answers is for the first question put to it, within that question's limit.
bool daemon_listens(const std::filesystem::path& socket_dir);

// Unless a daemon listens, starts one (daemon_start_argv) and waits up to 5 s
// for it to listen. When none does: why, in the started daemon's own words
// when it gave any, then the command to start it by hand.
std::expected<void, std::string> ensure_daemon(const Cli& cli, const std::filesystem::path& socket_dir);

}  // namespace vorn
