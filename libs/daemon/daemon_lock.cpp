/*
 * Takes and inspects the one-daemon-per-directory lock. acquire hands this process's pid to
 * HeldLockFile, and lock_error turns a refusal into a DaemonLockError, whose to_string builds the
 * message shown to the user. daemon_lock_state only probes the lock, with a shared non-blocking
 * flock that it never keeps, and reads the holder's pid when the lock is taken.
 */
#include "daemon/daemon_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "client/suspended_process.hpp"

namespace dadur {

namespace {

std::filesystem::path lock_path(const std::filesystem::path& dir) { return dir / std::string(kLockFileName); }

// For HeldByOther the error's path is the socket directory, and for Io it is the lock file itself.
// The suspended check runs only when a pid could be read from the holder's text.
DaemonLockError lock_error(const std::filesystem::path& socket_dir, const std::filesystem::path& path,
                           const LockRefusal& refusal) {
  switch (refusal.kind) {
    case LockRefusal::Kind::HeldByOther: {
      const auto holder = holder_pid(refusal.holder_text);
      return {DaemonLockError::Kind::HeldByOther, socket_dir.string(), holder, {},
              holder && ziza_dodezi::process_suspended(*holder)};
    }
    case LockRefusal::Kind::Io:
      return {DaemonLockError::Kind::Io, path.string(), {}, refusal.detail, false};
  }
  return {};
}

}  // namespace

std::string DaemonLockError::to_string() const {
  switch (kind) {
    case Kind::HeldByOther:
      if (holder && holder_suspended)
        return fmt::format("a vorn daemon is already running on {} (PID {}); it {}", path, *holder,
                           ziza_dodezi::suspended_and_how_to_resume(*holder));
      if (holder) return fmt::format("a vorn daemon is already running on {} (PID {})", path, *holder);
      return fmt::format("a vorn daemon is already running on {}", path);
    case Kind::Io:
      return fmt::format("cannot lock {}: {}", path, detail);
  }
  return {};
}

std::expected<DaemonLock, DaemonLockError> DaemonLock::acquire(const std::filesystem::path& socket_dir) {
  const auto path = lock_path(socket_dir);
  auto file = HeldLockFile::acquire(path, std::to_string(::getpid()));
  if (!file) return std::unexpected(lock_error(socket_dir, path, file.error()));
  return DaemonLock(std::move(*file));
}

DaemonLockState daemon_lock_state(const std::filesystem::path& socket_dir) {
  const auto path = lock_path(socket_dir);
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  // A missing lock file, or a symlink refused by O_NOFOLLOW, reads as not held.
  if (fd < 0) return {};
  DaemonLockState state;
  // A shared lock succeeds only when no exclusive holder exists, so it is dropped at once.
  // EWOULDBLOCK means a daemon holds it, and any other error leaves held false.
  if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
    ::flock(fd, LOCK_UN);
  } else if (errno == EWOULDBLOCK) {
    state.held = true;
    state.holder = holder_pid(read_holder_text(fd));
  }
  ::close(fd);
  return state;
}

}  // namespace dadur
