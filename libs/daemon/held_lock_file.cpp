/*
 * Takes an exclusive non-blocking flock on a file and reports every failure as a LockRefusal.
 * lock_file_at() opens the file, locks it and checks that the locked descriptor still names the
 * file at the path, trying up to three times; when another process holds the lock, it reads the
 * holder's text from the lock file itself or from a separate holder file. HeldLockFile::acquire()
 * builds on this by replacing the file's text with its own holder text, then owns the descriptor,
 * and closing that descriptor releases the lock.
 */
#include "daemon/held_lock_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace dadur {

namespace {

// Bounds the retries when the file keeps being swapped between open and lock.
constexpr int kLockAttempts = 3;

LockRefusal io_refusal(int err) { return LockRefusal{LockRefusal::Kind::Io, {}, std::strerror(err)}; }

}  // namespace

std::expected<int, LockRefusal> lock_file_at(const std::filesystem::path& path, int open_flags,
                                             const std::filesystem::path& holder_file) {
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    const int fd = ::open(path.c_str(), open_flags | O_NOFOLLOW | O_CLOEXEC, 0600);
    // A failed open is returned at once and not retried.
    if (fd < 0) return std::unexpected(io_refusal(errno));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      // errno is saved first, because the reads and closes below may overwrite it.
      const int err = errno;
      std::string holder;
      if (err == EWOULDBLOCK) {
        // When the holder text lives in the lock file itself, it is read through fd, with no
        // second open.
        if (holder_file == path) {
          holder = read_holder_text(fd);
        } else if (const int other = ::open(holder_file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC); other >= 0) {
          holder = read_holder_text(other);
          ::close(other);
        }
      }
      ::close(fd);
      // A holder file that cannot be opened still gives HeldByOther, with empty holder text.
      if (err == EWOULDBLOCK) return std::unexpected(LockRefusal{LockRefusal::Kind::HeldByOther, std::move(holder), {}});
      return std::unexpected(io_refusal(err));
    }
    // The file may have been removed or replaced between the open and the
    // lock: a lock on a file nobody finds at the path any more keeps nobody
    // out. Only the file that is still there counts.
    struct stat locked{}, named{};
    // lstat, not stat, to match O_NOFOLLOW: a symlink now at the path has its own inode and fails
    // the comparison, as does a failing stat call.
    const bool same = ::fstat(fd, &locked) == 0 && ::lstat(path.c_str(), &named) == 0 &&
                      locked.st_dev == named.st_dev && locked.st_ino == named.st_ino;
    if (same) return fd;
    ::close(fd);
  }
  return std::unexpected(LockRefusal{LockRefusal::Kind::Io, {},
                                     "the file was removed or replaced each time it was locked; another program "
                                     "keeps changing it"});
}

std::expected<HeldLockFile, LockRefusal> HeldLockFile::acquire(const std::filesystem::path& path,
                                                               std::string_view holder_text) {
  auto fd = lock_file_at(path, O_RDWR | O_CREAT, path);
  if (!fd) return std::unexpected(fd.error());
  // Truncation comes first so a shorter text leaves no tail of the previous holder's text. A short
  // write counts as a failure, and the descriptor is closed, which releases the lock.
  if (::ftruncate(*fd, 0) != 0 ||
      ::pwrite(*fd, holder_text.data(), holder_text.size(), 0) != static_cast<ssize_t>(holder_text.size())) {
    LockRefusal refusal = io_refusal(errno);
    ::close(*fd);
    return std::unexpected(std::move(refusal));
  }
  return HeldLockFile(*fd);
}

HeldLockFile& HeldLockFile::operator=(HeldLockFile&& other) noexcept {
  if (this != &other) {
    // Releases this object's own lock before taking over the other's descriptor; the self check
    // keeps self-assignment from releasing the lock it would then keep.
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
  // Reads from offset 0 whatever the file position, at most 4095 bytes; a read error or an empty
  // file gives empty text.
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return {};
  return std::string(text, static_cast<std::size_t>(n));
}

std::optional<pid_t> holder_pid(std::string_view holder_text) {
  const std::string_view line = holder_text.substr(0, holder_text.find('\n'));
  pid_t pid = 0;
  auto [end, err] = std::from_chars(line.data(), line.data() + line.size(), pid);
  // The whole first line must be the number: "1234\nx" gives 1234, while "1234 x", "" and "0" give
  // nothing.
  if (err != std::errc() || end != line.data() + line.size() || pid <= 0) return std::nullopt;
  return pid;
}

}  // namespace dadur
