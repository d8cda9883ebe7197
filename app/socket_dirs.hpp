// Where the daemon's sockets and pid file live, as the front ends look for them.
#pragma once

#include <filesystem>

namespace vorn {

// VORN_SOCKET_DIR as given (even empty); else $XDG_RUNTIME_DIR/vorn; else /tmp/vorn.
std::filesystem::path default_socket_dir();
// default_socket_dir() joined with "vorn.sock".
std::filesystem::path default_client_socket();

}  // namespace vorn
