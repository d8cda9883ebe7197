// Before any client (terminal interface, web interface, `vorn link`, the start
// with no subcommand) talks to a daemon: the socket directory must be the
// user's own and private, or another user who made it first could run their
// own daemon there and answer with their own wallets and addresses; and the
// listening end of the socket must run under the user's own uid.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace ziza_dodezi {

// How the user picks a directory of their own; ends every refusal text.
inline constexpr const char* kChooseSocketDirHint = "choose another socket directory with VORN_SOCKET_DIR";

// The directory is absent (no daemon yet: connecting fails anyway and a
// daemon started for it creates it private), or owned by this user, a real
// directory, and writable by nobody else. The error text names the directory
// and how to choose another.
std::expected<void, std::string> check_client_socket_dir(const std::filesystem::path& dir);

// Checks the directory that holds `socket_path`.
std::expected<void, std::string> check_client_socket_path(const std::filesystem::path& socket_path);

// The process at the other end of the connected Unix socket `fd` runs under
// this process's effective uid (SO_PEERCRED).
std::expected<void, std::string> check_daemon_end(int fd, const std::filesystem::path& socket_path);

}  // namespace ziza_dodezi
