/*
 * Finds which processes hold a flock on one file by parsing /proc text. locked_file_ids() collects
 * the file's stat device, its inode and the device of its mount, found through the descriptor's
 * fdinfo mount id and the mountinfo line with that id. flock_holders() then scans a lock table for
 * FLOCK lines with that inode and either device. Every parser goes line by line and skips lines it
 * cannot read instead of failing.
 */
#include "daemon/flock_holders.hpp"

#include <sys/sysmacros.h>

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

namespace dadur {
namespace {

// A file that cannot be read gives an empty string, which the parsers treat as having no lines.
std::string file_text(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// "MAJOR:MINOR" as /proc/locks (hexadecimal) or mountinfo (decimal) writes it.
std::optional<dev_t> device_of(std::string_view text, int base) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  unsigned major_number = 0, minor_number = 0;
  const char* end = text.data() + colon;
  // Each half must be consumed whole: "08:" or "08:01x" gives nullopt. Example in base 16: "08:01"
  // gives major 8, minor 1.
  if (auto [at, err] = std::from_chars(text.data(), end, major_number, base); err != std::errc() || at != end)
    return std::nullopt;
  end = text.data() + text.size();
  if (auto [at, err] = std::from_chars(text.data() + colon + 1, end, minor_number, base);
      err != std::errc() || at != end)
    return std::nullopt;
  return makedev(major_number, minor_number);
}

}  // namespace

std::set<pid_t> flock_holders(std::string_view lock_table, const LockedFileIds& file) {
  std::set<pid_t> out;
  std::istringstream table{std::string(lock_table)};
  for (std::string line; std::getline(table, line);) {
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"
    std::istringstream in(line);
    std::string number, kind, mode, access, where;
    long pid = 0;
    // Lines of other lock kinds are skipped. A waiter line reads "1: -> FLOCK ...", with "->" as
    // its second field, so it fails here.
    if (!(in >> number >> kind) || kind != "FLOCK") continue;
    if (!(in >> mode >> access >> pid >> where) || pid <= 0) continue;
    // The inode follows the last colon and the device is everything before it. Example:
    // "08:01:5678" splits into device "08:01" and inode 5678, parsed in decimal.
    const auto inode_at = where.rfind(':');
    if (inode_at == std::string::npos) continue;
    unsigned long inode = 0;
    const char* end = where.data() + where.size();
    if (auto [at, err] = std::from_chars(where.data() + inode_at + 1, end, inode); err != std::errc() || at != end)
      continue;
    const auto device = device_of(std::string_view(where).substr(0, inode_at), 16);
    if (!device || inode != file.inode) continue;
    // An empty mount_device never compares equal, so in that case only stat's device matches.
    if (*device == file.seen_device || *device == file.mount_device) out.insert(static_cast<pid_t>(pid));
  }
  return out;
}

std::optional<long> mount_id_of(std::string_view fdinfo) {
  std::istringstream in{std::string(fdinfo)};
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("mnt_id:")) continue;
    // 7 is the length of "mnt_id:"; the stream skips the whitespace after it. Only the first such
    // line is read, and a bad value there gives nullopt without looking further.
    std::istringstream value(line.substr(7));
    long id = 0;
    if (value >> id) return id;
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<dev_t> mount_device(std::string_view mountinfo, long mount_id) {
  std::istringstream in{std::string(mountinfo)};
  for (std::string line; std::getline(in, line);) {
    // "46 27 0:40 / /mnt rw,relatime - btrfs /dev/loop0 rw"
    std::istringstream fields(line);
    long id = 0, parent = 0;
    std::string device;
    // The third field is the mount's major:minor, written in decimal, unlike the lock table.
    if (!(fields >> id >> parent >> device) || id != mount_id) continue;
    return device_of(device, 10);
  }
  return std::nullopt;
}

LockedFileIds locked_file_ids(int fd, const struct stat& st) {
  LockedFileIds ids{st.st_dev, std::nullopt, st.st_ino};
  // If fdinfo gives no mount id, mount_device stays empty and holders are matched by stat's device
  // alone.
  if (const auto id = mount_id_of(file_text("/proc/self/fdinfo/" + std::to_string(fd))))
    ids.mount_device = mount_device(file_text("/proc/self/mountinfo"), *id);
  return ids;
}

std::string lock_table_now() { return file_text("/proc/locks"); }

}  // namespace dadur
