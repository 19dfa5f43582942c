// The check that a folder is not copied or moved into itself: a walk up from the destination
// through "..", comparing each folder with the source by what it is, not by its path's text.
#include "FolderIntoItself.h"

#include "DiskOwnership.h"
#include "FolderWalk.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The source folder as the walk compares each folder with it.
struct WalkedSource {
  struct stat status {};
  // Where the disk numbers nodes by path: the path the kernel resolved for the held source.
  bool byPath = false;
  std::string kernelPath;

  bool is(int folder, const struct stat &folderStatus) const {
    if (!byPath)
      return TBXSameItem(folderStatus, status);
    return folderStatus.st_dev == status.st_dev && !kernelPath.empty() &&
           TBXKernelPathOf(folder) == kernelPath;
  }
};

constexpr int kReachOnly = O_PATH | O_DIRECTORY | O_CLOEXEC;

// Walks up from the open folder `current`, which it closes, as TBXFolderIsOrLiesInside does.
int walkUpFrom(int current, const WalkedSource &walked) {
  struct stat here {};
  if (fstat(current, &here) != 0) {
    const int failure = errno;
    close(current);
    return failure;
  }
  // Each step goes one folder up, across mounts, until ".." is the folder itself: the root.
  for (;;) {
    if (walked.is(current, here)) {
      close(current);
      return EINVAL;
    }
    const int above = openat(current, "..", kReachOnly);
    const int failure = errno;
    close(current);
    if (above < 0)
      return failure;
    current = above;
    struct stat aboveStatus {};
    if (fstat(current, &aboveStatus) != 0) {
      const int statusFailure = errno;
      close(current);
      return statusFailure;
    }
    if (TBXSameItem(aboveStatus, here)) {
      close(current);
      return 0;
    }
    here = aboveStatus;
  }
}

// The folder at `name` of the open folder `folder` where one is there, else `folder` itself
// (a link at the name is never followed), open for the walk; -1 with errno where a look failed.
int folderAtNameOr(int folder, const char *name) {
  const int named = openat(folder, name, kReachOnly | O_NOFOLLOW);
  if (named >= 0 || (errno != ENOENT && errno != ELOOP && errno != ENOTDIR))
    return named;
  return openat(folder, ".", kReachOnly);
}

} // namespace

int TBXFolderIsOrLiesInside(int destination, int source) {
  WalkedSource walked;
  if (fstat(source, &walked.status) != 0)
    return errno;
  // A share that numbers nodes by path may show two folders with one number (the server's, from
  // two of its disks) and one folder reached by two names with two: there the path the kernel
  // holds for each folder tells them apart.
  walked.byPath = TBXDiskNumbersNodesByPath(source);
  if (walked.byPath)
    walked.kernelPath = TBXKernelPathOf(source);
  const int current = openat(destination, ".", kReachOnly);
  return current < 0 ? errno : walkUpFrom(current, walked);
}

int TBXCheckFolderNotIntoItself(int fromFolder, const char *from, int toFolder, const char *to,
                                TBXFolderDestination destination) {
  // A link is moved or copied itself: it goes into no folder it leads to.
  const int source = openat(fromFolder, from, kReachOnly | O_NOFOLLOW);
  if (source < 0)
    return errno == ENOENT || errno == ELOOP || errno == ENOTDIR ? 0 : errno;
  const auto [folderPath, name] = TBXSplitPath(to);
  // The destination's folder as its path leads to it, through links, "." and "..".
  int answer = 0;
  if (const int folder = openat(toFolder, folderPath.c_str(), kReachOnly); folder < 0) {
    answer = errno == ENOENT || errno == ENOTDIR ? 0 : errno;
  } else {
    const bool leadsToAFolder = name == "." || name == "..";
    const bool holding =
        name.empty() || (!leadsToAFolder && destination == TBXFolderDestination::holdingTheName);
    const int start =
        holding ? openat(folder, ".", kReachOnly) : folderAtNameOr(folder, name.c_str());
    answer = start < 0 ? errno : 0;
    close(folder);
    if (start >= 0) {
      answer = TBXFolderIsOrLiesInside(start, source);
      close(start);
    }
  }
  close(source);
  return answer;
}
