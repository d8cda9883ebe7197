#include "daemon/database_lock.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "config/private_file.hpp"
#include "db/db_file.hpp"
#include "telemetry/subscriber.hpp"

namespace dadur {

namespace {

// The holder wrote "<pid>\n<socket directory>".
std::string held_text(const std::filesystem::path& database, std::string_view holder_text) {
  std::string text = "another vorn daemon";
  if (auto pid = holder_pid(holder_text)) text += fmt::format(" (PID {})", *pid);
  text += fmt::format(" already serves the database {}", database.string());
  const auto newline = holder_text.find('\n');
  if (newline != std::string_view::npos && newline + 1 < holder_text.size())
    text += fmt::format("; its socket directory is {}", holder_text.substr(newline + 1));
  return text;
}

std::string lock_error(const std::filesystem::path& database, const std::filesystem::path& path,
                       const LockRefusal& refusal) {
  switch (refusal.kind) {
    case LockRefusal::Kind::HeldByOther:
      return held_text(database, refusal.holder_text);
    case LockRefusal::Kind::Io:
      return fmt::format("cannot lock {}: {}", path.string(), refusal.detail);
  }
  return {};
}

}  // namespace

std::filesystem::path database_lock_path(const std::filesystem::path& database) {
  std::filesystem::path path = database;
  path += "-daemon.lock";
  return path;
}

std::expected<DatabaseLock, std::string> DatabaseLock::acquire(const std::filesystem::path& database,
                                                               const std::filesystem::path& socket_dir) {
  const auto holder_path = database_lock_path(database);
  if (auto made = vorn_db::prepare_db_file(database); !made) return std::unexpected(made.error().to_string());
  // On the database file itself, so that the lock follows the file and not
  // the name it is reached by (a hard link, another mount of the directory),
  // and a removed or replaced file beside it cannot let a second daemon in.
  // A flock and SQLite's record locks on the file do not meet. The descriptor
  // stays open until every connection of this process to the file is closed.
  auto fd = lock_file_at(database, O_RDONLY, holder_path);
  if (!fd) return std::unexpected(lock_error(database, database, fd.error()));
  HeldLockFile file = HeldLockFile::adopt(*fd);
  struct stat st {};
  if (::fstat(*fd, &st) != 0) return std::unexpected(fmt::format("cannot inspect {}: {}", database.string(), std::strerror(errno)));
  std::error_code ec;
  std::filesystem::path shown = std::filesystem::absolute(database, ec);
  ServedFile served{ec ? database : shown, st.st_dev, st.st_ino};
  // Who holds it, for the message a second daemon gives; not itself a lock
  // (the flock on the database file is), so a full disk does not stop the start.
  const std::string holder = fmt::format("{}\n{}", ::getpid(), socket_dir.string());
  if (auto written = vorn_config::write_private_file(holder_path, holder); !written)
    vorn_telemetry::warn("dadur",
                         fmt::format("Could not write {}: {}; a second daemon on this database is still refused, "
                                     "without this one's socket directory in its message",
                                     holder_path.string(), written.error().message()),
                         {{"database", database.string()}});
  return DatabaseLock(std::move(file), std::move(served));
}

}  // namespace dadur
