// One daemon per database file: the running daemon holds an exclusive flock on
// the database file itself (whatever name it is reached by) for its whole
// life, and writes its pid and socket directory into a file beside it
// ("vorn.db-daemon.lock"), so that a second daemon with its own socket
// directory is told where the first one listens. The lock goes with the process.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "daemon/held_lock_file.hpp"

namespace dadur {

// The database file a daemon serves, as its status tells the interfaces.
struct ServedFile {
  std::filesystem::path path;  // as given, made absolute
  dev_t device = 0;
  ino_t inode = 0;
};

class DatabaseLock {
 public:
  // Takes the lock beside `database` without waiting. The error text names
  // the database and, when it can be read, the first daemon's pid and socket
  // directory.
  static std::expected<DatabaseLock, std::string> acquire(const std::filesystem::path& database,
                                                          const std::filesystem::path& socket_dir);

  // Lets the lock go (the files stay). Idempotent. Only once this process has
  // no connection to the database any more: closing a descriptor of the file
  // drops every record lock the process holds on it.
  void release() { file_.release(); }

  // The file locked: the one this daemon serves, whatever its name becomes.
  const ServedFile& served() const { return served_; }

 private:
  DatabaseLock(HeldLockFile file, ServedFile served) : file_(std::move(file)), served_(std::move(served)) {}
  HeldLockFile file_;
  ServedFile served_;
};

// The file beside `database` naming the daemon that holds its lock.
std::filesystem::path database_lock_path(const std::filesystem::path& database);

}  // namespace dadur
