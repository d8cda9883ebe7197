// Where the daemon's client socket lives and whether a daemon is running.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace ziza_dodezi {

inline constexpr std::string_view kPidFileName = "dadur.pid";

// VORN_SOCKET_DIR as given (empty included); else XDG_RUNTIME_DIR joined with
// "vorn"; else "/tmp/vorn". A variable counts when set and valid UTF-8.
std::filesystem::path default_socket_dir();
// The socket directory joined with "vorn.sock", computed anew on every call.
std::filesystem::path default_client_socket();
// The pid file in the socket directory.
std::filesystem::path pid_file_path(const std::filesystem::path& socket_dir);

// Reads "dadur.pid" in `socket_dir` (trimmed, an unsigned 32-bit decimal with at
// most one leading "+") and tells whether /proc/<pid> exists. Anything else is
// false. A stale pid that now names another process reads as running.
bool is_daemon_running(const std::filesystem::path& socket_dir);
// The pid "dadur.pid" in `socket_dir` names, read as is_daemon_running reads
// it; none when it names none. Whose it is now is not told.
std::optional<std::uint32_t> pid_file_pid(const std::filesystem::path& socket_dir);
// The same test on pid-file text, for callers that already read it.
bool pid_text_names_live_process(std::string_view text);

}  // namespace ziza_dodezi
