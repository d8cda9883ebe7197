#include "daemon/daemon_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include <fmt/format.h>

namespace dadur {

namespace {

std::filesystem::path lock_path(const std::filesystem::path& dir) { return dir / std::string(kLockFileName); }

// The pid the holder wrote, if the file holds one.
std::optional<pid_t> read_holder(int fd) {
  char text[32] = {};
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return std::nullopt;
  pid_t pid = 0;
  auto [end, err] = std::from_chars(text, text + n, pid);
  if (err != std::errc() || pid <= 0) return std::nullopt;
  return pid;
}

}  // namespace

std::string DaemonLockError::to_string() const {
  switch (kind) {
    case Kind::HeldByOther:
      if (holder) return fmt::format("a vorn daemon is already running on {} (PID {})", path, *holder);
      return fmt::format("a vorn daemon is already running on {}", path);
    case Kind::Io:
      return fmt::format("cannot lock {}: {}", path, detail);
  }
  return {};
}

std::expected<DaemonLock, DaemonLockError> DaemonLock::acquire(const std::filesystem::path& socket_dir) {
  const auto path = lock_path(socket_dir);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(DaemonLockError{DaemonLockError::Kind::Io, path.string(), {}, std::strerror(errno)});
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    DaemonLockError error{DaemonLockError::Kind::Io, path.string(), {}, std::strerror(err)};
    if (err == EWOULDBLOCK) {
      error = DaemonLockError{DaemonLockError::Kind::HeldByOther, socket_dir.string(), read_holder(fd), {}};
    }
    ::close(fd);
    return std::unexpected(std::move(error));
  }
  const std::string pid = std::to_string(::getpid());
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
    DaemonLockError error{DaemonLockError::Kind::Io, path.string(), {}, std::strerror(errno)};
    ::close(fd);
    return std::unexpected(std::move(error));
  }
  return DaemonLock(fd);
}

DaemonLock& DaemonLock::operator=(DaemonLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void DaemonLock::release() {
  if (fd_ < 0) return;
  ::close(fd_);  // closing the only descriptor lets the flock go
  fd_ = -1;
}

DaemonLockState daemon_lock_state(const std::filesystem::path& socket_dir) {
  const auto path = lock_path(socket_dir);
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return {};
  DaemonLockState state;
  if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
    ::flock(fd, LOCK_UN);
  } else if (errno == EWOULDBLOCK) {
    state.held = true;
    state.holder = read_holder(fd);
  }
  ::close(fd);
  return state;
}

}  // namespace dadur
