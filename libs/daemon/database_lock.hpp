// One daemon per database: the running daemon holds an exclusive flock on a
// file beside the database ("vorn.db-daemon.lock"; never on vorn.db itself,
// whose locks belong to SQLite) and writes its pid and socket directory
// there, so that a second daemon with its own socket directory is told where
// the first one listens. The lock goes with the process.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "daemon/held_lock_file.hpp"

namespace dadur {

class DatabaseLock {
 public:
  // Takes the lock beside `database` without waiting. The error text names
  // the database and, when it can be read, the first daemon's pid and socket
  // directory.
  static std::expected<DatabaseLock, std::string> acquire(const std::filesystem::path& database,
                                                          const std::filesystem::path& socket_dir);

  // Lets the lock go (the file stays). Idempotent.
  void release() { file_.release(); }

 private:
  explicit DatabaseLock(HeldLockFile file) : file_(std::move(file)) {}
  HeldLockFile file_;
};

// The lock file of `database`.
std::filesystem::path database_lock_path(const std::filesystem::path& database);

}  // namespace dadur
