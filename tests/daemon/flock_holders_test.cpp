// Who holds a flock on a file, read from the kernel's lock table the way each
// file system writes it. On btrfs stat() shows a subvolume's own device (the
// top one's too) while the table names the file system's; inode numbers
// repeat between subvolumes.
#include <sys/sysmacros.h>

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "daemon/flock_holders.hpp"

namespace {

using dadur::LockedFileIds;

TEST(FlockHolders, TheDaemonsLockIsFoundOnEveryFileSystemAndOnlyFlocksHeldCount) {
  // The table writes device numbers as hex major:minor, so "00:28" is minor 0x28 = 40, the same
  // device as btrfs_fs; btrfs_top and btrfs_sub differ from it, as a subvolume's stat() device
  // does.
  const dev_t ext4 = makedev(8, 1), btrfs_fs = makedev(0, 40), btrfs_top = makedev(0, 0x29),
              btrfs_sub = makedev(0, 0x2a);
  struct Case {
    const char* what;
    std::string table;
    // The device stat() gives, the file system's device from the mount (nullopt when unknown),
    // then the inode number.
    LockedFileIds file;
    // Pids expected to hold a flock; empty when none should match.
    std::set<pid_t> holders;
  };
  // Only FLOCK lines count; lines marked "->" are waiters and count for nothing. The inode must
  // match, and the table's device must match the mount's device, so a btrfs file with no known
  // mount device matches nothing. Malformed lines, such as one whose pid is "x", are skipped.
  const std::vector<Case> cases = {
      {"ext4: stat() and the table name one device", "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF\n",
       {ext4, ext4, 5678}, {1234}},
      {"btrfs, top level: the table names the file system, stat() the subvolume",
       "1: FLOCK  ADVISORY  WRITE 12845 00:28:257 0 EOF\n", {btrfs_top, btrfs_fs, 257}, {12845}},
      {"btrfs, a subvolume", "1: FLOCK  ADVISORY  WRITE 12845 00:28:257 0 EOF\n", {btrfs_sub, btrfs_fs, 257}, {12845}},
      {"btrfs: another subvolume's file of the same number locked too: both count",
       "1: FLOCK  ADVISORY  WRITE 12845 00:28:257 0 EOF\n2: FLOCK  ADVISORY  WRITE 12844 00:28:257 0 EOF\n",
       {btrfs_sub, btrfs_fs, 257}, {12844, 12845}},
      {"a device whose minor takes three digits", "1: FLOCK  ADVISORY  WRITE 77 00:100:12 0 EOF\n",
       {makedev(0, 0x101), makedev(0, 0x100), 12}, {77}},
      {"a waiter holds nothing",
       "1: FLOCK  ADVISORY  WRITE 12845 00:28:257 0 EOF\n1: -> FLOCK  ADVISORY  WRITE 999 00:28:257 0 EOF\n",
       {btrfs_top, btrfs_fs, 257}, {12845}},
      {"a POSIX lock is no flock", "1: POSIX  ADVISORY  WRITE 4321 08:01:5678 0 EOF\n", {ext4, ext4, 5678}, {}},
      {"another file of the same file system", "1: FLOCK  ADVISORY  WRITE 1234 08:01:5679 0 EOF\n",
       {ext4, ext4, 5678}, {}},
      {"the same number on another file system", "1: FLOCK  ADVISORY  WRITE 1234 08:02:5678 0 EOF\n",
       {ext4, ext4, 5678}, {}},
      {"btrfs when the mount's device is unknown", "1: FLOCK  ADVISORY  WRITE 12845 00:28:257 0 EOF\n",
       {btrfs_top, std::nullopt, 257}, {}},
      {"lines that are not the table's", "garbage\n1: FLOCK ADVISORY WRITE x 08:01:5678 0 EOF\n\n", {ext4, ext4, 5678},
       {}},
  };
  // The case's description labels any failure.
  for (const auto& c : cases) EXPECT_EQ(dadur::flock_holders(c.table, c.file), c.holders) << c.what;
}

TEST(FlockHolders, TheMountsDeviceIsReadFromItsDescriptorsMountId) {
  // The mount id comes from the "mnt_id:" field of fdinfo text, and text without that field gives
  // nullopt.
  EXPECT_EQ(dadur::mount_id_of("pos:\t0\nflags:\t0100000\nmnt_id:\t46\nino:\t257\n"), 46);
  EXPECT_EQ(dadur::mount_id_of("pos:\t0\nflags:\t0100000\n"), std::nullopt);
  // Fields in order: mount id, parent id, major:minor, root, mount point, options, then the file
  // system after "-".
  const std::string mountinfo =
      "27 1 0:26 / / rw,relatime - overlay overlay rw\n"
      "46 27 0:40 / /tmp/b rw,relatime - btrfs /dev/loop0 rw,subvolid=5,subvol=/\n"
      "47 27 0:40 /sub /tmp/c rw,relatime - btrfs /dev/loop0 rw,subvolid=256,subvol=/sub\n"
      "48 27 259:3 / /home rw - ext4 /dev/nvme0n1p3 rw\n";
  EXPECT_EQ(dadur::mount_device(mountinfo, 46), makedev(0, 40));
  // A subvolume mount (47) reports the same 0:40 as the top level (46), which is the device the
  // lock table names.
  EXPECT_EQ(dadur::mount_device(mountinfo, 47), makedev(0, 40));
  EXPECT_EQ(dadur::mount_device(mountinfo, 48), makedev(259, 3));
  // Id 4 matches no mount, not even as a prefix of 46, 47 or 48.
  EXPECT_EQ(dadur::mount_device(mountinfo, 4), std::nullopt);
}

}  // namespace
