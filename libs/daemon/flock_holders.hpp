// Who holds a flock on a file, as the kernel's lock table (/proc/locks) says.
// The table names a file by the device of its file system and its inode
// number. stat() gives that device on most file systems, but not on btrfs:
// there every subvolume, the top one too, shows a device of its own, while the
// table names the file system's, the device /proc/self/mountinfo gives the
// file's mount. Inode numbers repeat between subvolumes, so a line by the
// mount's device may be a lock on another subvolume's file: such lines count
// as holders too, and a caller that wants one holder sees more and refuses.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace dadur {

// How the lock table may name one file.
struct LockedFileIds {
  dev_t seen_device = 0;              // stat()'s st_dev
  std::optional<dev_t> mount_device;  // the device of the mount the file lies on
  ino_t inode = 0;
};

// The pids the lock table lists as holding a flock on that file; waiters
// ("->" lines) hold nothing.
std::set<pid_t> flock_holders(std::string_view lock_table, const LockedFileIds& file);

// The "mnt_id:" of a descriptor's /proc/self/fdinfo text.
std::optional<long> mount_id_of(std::string_view fdinfo);
// The device of the mount `mount_id` in a /proc/self/mountinfo text.
std::optional<dev_t> mount_device(std::string_view mountinfo, long mount_id);

// The ids of the file open on `fd`, whose fstat() is `st`, read from /proc.
LockedFileIds locked_file_ids(int fd, const struct stat& st);

// The kernel's lock table as it reads now.
std::string lock_table_now();

}  // namespace dadur
