#include "daemon/held_lock_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace dadur {

std::expected<HeldLockFile, LockRefusal> HeldLockFile::acquire(const std::filesystem::path& path,
                                                               std::string_view holder_text) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(LockRefusal{LockRefusal::Kind::Io, {}, std::strerror(errno)});
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    LockRefusal refusal = err == EWOULDBLOCK ? LockRefusal{LockRefusal::Kind::HeldByOther, read_holder_text(fd), {}}
                                             : LockRefusal{LockRefusal::Kind::Io, {}, std::strerror(err)};
    ::close(fd);
    return std::unexpected(std::move(refusal));
  }
  if (::ftruncate(fd, 0) != 0 ||
      ::pwrite(fd, holder_text.data(), holder_text.size(), 0) != static_cast<ssize_t>(holder_text.size())) {
    LockRefusal refusal{LockRefusal::Kind::Io, {}, std::strerror(errno)};
    ::close(fd);
    return std::unexpected(std::move(refusal));
  }
  return HeldLockFile(fd);
}

HeldLockFile& HeldLockFile::operator=(HeldLockFile&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void HeldLockFile::release() {
  if (fd_ < 0) return;
  ::close(fd_);  // closing the only descriptor lets the flock go
  fd_ = -1;
}

std::string read_holder_text(int fd) {
  char text[4096] = {};
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return {};
  return std::string(text, static_cast<std::size_t>(n));
}

std::optional<pid_t> holder_pid(std::string_view holder_text) {
  const std::string_view line = holder_text.substr(0, holder_text.find('\n'));
  pid_t pid = 0;
  auto [end, err] = std::from_chars(line.data(), line.data() + line.size(), pid);
  if (err != std::errc() || end != line.data() + line.size() || pid <= 0) return std::nullopt;
  return pid;
}

}  // namespace dadur
