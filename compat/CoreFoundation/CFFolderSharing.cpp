// Whether other users may rename items in a folder.
#include <CoreFoundation/CFFolderSharing.h>

#include <unistd.h>

bool CFFileOthersCannotRenameIn(const struct stat &folder) {
  if ((folder.st_mode & S_ISVTX) != 0)
    return true;
  return (folder.st_uid == geteuid() || folder.st_uid == 0) && (folder.st_mode & 022) == 0;
}
