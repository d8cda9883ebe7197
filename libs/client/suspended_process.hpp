// A process suspended by a signal (Ctrl-Z in its shell, SIGSTOP) answers
// nothing until resumed: not silent, stopped. Told apart so that a refusal can
// say so and how to resume it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace ziza_dodezi {

// Whether `pid` is stopped by a signal: its state in /proc/PID/stat is "T".
bool process_suspended(pid_t pid);

// The pid of the process of this user listening on `socket_path`, when it is
// suspended; none when it is not, or cannot be told. Also when its queue is
// full and it can take no connection to say who it is.
std::optional<pid_t> suspended_listener(const std::filesystem::path& socket_path);

// What a refusal says of a suspended process: that it is, and how to resume it.
std::string suspended_and_how_to_resume(pid_t pid);

}  // namespace ziza_dodezi
