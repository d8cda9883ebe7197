// The socket directory belongs to its user: created 0700, and refused when it is
// not a directory, owned by another user or writable by group or others. A
// symbolic link of the user's own (or the system's) is followed and the
// directory it leads to judged; another user's link is refused. So is a
// directory another user could swap for one of theirs: one reached through a
// directory they may change (vorn_config::unsteady_step). The daemon
// calls ensure_private_socket_dir before binding; every client calls
// check_socket_dir before it sends a credential.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace ziza_dodezi {

struct SocketDirError {
  enum class Kind : std::uint8_t {
    Missing,          // "socket directory {path} does not exist"
    Inaccessible,     // "cannot inspect socket directory {path}: {detail}"
    CreateFailed,     // "cannot create socket directory {path}: {detail}"
    NotADirectory,    // "socket directory {path} is not a directory"
    SymbolicLink,     // "socket directory {path} is a symbolic link of another user"
    OwnedByOther,     // "socket directory {path} is owned by another user"
    WritableByOthers, // "socket directory {path} is writable by other users"
    Replaceable,      // "socket directory {path} could be replaced by another user: {detail}"
  };
  Kind kind = Kind::Missing;
  std::string path;
  std::string detail;

  std::string to_string() const;
  friend bool operator==(const SocketDirError&, const SocketDirError&) = default;
};

// Checks an existing directory without changing it. A missing one is Missing
// where it could be made safely, else Replaceable.
std::expected<void, SocketDirError> check_socket_dir(const std::filesystem::path& dir);

// Creates the directory (and missing parents) with mode 0700 when absent, then
// checks it as check_socket_dir does.
std::expected<void, SocketDirError> ensure_private_socket_dir(const std::filesystem::path& dir);

}  // namespace ziza_dodezi
