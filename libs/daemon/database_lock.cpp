#include "daemon/database_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include <fmt/format.h>

namespace dadur {

namespace {

// "<pid>\n<socket directory>" as the holder wrote it.
struct Holder {
  std::optional<pid_t> pid;
  std::string socket_dir;
};

Holder read_holder(int fd) {
  char text[4096] = {};
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  Holder holder;
  if (n <= 0) return holder;
  const std::string_view content(text, static_cast<std::size_t>(n));
  const auto newline = content.find('\n');
  const std::string_view pid_text = content.substr(0, newline);
  pid_t pid = 0;
  auto [end, err] = std::from_chars(pid_text.data(), pid_text.data() + pid_text.size(), pid);
  if (err == std::errc() && end == pid_text.data() + pid_text.size() && pid > 0) holder.pid = pid;
  if (newline != std::string_view::npos) holder.socket_dir = std::string(content.substr(newline + 1));
  return holder;
}

std::string held_text(const std::filesystem::path& database, const Holder& holder) {
  std::string text = "another vorn daemon";
  if (holder.pid) text += fmt::format(" (PID {})", *holder.pid);
  text += fmt::format(" already serves the database {}", database.string());
  if (!holder.socket_dir.empty()) text += fmt::format("; its socket directory is {}", holder.socket_dir);
  return text;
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
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(fmt::format("cannot lock {}: {}", path.string(), std::strerror(errno)));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    std::string error = err == EWOULDBLOCK ? held_text(database, read_holder(fd))
                                           : fmt::format("cannot lock {}: {}", path.string(), std::strerror(err));
    ::close(fd);
    return std::unexpected(std::move(error));
  }
  const std::string holder = fmt::format("{}\n{}", ::getpid(), socket_dir.string());
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, holder.data(), holder.size(), 0) != static_cast<ssize_t>(holder.size())) {
    std::string error = fmt::format("cannot write {}: {}", path.string(), std::strerror(errno));
    ::close(fd);
    return std::unexpected(std::move(error));
  }
  return DatabaseLock(fd);
}

DatabaseLock& DatabaseLock::operator=(DatabaseLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void DatabaseLock::release() {
  if (fd_ < 0) return;
  ::close(fd_);  // closing the only descriptor lets the flock go
  fd_ = -1;
}

}  // namespace dadur
