// Which database file the daemon on a socket directory serves. An interface
// that reads the database itself works only on that very file; one that only
// shows what the daemon says tells the human when it is not the file it was
// given, instead of showing another database's wallets as if they were those.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace ziza_dodezi {

// The daemon's own account of its file: a path to show, and the identity to compare.
struct ServedDatabase {
  std::string path;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// Asks the daemon answering in `socket_dir` which file it serves.
std::expected<ServedDatabase, std::string> served_database(const std::filesystem::path& socket_dir);

// Succeeds only when that daemon serves the file at `database` (the same
// device and inode, whatever the names). Otherwise the text names both files
// and the way out, the stop command apart (vorn_core::with_commands).
std::expected<void, std::string> check_served_database(const std::filesystem::path& socket_dir,
                                                       const std::filesystem::path& database);

}  // namespace ziza_dodezi
