#include "daemon/stop_target.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "daemon/daemon_lock.hpp"
#include "daemon/flock_holders.hpp"

namespace dadur {
namespace {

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

// The way out where the stop cannot tell: the human looks and decides.
std::string see_for_yourself(pid_t pid) {
  return fmt::format("see what PID {0} runs (`ps -o args= -p {0}`) and stop it yourself if it is the vorn daemon", pid);
}

// The checks on the lock file open on `fd`.
std::expected<void, std::string> check_locked_file(int fd, const std::filesystem::path& lock, pid_t claimed) {
  struct stat st {};
  if (::fstat(fd, &st) != 0)
    return std::unexpected(fmt::format("cannot read {}: {}", lock.string(), std::strerror(errno)));
  if (st.st_uid != ::geteuid())
    return std::unexpected(fmt::format("{} belongs to another user (uid {})", lock.string(), st.st_uid));
  // The lock table names a file, not a path: a program holding this file by
  // another name, its pid written in it, would pass for the daemon.
  if (st.st_nlink > 1)
    return std::unexpected(fmt::format("{} has {} names (hard links, as `cp -al` or a snapshot tool makes): a program "
                                       "holding the file by another name would pass for the daemon, so nothing is "
                                       "signalled; {}",
                                       lock.string(), st.st_nlink, see_for_yourself(claimed)));

  const auto not_holder = [&] {
    return std::unexpected(fmt::format("PID {} named in {} does not hold the daemon's lock", claimed, lock.string()));
  };
  // Held by someone: a lock on another file the table numbers alike (see
  // flock_holders) never stands for this one's.
  if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
    ::flock(fd, LOCK_UN);
    return not_holder();
  }
  const auto holders = flock_holders(lock_table_now(), locked_file_ids(fd, st));
  if (!holders.contains(claimed)) return not_holder();
  if (holders.size() > 1)
    return std::unexpected(fmt::format(
        "PID {} named in {} is not the only process holding a lock on a file this file system numbers as it (PIDs "
        "{}; btrfs numbers each subvolume's files afresh), so nothing is signalled; {}",
        claimed, lock.string(), fmt::join(holders, ", "), see_for_yourself(claimed)));

  const auto uids = process_uids(claimed);
  if (!uids || uids->first != ::geteuid() || uids->second != ::geteuid())
    return std::unexpected(fmt::format("PID {} holding {} runs under another user", claimed, lock.string()));
  // That is the daemon the directory names. Its name tells nothing more: the
  // executable may be installed under any name or started through a link of
  // another, and a non-dumpable daemon hides which file it runs.
  return {};
}

}  // namespace

std::expected<void, std::string> check_stop_target(const std::filesystem::path& socket_dir, pid_t claimed) {
  const auto lock = socket_dir / kLockFileName;
  const int fd = ::open(lock.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::unexpected(fmt::format("cannot read {}: {}", lock.string(), std::strerror(errno)));
  auto checked = check_locked_file(fd, lock, claimed);
  ::close(fd);
  return checked;
}

}  // namespace dadur
