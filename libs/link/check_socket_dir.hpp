// Before a key token or another secret goes down a local socket: the socket's
// directory must belong to this user and be writable by nobody else, or another
// user could have put their own listener there.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace vorn_link {

// Checks the directory that holds `socket_path` by the one rule all clients
// share. The error is a display text.
std::expected<void, std::string> check_socket_dir(std::string_view socket_path);

}  // namespace vorn_link
