// Whether other users may rename items in a folder.
#include <CoreFoundation/CFFolderSharing.h>

#include <unistd.h>

bool CFFileOthersCannotRenameIn(const struct stat &folder) {
  // The owner of a folder may rename every entry in it, sticky or not: only a folder of root's or
  // of this user's keeps others from it.
  if (folder.st_uid != geteuid() && folder.st_uid != 0)
    return false;
  return (folder.st_mode & S_ISVTX) != 0 || (folder.st_mode & 022) == 0;
}
