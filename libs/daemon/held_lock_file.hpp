// A lock file held by this process: an exclusive flock taken without waiting,
// with a short text naming the holder written into the file. The flock goes
// with the process, so a holder that crashed holds nothing. The daemon's lock
// of its socket directory and its lock beside the database are both one.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace dadur {

struct LockRefusal {
  enum class Kind : std::uint8_t {
    HeldByOther,  // another process holds the lock; `holder_text` is what it wrote
    Io,           // the file could not be opened, locked or written; `detail` says why
  };
  Kind kind = Kind::Io;
  std::string holder_text;
  std::string detail;
};

// Opens `path` (with `open_flags` besides O_NOFOLLOW and O_CLOEXEC; created
// 0600 with O_CREAT) and takes an exclusive flock on it without waiting. The
// lock counts only when the locked file is still the one at `path` afterwards;
// else it is taken again on the file now there. Gives the locked descriptor.
// When another process holds the lock, its text is read from `holder_file`.
std::expected<int, LockRefusal> lock_file_at(const std::filesystem::path& path, int open_flags,
                                             const std::filesystem::path& holder_file);

class HeldLockFile {
 public:
  static std::expected<HeldLockFile, LockRefusal> acquire(const std::filesystem::path& path,
                                                          std::string_view holder_text);

  HeldLockFile(HeldLockFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  HeldLockFile& operator=(HeldLockFile&& other) noexcept;
  HeldLockFile(const HeldLockFile&) = delete;
  HeldLockFile& operator=(const HeldLockFile&) = delete;
  ~HeldLockFile() { release(); }

  // A lock already taken on `fd` (by lock_file_at); closing it lets the lock go.
  static HeldLockFile adopt(int fd) { return HeldLockFile(fd); }

  // Lets the lock go (the file stays). Idempotent.
  void release();

 private:
  explicit HeldLockFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// What the holder wrote into an open lock file (at most a few KiB).
std::string read_holder_text(int fd);

// The pid on the first line of a holder's text, when there is one.
std::optional<pid_t> holder_pid(std::string_view holder_text);

}  // namespace dadur
