// Where the agent side finds the daemon's agent socket.
#pragma once

#include <string>

namespace zere_zover {

// VORN_SOCKET_PATH as given; else VORN_SOCKET_DIR + "/link.sock"; else
// XDG_RUNTIME_DIR + "/vorn/link.sock"; else "/tmp/vorn/link.sock". A variable
// counts when present and valid UTF-8 (empty included). Touches nothing on disk.
std::string agent_socket_path();

}  // namespace zere_zover
