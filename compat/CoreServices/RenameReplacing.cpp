// The rename that replaces a file: renameat, and on a disk that drops the file renamed over
// another, the old file put aside, the new one renamed to the free name, the old one removed.
#include "RenameReplacing.h"

#include "DiskOwnership.h"
#include "FileManagerInternal.h"
#include "FolderWalk.h"
#include "RenameWithoutReplacing.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

namespace {

// Renames without replacing, then looks the item up at its new name: 0, or -1 with errno (EIO
// where the rename answered success and the item is not there).
int moveAndLook(int fromFolder, const char *from, int toFolder, const char *to,
                const struct stat &item) {
  if (TBXRenameEntryWithoutReplacing(fromFolder, from, toFolder, to) != 0)
    return -1;
  if (TBXNameLeadsTo(toFolder, to, item))
    return 0;
  errno = EIO;
  return -1;
}

// Puts `item` back from `name` to `home` where `name` still leads to it; the system log says
// where it stays when it cannot go back. errno is kept.
void putBack(int folder, const std::string &name, int homeFolder, const char *home,
             const struct stat &item) {
  const int failure = errno;
  if (TBXNameLeadsTo(folder, name.c_str(), item) &&
      moveAndLook(folder, name.c_str(), homeFolder, home, item) != 0)
    syslog(LOG_ERR, "The file \"%s\" of a rename that failed stays as \"%s\" in \"%s\": %m", home,
           name.c_str(), TBXKernelPathOf(folder).c_str());
  errno = failure;
}

// A free name beside the file replaced, for the moment it is put aside.
std::string asideName() {
  return ".tbx-replaced-" + std::to_string(getpid()) + "-" + tbxfiles::randomText().substr(0, 8);
}

int renamePuttingAside(int fromFolder, const char *from, int toFolder, const char *to) {
  struct stat moved {
  }, replaced{};
  if (fstatat(fromFolder, from, &moved, AT_SYMLINK_NOFOLLOW) != 0)
    return -1;
  if (fstatat(toFolder, to, &replaced, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? moveAndLook(fromFolder, from, toFolder, to, moved) : -1;
  if (S_ISDIR(moved.st_mode) || S_ISDIR(replaced.st_mode)) {
    errno = S_ISDIR(replaced.st_mode) ? EISDIR : ENOTDIR;
    return -1;
  }
  // The same file under both names (one name in two cases, on a disk that folds case) is renamed
  // as rename(2) renames it.
  if (TBXSameItem(moved, replaced))
    return renameat(fromFolder, from, toFolder, to);
  const std::string aside = asideName();
  if (moveAndLook(toFolder, to, toFolder, aside.c_str(), replaced) != 0) {
    putBack(toFolder, aside, toFolder, to, replaced);
    return -1;
  }
  if (moveAndLook(fromFolder, from, toFolder, to, moved) != 0) {
    putBack(toFolder, to, fromFolder, from, moved);
    putBack(toFolder, aside, toFolder, to, replaced);
    return -1;
  }
  // The file put aside goes; one someone else moved away meanwhile is theirs.
  if (!TBXNameLeadsTo(toFolder, aside.c_str(), replaced) ||
      unlinkat(toFolder, aside.c_str(), 0) == 0)
    return 0;
  putBack(toFolder, to, fromFolder, from, moved);
  putBack(toFolder, aside, toFolder, to, replaced);
  return -1;
}

} // namespace

int TBXRenameReplacing(int fromFolder, const char *from, int toFolder, const char *to) {
  if (TBXDiskDropsFileRenamedOverAnother(toFolder))
    return renamePuttingAside(fromFolder, from, toFolder, to);
  return renameat(fromFolder, from, toFolder, to);
}
