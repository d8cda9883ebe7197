// The agent's key token from outside the command line, where every local user
// would read it (ps): VORN_SLK, else the first line read from the descriptor
// VORN_SLK_FD, else the first line of the file VORN_SLK_FILE. A token given
// with --slk (or in a tool call) goes before it.
#pragma once

#include <expected>
#include <optional>
#include <string>

namespace vorn_link {

// Reads the token once, at start, before any request is sent; the error names
// what could not be read.
std::expected<void, std::string> load_key_token_from_environment();

// The token loaded at start; none when no variable names one.
const std::optional<std::string>& ambient_key_token();
void set_ambient_key_token(std::optional<std::string> token);

// The warning --slk on the command line earns, once per command.
inline constexpr const char* kKeyTokenInArgvWarning =
    "Warning: --slk shows the key token to every local user (ps); give it in VORN_SLK, VORN_SLK_FD or VORN_SLK_FILE "
    "instead\n";

}  // namespace vorn_link
