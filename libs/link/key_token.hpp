// The agent's key token from outside the command line, where every local user
// would read it (ps): VORN_SLK, else the first line read from the descriptor
// VORN_SLK_FD, else the first line of the file VORN_SLK_FILE. A token given
// with --slk (or in a tool call) goes before it.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace vorn_link {

// Reads the token once, at start, before any request is sent; the error names
// what could not be read and never repeats what was read. A token file must be
// a regular file of this user that nobody else can read; a descriptor that
// sends nothing within a few seconds is given up (reading never hangs).
std::expected<void, std::string> load_key_token_from_environment();

// The token loaded at start; none when no variable names one.
const std::optional<std::string>& ambient_key_token();
void set_ambient_key_token(std::optional<std::string> token);

// What `slk info` and `slk revoke` say when no token was given anywhere.
inline constexpr std::string_view kNoKeyTokenText =
    "no key token given: put it in VORN_SLK, VORN_SLK_FD or VORN_SLK_FILE";

// The warning a key token given as an argument (`slk info TOKEN`) earns.
inline constexpr const char* kKeyTokenArgumentWarning =
    "Warning: a key token on the command line is shown to every local user (ps); give it in VORN_SLK, VORN_SLK_FD or "
    "VORN_SLK_FILE instead\n";

// The warning --slk on the command line earns, once per command.
inline constexpr const char* kKeyTokenInArgvWarning =
    "Warning: --slk shows the key token to every local user (ps); give it in VORN_SLK, VORN_SLK_FD or VORN_SLK_FILE "
    "instead\n";

}  // namespace vorn_link
