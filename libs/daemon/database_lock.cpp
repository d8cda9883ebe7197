#include "daemon/database_lock.hpp"

#include <unistd.h>

#include <fmt/format.h>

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
  const auto path = database_lock_path(database);
  auto file = HeldLockFile::acquire(path, fmt::format("{}\n{}", ::getpid(), socket_dir.string()));
  if (!file) return std::unexpected(lock_error(database, path, file.error()));
  return DatabaseLock(std::move(*file));
}

}  // namespace dadur
