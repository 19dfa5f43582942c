// Private folders under fixed names, opened through the folder that holds them.
#include "PrivateFolderAtPath.h"

#include "DiskOwnership.h"
#include "FolderWalk.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

int TBXOpenPrivateFolderAtPath(const std::string &path, mode_t mode, bool make) {
  const auto [parentPath, name] = TBXSplitPath(path);
  if (name.empty()) {
    // No name of a folder to keep (an empty path, or the root).
    errno = path.empty() ? ENOENT : EPERM;
    return -1;
  }
  const int parent = open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0)
    return -1;
  int folder = -1;
  bool made = false;
  // O_NOFOLLOW refuses a link in the folder's place; the check looks at what was opened, so the
  // folder cannot be swapped between the check and its use. What the disk does is learned in the
  // folder only when this call made it; a folder found at the name is judged by its parent's disk.
  if (!make || (made = mkdirat(parent, name.c_str(), 0700) == 0) || errno == EEXIST)
    folder =
        openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (folder >= 0 && !(made ? TBXIsFolderJustMadePrivateAsItsDiskAllows(parent, folder, mode)
                            : TBXIsPrivateAsItsDiskAllows(parent, folder, mode))) {
    close(folder);
    folder = -1;
    errno = EPERM;
  }
  const int failure = errno;
  close(parent);
  errno = failure;
  return folder;
}
