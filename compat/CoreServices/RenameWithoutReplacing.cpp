// Renames that never replace: renameat2 with RENAME_NOREPLACE, and where a disk refuses the flag,
// a hard link, or a check and a rename; an item's companion goes along or the item stays.
#include "RenameWithoutReplacing.h"

#include "AttributeCompanion.h"
#include "DiskOwnership.h"
#include "FolderRebuild.h"
#include "FolderWalk.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether the item at the new name is the item renamed itself, under a name a disk that ignores
// case takes for the same ("notes" to "Notes"): a plain rename then changes only its spelling.
bool newNameIsSameEntry(const struct stat &item, int toFolder, const char *to) {
  struct stat atNewName {};
  return fstatat(toFolder, to, &atNewName, AT_SYMLINK_NOFOLLOW) == 0 &&
         TBXSameItem(item, atNewName) && (S_ISDIR(item.st_mode) || item.st_nlink == 1);
}

// Whether nothing has the new name but, on a disk that ignores case, the item itself: 0, or -1
// with errno (EEXIST when something has it).
int newNameIsFree(const struct stat &item, int toFolder, const char *to) {
  struct stat existing {};
  if (fstatat(toFolder, to, &existing, AT_SYMLINK_NOFOLLOW) == 0) {
    if (newNameIsSameEntry(item, toFolder, to))
      return 0;
    errno = EEXIST;
    return -1;
  }
  return errno == ENOENT ? 0 : -1;
}

// Looks the new name up and renames when nothing has it. The one way left on a disk without links
// where the flag is refused: an item put at the new name between the two is replaced.
int renameAfterCheck(int fromFolder, const char *from, const struct stat &item, int toFolder,
                     const char *to) {
  if (newNameIsFree(item, toFolder, to) != 0)
    return -1;
  return renameat(fromFolder, from, toFolder, to);
}

// Whether a failed link says that the disk keeps no hard links (or refuses this one, as
// protected_hardlinks does for another user's file), so that a plain rename is still worth trying.
bool linksRefused(int error) {
  return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS ||
         error == EMLINK;
}

// Whether the entry `from` of the folder is still the item looked at; errno is kept.
bool stillAtOldName(int fromFolder, const char *from, const struct stat &item) {
  const int failure = errno;
  struct stat atOldName {};
  const bool still = fstatat(fromFolder, from, &atOldName, AT_SYMLINK_NOFOLLOW) == 0 &&
                     TBXSameItem(atOldName, item);
  errno = failure;
  return still;
}

// Whether a link cannot rename the entry, learned from its disk as its kind is, once a call: a
// disk known to keep no links (a folder rebuilt on FAT would ask one of each entry), or one that
// shows each name of one file with an inode number of its own (sshfs without use_ino, some SMB
// mounts), where a link and its old name cannot be told to be one file.
bool linksRenameNothing(int fromFolder, const char *from) {
  const int entry = openat(fromFolder, from, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (entry < 0)
    return false;
  const TBXDiskKind kind = TBXKindOfDisk(entry);
  close(entry);
  return !kind.keepsLinks || !kind.namesShowOneInodeNumber;
}

// Takes the link made at the new name back while the name still leads to it.
void removeLink(int toFolder, const char *to, const struct stat &linked) {
  struct stat atNewName {};
  if (fstatat(toFolder, to, &atNewName, AT_SYMLINK_NOFOLLOW) == 0 && TBXSameItem(atNewName, linked))
    unlinkat(toFolder, to, 0);
}

int renameFileByLink(int fromFolder, const char *from, const struct stat &item, int toFolder,
                     const char *to) {
  if (linksRenameNothing(fromFolder, from))
    return renameAfterCheck(fromFolder, from, item, toFolder, to);
  if (linkat(fromFolder, from, toFolder, to, 0) != 0) {
    if (errno == EEXIST && newNameIsSameEntry(item, toFolder, to))
      return renameat(fromFolder, from, toFolder, to);
    // archivemount answers a link of a file it has not yet written back ENOENT, the file still
    // at its old name: a refusal, as from a disk without links.
    if (linksRefused(errno) || (errno == ENOENT && stillAtOldName(fromFolder, from, item)))
      return renameAfterCheck(fromFolder, from, item, toFolder, to);
    return -1;
  }
  // The old name goes only while it still leads to the item linked: someone who put another item
  // under it meanwhile keeps that item.
  struct stat linked {
  }, atOldName{};
  if (fstatat(toFolder, to, &linked, AT_SYMLINK_NOFOLLOW) != 0 ||
      fstatat(fromFolder, from, &atOldName, AT_SYMLINK_NOFOLLOW) != 0)
    return 0;
  if (!TBXSameItem(linked, atOldName)) {
    // The old name still leads to the item renamed, and its link shows another number: a disk
    // that numbers each name on its own. Answering here would leave the file under both names;
    // the link is taken back and the item renamed after a check, as on a disk without links.
    if (!TBXSameItem(atOldName, item))
      return 0;
    removeLink(toFolder, to, linked);
    return renameAfterCheck(fromFolder, from, item, toFolder, to);
  }
  if (unlinkat(fromFolder, from, 0) == 0)
    return 0;
  // The old name stays (a busy or protected entry): the new one is taken back, so that the item
  // is not left under both.
  const int failure = errno;
  removeLink(toFolder, to, linked);
  errno = failure;
  return -1;
}

int renameWithoutReplacing(int fromFolder, const char *from, int toFolder, const char *to) {
  if (renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0)
    return 0;
  if (!TBXRenameFlagsRefused(errno))
    return -1;
  struct stat item {};
  if (fstatat(fromFolder, from, &item, AT_SYMLINK_NOFOLLOW) != 0)
    return -1;
  // On a disk that refuses the flag, a folder goes as mv moves it there: the new name is looked up
  // and the folder renamed when nothing has it. A folder renamed over an empty one made for it
  // would never replace anything, but the disks that refuse the flag include those that lose a
  // renamed folder's contents, which TBXRenameFolder keeps.
  if (S_ISDIR(item.st_mode))
    return newNameIsFree(item, toFolder, to) == 0 ? TBXRenameFolder(fromFolder, from, toFolder, to)
                                                  : -1;
  return renameFileByLink(fromFolder, from, item, toFolder, to);
}

// Puts the companion of an item renamed from `from` to `to` at the item's new companion name, as
// macOS moves it on a disk without extended attributes: `companion` is its status, looked at
// (TBXIsCompanionOf) before the item went. A companion of this user's that another item left at
// the new name (beside no item, as the new name was free) goes; any other item there stays, and
// the answer is its reason (TBXCompanionMayBeReplaced). 0 or -1 with errno, the companion then
// where it was.
int carryCompanion(int fromFolder, const char *from, const struct stat &companion, int toFolder,
                   const char *to) {
  const std::string name = TBXCompanionName(from);
  const std::string carried = TBXCompanionName(to);
  for (int attempt = 0;; ++attempt) {
    if (renameWithoutReplacing(fromFolder, name.c_str(), toFolder, carried.c_str()) == 0)
      break;
    if (errno != EEXIST || attempt > 0)
      return -1;
    // The new name is the companion's own under another case, on a disk that ignores case.
    struct stat atNewName {};
    if (fstatat(toFolder, carried.c_str(), &atNewName, AT_SYMLINK_NOFOLLOW) == 0 &&
        TBXSameItem(atNewName, companion)) {
      if (renameat(fromFolder, name.c_str(), toFolder, carried.c_str()) != 0)
        return -1;
      break;
    }
    if (int failure = TBXCompanionMayBeReplaced(toFolder, to); failure != 0) {
      errno = failure;
      return -1;
    }
    if (int failure = TBXRemoveCompanion(toFolder, to); failure != 0) {
      errno = failure;
      return -1;
    }
  }
  // Someone who may rename in the folder may have put another item under the companion's name
  // since it was looked at: that item goes back, and is carried nowhere.
  struct stat moved {};
  if (fstatat(toFolder, carried.c_str(), &moved, AT_SYMLINK_NOFOLLOW) == 0 &&
      TBXSameItem(moved, companion))
    return 0;
  renameWithoutReplacing(toFolder, carried.c_str(), fromFolder, name.c_str());
  errno = EEXIST;
  return -1;
}

} // namespace

int TBXRenameEntryWithoutReplacing(int fromFolder, const char *from, int toFolder, const char *to) {
  const TBXDiskFactsScope facts;
  return renameWithoutReplacing(fromFolder, from, toFolder, to);
}

bool TBXRenameFlagsRefused(int error) {
  return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}

int TBXRenameWithoutReplacing(int fromFolder, const char *from, int toFolder, const char *to) {
  const TBXDiskFactsScope facts;
  // Whether the item has a companion to take along is looked at while it is beside it.
  struct stat companion {};
  const int held = TBXOpenCompanionOf(fromFolder, from, &companion);
  const bool withCompanion = held >= 0 && TBXKeepsNoAttributesAt(fromFolder, from);
  if (held >= 0)
    close(held);
  if (renameWithoutReplacing(fromFolder, from, toFolder, to) != 0)
    return -1;
  if (!withCompanion || carryCompanion(fromFolder, from, companion, toFolder, to) == 0)
    return 0;
  // An item never goes without its companion: it comes back to its name, beside it.
  const int failure = errno;
  renameWithoutReplacing(toFolder, to, fromFolder, from);
  errno = failure;
  return -1;
}
