// What a disk keeps of its items' owners and modes, learned once per mount.
#include "DiskOwnership.h"

#include "FileManagerInternal.h"
#include "FolderWalk.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace {

// Types of file systems (statfs f_type) that keep every item's owner and mode.
constexpr unsigned long kKeepingTypes[] = {
    0xEF53,     // ext2, ext3, ext4
    0x58465342, // xfs
    0x9123683E, // btrfs
    0x01021994, // tmpfs
    0x858458F6, // ramfs
    0xF2F52010, // f2fs
    0x3153464A, // jfs
    0x52654973, // reiserfs
    0x2FC12FC1, // zfs
    0xCA451A4E, // bcachefs
    0x794C7630, // overlayfs
    0x3434,     // nilfs2
};

// Types whose items have no owner or mode of their own: the mount gives every item the same.
constexpr unsigned long kFixedTypes[] = {
    0x4D44,     // FAT (vfat, msdos)
    0x2011BAB0, // exFAT
    0x5346544E, // NTFS (ntfs)
    0x7366746E, // NTFS (ntfs3)
    0x4244,     // HFS
};

template <std::size_t count> bool listed(const unsigned long (&types)[count], unsigned long type) {
  for (unsigned long known : types)
    if (known == type)
      return true;
  return false;
}

// The mount the open item lies on, from /proc/self/fdinfo: a device number is given again to the
// next disk mounted once one is taken away, a mount's number is not while the process knows it.
unsigned long mountOf(int descriptor) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fdinfo/%d", descriptor);
  FILE *info = std::fopen(path, "re");
  if (info == nullptr)
    return 0;
  unsigned long mount = 0;
  char line[256];
  while (std::fgets(line, sizeof line, info) != nullptr)
    if (std::strncmp(line, "mnt_id:", 7) == 0)
      mount = std::strtoul(line + 7, nullptr, 10);
  std::fclose(info);
  return mount;
}

// Makes a file of mode 0600 in the folder, looks at what the disk made of it and removes it: the
// disk's kind, or nothing when no file could be made there. A disk that keeps owners gives the
// file the caller's user and its group (the folder's in a set-group-id folder).
std::optional<TBXDiskOwnership> probe(int folder) {
  const std::string name =
      ".varnel-disk." + std::to_string(geteuid()) + "." + tbxfiles::randomText().substr(0, 6);
  const int file =
      openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (file < 0)
    return std::nullopt;
  struct stat made {};
  const bool known = fstat(file, &made) == 0;
  close(file);
  // Removed only while its name still leads to it.
  if (known && TBXNameLeadsTo(folder, name.c_str(), made))
    unlinkat(folder, name.c_str(), 0);
  struct stat parent {};
  if (!known || fstat(folder, &parent) != 0)
    return std::nullopt;
  const gid_t group = (parent.st_mode & S_ISGID) != 0 ? parent.st_gid : getegid();
  return made.st_uid == geteuid() && made.st_gid == group && (made.st_mode & 0777 & ~0600) == 0
             ? TBXDiskOwnership::keepsOwnersAndModes
             : TBXDiskOwnership::fixedByMount;
}

// A folder to learn the disk of the open item from: the item itself when it is a folder, else
// the folder its current path names, taken only when it lies on the item's own mount (the item
// may have been moved since, or its folder replaced). -1 when there is none.
int folderOnMountOf(int item, const struct stat &status, unsigned long mount) {
  if (S_ISDIR(status.st_mode))
    return fcntl(item, F_DUPFD_CLOEXEC, 0);
  std::string parent = TBXKernelPathOf(item);
  if (parent.empty() || parent[0] != '/')
    return -1;
  parent.erase(parent.find_last_of('/') + 1);
  const int folder = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat folderStatus {};
  if (folder >= 0 && (fstat(folder, &folderStatus) != 0 || folderStatus.st_dev != status.st_dev ||
                      mountOf(folder) != mount)) {
    close(folder);
    return -1;
  }
  return folder;
}

// Owned by this user, without any permission beyond `mode`.
bool isThisUsersWithin(const struct stat &status, mode_t mode) {
  return status.st_uid == geteuid() && (status.st_mode & 0777 & ~mode) == 0;
}

TBXDiskOwnership ownershipOfDisk(int item) {
  struct statfs disk {};
  struct stat status {};
  if (fstatfs(item, &disk) != 0 || fstat(item, &status) != 0)
    return TBXDiskOwnership::keepsOwnersAndModes;
  const auto type = static_cast<unsigned long>(disk.f_type);
  if (listed(kKeepingTypes, type))
    return TBXDiskOwnership::keepsOwnersAndModes;
  if (listed(kFixedTypes, type))
    return TBXDiskOwnership::fixedByMount;

  static std::mutex guard;
  static std::map<std::pair<dev_t, unsigned long>, TBXDiskOwnership> learned;
  const std::pair<dev_t, unsigned long> key{status.st_dev, mountOf(item)};
  {
    std::lock_guard<std::mutex> lock(guard);
    if (const auto found = learned.find(key); found != learned.end())
      return found->second;
  }
  const int folder = folderOnMountOf(item, status, key.second);
  if (folder < 0)
    return TBXDiskOwnership::keepsOwnersAndModes;
  const std::optional<TBXDiskOwnership> kind = probe(folder);
  close(folder);
  if (!kind)
    return TBXDiskOwnership::keepsOwnersAndModes;
  std::lock_guard<std::mutex> lock(guard);
  learned.emplace(key, *kind);
  return *kind;
}

} // namespace

// What is learned leaves errno as it was: callers ask after a failure whose errno they report.
TBXDiskOwnership TBXOwnershipOfDisk(int item) {
  const int failure = errno;
  const TBXDiskOwnership kind = ownershipOfDisk(item);
  errno = failure;
  return kind;
}

bool TBXShowsAsMadeByThisUser(int folder, const struct stat &made, mode_t mode) {
  return isThisUsersWithin(made, mode) ||
         TBXOwnershipOfDisk(folder) == TBXDiskOwnership::fixedByMount;
}

bool TBXIsPrivateAsItsDiskAllows(int parent, int folder, mode_t mode) {
  struct stat status {};
  struct stat parentStatus {};
  if (fstat(folder, &status) != 0 || !S_ISDIR(status.st_mode))
    return false;
  if (isThisUsersWithin(status, mode))
    return true;
  // A folder on another disk than its parent (a mount at the name) is judged by what it shows.
  return fstat(parent, &parentStatus) == 0 && parentStatus.st_dev == status.st_dev &&
         TBXOwnershipOfDisk(parent) == TBXDiskOwnership::fixedByMount;
}

bool TBXDiskFixesOwnersModesAndTimes(int item, int failure) {
  return (failure == EPERM || failure == ENOTSUP || failure == EOPNOTSUPP) &&
         TBXOwnershipOfDisk(item) == TBXDiskOwnership::fixedByMount;
}
