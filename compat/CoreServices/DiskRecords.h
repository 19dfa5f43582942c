// Part of the Core Services stand-in, a Linux extension: the records the system keeps of a
// mounted disk (its line of /proc/self/mountinfo, the udev database's record of its block device),
// read for what they say of the disk's kind.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// One mount, as a line of /proc/self/mountinfo gives it.
struct TBXMountRecord {
  unsigned long long mountIdentifier = 0;
  unsigned int deviceMajor = 0, deviceMinor = 0;
  std::string type;    // "ext4", "fuseblk", "fuse.sshfs"
  std::string source;  // "/dev/sdb1", "user@host:/files", a backing folder
  std::string options; // the file system's own options ("rw,user_id=0,...")
};

// The longest line of the mount table and the largest udev record taken: the kernel writes far
// shorter ones, and anything longer is no record of theirs.
constexpr std::size_t TBXLongestDiskRecord = 65536;

// The mount described by one line of /proc/self/mountinfo, its escaped fields (\040 for a space)
// decoded; nothing when the line is not such a line.
std::optional<TBXMountRecord> TBXParseMountRecord(std::string_view line);

// The value of the property `name` in a udev database record ("E:ID_FS_TYPE=exfat" lines);
// nothing when the record has none.
std::optional<std::string> TBXUdevRecordProperty(std::string_view record, std::string_view name);

// The record of the mount numbered `mountIdentifier` (the kernel's mount id, as statx
// STATX_MNT_ID answers it) in this process's mount table; nothing when the table cannot be read
// or does not list it (a mount taken away while held).
std::optional<TBXMountRecord> TBXMountRecordOf(unsigned long long mountIdentifier);

// The file system udev recorded for the block device `major`:`minor` (ID_FS_TYPE in
// /run/udev/data/b<major>:<minor>), as desktop file managers read it; nothing when udev keeps no
// record of it (no udev in a container, a loop device it was not told of).
std::optional<std::string> TBXUdevFileSystemOf(unsigned int major, unsigned int minor);
