// One daemon per socket directory: the running daemon holds an exclusive flock
// on "dadur.lock" in that directory for its whole life and writes its pid
// there. The lock goes with the process, so a daemon that crashed holds nothing.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "daemon/held_lock_file.hpp"

namespace dadur {

inline constexpr std::string_view kLockFileName = "dadur.lock";

struct DaemonLockError {
  enum class Kind : std::uint8_t {
    HeldByOther,  // "a vorn daemon is already running on {dir} (PID {pid})", and when it is suspended
    Io,           // "cannot lock {path}: {detail}"
  };
  Kind kind = Kind::Io;
  std::string path;
  std::optional<pid_t> holder;  // with HeldByOther, when its pid could be read
  std::string detail;
  bool holder_suspended = false;  // with HeldByOther: that process is suspended (Ctrl-Z) and answers nothing

  std::string to_string() const;
};

class DaemonLock {
 public:
  // Takes the lock of `socket_dir` without waiting and records this process's pid in it.
  static std::expected<DaemonLock, DaemonLockError> acquire(const std::filesystem::path& socket_dir);

  // Lets the lock go (the file stays). Idempotent.
  void release() { file_.release(); }

 private:
  explicit DaemonLock(HeldLockFile file) : file_(std::move(file)) {}
  HeldLockFile file_;
};

// Whether a daemon holds the lock of `socket_dir`, and its pid when it wrote one.
struct DaemonLockState {
  bool held = false;
  std::optional<pid_t> holder;
};
DaemonLockState daemon_lock_state(const std::filesystem::path& socket_dir);

}  // namespace dadur
