// Opening private folders with their ownership and mode checked on the opened folder itself.
#include "mailplugin/core/PrivateFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

int openPrivateFolder(const std::string &path, PrivateFolderAccess access) {
  if (path.empty()) {
    errno = ENOENT;
    return -1;
  }
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    return -1;
  // O_NOFOLLOW refuses a link in the folder's place; the checks below look at what was opened, so
  // the folder cannot be swapped between the check and its use.
  const int descriptor = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0)
    return -1;
  const mode_t forbidden = access == PrivateFolderAccess::othersShutOut ? mode_t(077) : mode_t(022);
  struct stat status {};
  if (fstat(descriptor, &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != geteuid() ||
      (status.st_mode & forbidden) != 0) {
    close(descriptor);
    errno = EPERM;
    return -1;
  }
  return descriptor;
}
