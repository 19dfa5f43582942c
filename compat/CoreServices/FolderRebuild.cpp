// A folder rebuilt at its new name entry by entry, each move checked and undone on failure.
#include "FolderRebuild.h"

#include "DiskOwnership.h"
#include "FolderIntoItself.h"
#include "FolderRenameCheck.h"
#include "FolderWalk.h"
#include "RenameWithoutReplacing.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

namespace {

// An entry moved into the new folder, to go back if the rebuild fails.
struct MovedEntry {
  std::string name;
  bool folder;
};

int rebuildFolder(int fromFolder, const char *from, int toFolder, const char *to);

int moveEntry(int fromFolder, const std::string &name, int toFolder, bool folder) {
  return folder ? rebuildFolder(fromFolder, name.c_str(), toFolder, name.c_str())
                : TBXRenameEntryWithoutReplacing(fromFolder, name.c_str(), toFolder, name.c_str());
}

// Whether the entry `name` went to `newFolder` as it was: found at the new name with its kind (and
// a file with its length). Whatever a move leaves at the old name is not looked for entry by
// entry: it keeps the old folder from being removed once every entry has moved, which undoes the
// rebuild.
bool movedAsItWas(int newFolder, const std::string &name, const struct stat &before) {
  struct stat after {};
  return fstatat(newFolder, name.c_str(), &after, AT_SYMLINK_NOFOLLOW) == 0 &&
         (after.st_mode & S_IFMT) == (before.st_mode & S_IFMT) &&
         (!S_ISREG(before.st_mode) || after.st_size == before.st_size);
}

// Moves every entry of the old folder into the new one, each recorded in *moved once its move
// answered success. 0, or -1 with errno at the first failure.
int moveEntries(int oldFolder, int newFolder, std::vector<MovedEntry> *moved) {
  std::vector<TBXFolderEntry> entries;
  if (const int failure = TBXReadFolderEntries(oldFolder, &entries); failure != 0) {
    errno = failure;
    return -1;
  }
  for (const TBXFolderEntry &entry : entries) {
    struct stat before {};
    if (fstatat(oldFolder, entry.name.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0) {
      // Removed by someone since the listing: nothing of it to carry.
      if (errno == ENOENT)
        continue;
      return -1;
    }
    const bool folder = S_ISDIR(before.st_mode);
    if (moveEntry(oldFolder, entry.name, newFolder, folder) != 0)
      return -1;
    moved->push_back({entry.name, folder});
    if (!movedAsItWas(newFolder, entry.name, before)) {
      errno = EIO;
      return -1;
    }
  }
  return 0;
}

// Puts the entries moved back into the old folder, the last moved first; one that cannot go back
// stays in the new folder, which then stays too, and the system log says where.
void moveBack(int oldFolder, int newFolder, const std::vector<MovedEntry> &moved) {
  for (auto entry = moved.rbegin(); entry != moved.rend(); ++entry)
    if (moveEntry(newFolder, entry->name, oldFolder, entry->folder) != 0)
      syslog(LOG_ERR, "The entry \"%s\" of a folder whose rename failed stays in \"%s\": %m",
             entry->name.c_str(), TBXKernelPathOf(newFolder).c_str());
}

// Moves the entries of the open old folder into the new folder `to` of `toFolder`, made for
// them, and removes the old one; on failure, puts them back and removes the new folder.
int moveIntoNewFolder(int fromFolder, const char *from, int oldFolder, mode_t mode, int toFolder,
                      const char *to) {
  const int newFolder = TBXOpenFolderAt(toFolder, to);
  std::vector<MovedEntry> moved;
  int failure = 0;
  if (newFolder < 0 || moveEntries(oldFolder, newFolder, &moved) != 0)
    failure = errno;
  // The new folder takes the old one's mode where its disk keeps modes (one whose mount fixes
  // them refuses the change); the old folder goes last, once nothing is left in it.
  else if ((fchmod(newFolder, mode) != 0 && !TBXDiskFixesOwnersModesAndTimes(newFolder, errno)) ||
           unlinkat(fromFolder, from, AT_REMOVEDIR) != 0)
    failure = errno;
  if (failure != 0 && newFolder >= 0) {
    // The entries leave the new folder again, whatever mode it was just given.
    fchmod(newFolder, mode | S_IRWXU);
    moveBack(oldFolder, newFolder, moved);
  }
  if (newFolder >= 0)
    close(newFolder);
  if (failure == 0)
    return 0;
  unlinkat(toFolder, to, AT_REMOVEDIR);
  errno = failure;
  return -1;
}

// Whether the entry `name` of the open folder `parent` is a folder, not a link, on a disk known
// by its record to lose a renamed folder's contents. errno is kept.
bool mustBeRebuilt(int parent, const char *name) {
  const int failure = errno;
  struct stat status {};
  bool rebuilt = false;
  if (fstatat(parent, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode)) {
    const int folder = openat(parent, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    rebuilt = folder >= 0 && TBXDiskLosesRenamedFolderContents(folder);
    if (folder >= 0)
      close(folder);
  }
  errno = failure;
  return rebuilt;
}

// The folder rebuilt at its new name. An empty folder there is replaced as a rename replaces it:
// it goes first, and is made again where the rebuild fails.
int rebuildOverEmptyFolder(int fromFolder, const char *from, int toFolder, const char *to) {
  struct stat source {
  }, existing{};
  const bool replacing = fstatat(fromFolder, from, &source, AT_SYMLINK_NOFOLLOW) == 0 &&
                         fstatat(toFolder, to, &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
                         S_ISDIR(existing.st_mode) &&
                         (existing.st_dev != source.st_dev || existing.st_ino != source.st_ino);
  if (replacing && unlinkat(toFolder, to, AT_REMOVEDIR) != 0)
    return -1;
  if (rebuildFolder(fromFolder, from, toFolder, to) == 0)
    return 0;
  const int failure = errno;
  if (replacing)
    mkdirat(toFolder, to, existing.st_mode & 07777);
  errno = failure;
  return -1;
}

// The rebuild itself, the folder known not to go into itself: the entries it moves go into a
// folder it has just made, never into one of theirs.
int rebuildFolder(int fromFolder, const char *from, int toFolder, const char *to) {
  const int oldFolder = TBXOpenFolderAt(fromFolder, from);
  if (oldFolder < 0)
    return -1;
  struct stat oldStatus {
  }, existing{};
  int status = -1;
  if (fstat(oldFolder, &oldStatus) == 0) {
    // Made with the old folder's mode (archivemount writes a folder back with the mode it was
    // made with), which the caller may write into whatever that mode; the exact mode is given
    // once every entry is in.
    if (fstatat(toFolder, to, &existing, AT_SYMLINK_NOFOLLOW) == 0)
      errno = EEXIST;
    else if (errno == ENOENT && mkdirat(toFolder, to, (oldStatus.st_mode & 07777) | S_IRWXU) == 0)
      status =
          moveIntoNewFolder(fromFolder, from, oldFolder, oldStatus.st_mode & 07777, toFolder, to);
  }
  const int failure = errno;
  close(oldFolder);
  errno = failure;
  return status;
}

// Whether the folder may go to `to` without going into itself (TBXCheckFolderNotIntoItself): a
// rebuild makes each level of the new folder before it moves the one above into it, and so would
// never meet the disk's own refusal. 0, or -1 with errno (EINVAL).
int refuseIntoItself(int fromFolder, const char *from, int toFolder, const char *to) {
  if (const int failure = TBXCheckFolderNotIntoItself(fromFolder, from, toFolder, to,
                                                      TBXFolderDestination::holdingTheName);
      failure != 0) {
    errno = failure;
    return -1;
  }
  return 0;
}

} // namespace

int TBXRebuildFolder(int fromFolder, const char *from, int toFolder, const char *to) {
  if (refuseIntoItself(fromFolder, from, toFolder, to) != 0)
    return -1;
  return rebuildFolder(fromFolder, from, toFolder, to);
}

int TBXRenameFolder(int fromFolder, const char *from, int toFolder, const char *to) {
  const TBXDiskFactsScope facts;
  if (refuseIntoItself(fromFolder, from, toFolder, to) != 0)
    return -1;
  if (mustBeRebuilt(fromFolder, from))
    return rebuildOverEmptyFolder(fromFolder, from, toFolder, to);
  return TBXRenameFolderChecked(fromFolder, from, toFolder, to);
}
