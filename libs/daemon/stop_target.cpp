#include "daemon/stop_target.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <utility>

#include <fmt/format.h>

#include "daemon/daemon_lock.hpp"

namespace dadur {
namespace {

// The pids the kernel's lock table (/proc/locks) lists as holding a flock on
// the file `st` describes; waiters ("->" lines) hold nothing.
std::set<pid_t> flock_holders(const struct stat& st) {
  const std::string device =
      fmt::format("{:02x}:{:02x}:{}", major(st.st_dev), minor(st.st_dev), static_cast<unsigned long>(st.st_ino));
  std::set<pid_t> out;
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"
    std::istringstream in(line);
    std::string number, kind, mode, access, where;
    long pid = 0;
    if (!(in >> number >> kind) || kind != "FLOCK") continue;
    if (!(in >> mode >> access >> pid >> where)) continue;
    if (where == device && pid > 0) out.insert(static_cast<pid_t>(pid));
  }
  return out;
}

// The real and effective uids of a process (/proc/<pid>/status "Uid:").
std::optional<std::pair<uid_t, uid_t>> process_uids(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (!line.starts_with("Uid:")) continue;
    std::istringstream in(line.substr(4));
    unsigned long real = 0, effective = 0;
    if (!(in >> real >> effective)) return std::nullopt;
    return std::pair{static_cast<uid_t>(real), static_cast<uid_t>(effective)};
  }
  return std::nullopt;
}

}  // namespace

std::expected<void, std::string> check_stop_target(const std::filesystem::path& socket_dir, pid_t claimed) {
  const auto lock = socket_dir / kLockFileName;
  const int fd = ::open(lock.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  const bool opened = fd >= 0 && ::fstat(fd, &st) == 0;
  if (fd >= 0) ::close(fd);
  if (!opened) return std::unexpected(fmt::format("cannot read {}: {}", lock.string(), std::strerror(errno)));
  if (st.st_uid != ::geteuid())
    return std::unexpected(fmt::format("{} belongs to another user (uid {})", lock.string(), st.st_uid));

  const auto holders = flock_holders(st);
  if (holders != std::set<pid_t>{claimed})
    return std::unexpected(fmt::format("PID {} named in {} does not hold the daemon's lock", claimed, lock.string()));

  const auto uids = process_uids(claimed);
  if (!uids || uids->first != ::geteuid() || uids->second != ::geteuid())
    return std::unexpected(fmt::format("PID {} holding {} runs under another user", claimed, lock.string()));
  // That is the daemon the directory names. Its name tells nothing more: the
  // executable may be installed under any name or started through a link of
  // another, and a non-dumpable daemon hides which file it runs.
  return {};
}

}  // namespace dadur
