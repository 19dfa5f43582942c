// Copying and moving a folder tree through POSIX calls.
#include "fileplugin/operations/copy/CopyMoveFile.h"
#include "fileplugin/operations/copy/CopyMoveFolder.h"
#include "fileplugin/operations/copy/PosixStatusCopy.h"

#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"

#include <CoreServices/FolderWalk.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace varnel {

namespace {

int32_t copyLinkAt(int sourceFolder, const char *name, int destinationFolder,
                   const struct stat &status) {
  std::vector<char> target(static_cast<size_t>(status.st_size) + 2);
  const ssize_t length = readlinkat(sourceFolder, name, target.data(), target.size() - 1);
  if (length < 0)
    return errnoToOSErr();
  target[static_cast<size_t>(length)] = '\0';
  if (symlinkat(target.data(), destinationFolder, name) != 0)
    return errnoToOSErr();
  if (fchownat(destinationFolder, name, status.st_uid, status.st_gid, AT_SYMLINK_NOFOLLOW) != 0 &&
      errno != EPERM)
    return errnoToOSErr();
  const struct timespec times[2] = {status.st_atim, status.st_mtim};
  return utimensat(destinationFolder, name, times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errnoToOSErr();
}

// One folder being copied: the source folder and its new folder held open, the source's entries
// in name order, the next one to copy, and the source's status that the new folder gets once its
// contents are in (so that its times stay the source's).
struct FolderCopy {
  explicit FolderCopy(int sourceFolder) : source(sourceFolder) {}
  UniqueDescriptor source;
  UniqueDescriptor destination{-1};
  struct stat status {};
  std::vector<TBXFolderEntry> entries;
  size_t next = 0;
};

// Opens a source folder (never through a link, and only the folder that was looked at) and the
// new folder made for it, and reads the source's entries.
int32_t openFolderCopy(int sourceParent, const char *sourceName, const struct stat &expected,
                       int destinationParent, const char *destinationName,
                       std::vector<std::unique_ptr<FolderCopy>> &stack) {
  auto copy = std::make_unique<FolderCopy>(TBXOpenFolderAt(sourceParent, sourceName));
  if (!copy->source.valid())
    return errnoToOSErr();
  if (fstat(copy->source.get(), &copy->status) != 0)
    return errnoToOSErr();
  if (copy->status.st_dev != expected.st_dev || copy->status.st_ino != expected.st_ino)
    return kFileNotFoundError; // swapped since it was looked at
  copy->destination.reset(
      openat(destinationParent, destinationName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!copy->destination.valid())
    return errnoToOSErr();
  if (int failure = TBXReadFolderEntries(copy->source.get(), &copy->entries); failure != 0) {
    errno = failure;
    return errnoToOSErr();
  }
  stack.push_back(std::move(copy));
  return 0;
}

// Copies one entry of a source folder into the new folder; a folder is made and put on the stack.
int32_t copyEntryAt(FolderCopy &folder, const std::string &name, CopyBuffer &buffer,
                    std::vector<std::unique_ptr<FolderCopy>> &stack) {
  const int source = folder.source.get();
  const int destination = folder.destination.get();
  struct stat status {};
  if (fstatat(source, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
    return errnoToOSErr();
  if (S_ISLNK(status.st_mode))
    return copyLinkAt(source, name.c_str(), destination, status);
  if (S_ISREG(status.st_mode)) {
    const UniqueDescriptor input(openat(source, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!input.valid())
      return errnoToOSErr();
    return copyOpenFileAt(input.get(), destination, name.c_str(), buffer);
  }
  if (S_ISFIFO(status.st_mode))
    return mkfifoat(destination, name.c_str(), status.st_mode & 07777) == 0 ? 0 : errnoToOSErr();
  if (!S_ISDIR(status.st_mode))
    return kParameterError; // devices and sockets are not copied
  if (mkdirat(destination, name.c_str(), (status.st_mode & 07777) | 0700) != 0)
    return errnoToOSErr();
  return openFolderCopy(source, name.c_str(), status, destination, name.c_str(), stack);
}

// Copies the whole tree below the two open top folders, depth first through an explicit stack.
// The names made directly in the top folder are noted, so that a failed copy can take them away.
int32_t copyTree(std::vector<std::unique_ptr<FolderCopy>> &stack,
                 std::vector<std::string> *madeAtTop) {
  CopyBuffer buffer;
  while (!stack.empty()) {
    FolderCopy &folder = *stack.back();
    if (folder.next < folder.entries.size()) {
      const std::string &name = folder.entries[folder.next++].name;
      struct stat existing {};
      if (stack.size() == 1 &&
          fstatat(folder.destination.get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0)
        madeAtTop->push_back(name);
      if (int32_t status = copyEntryAt(folder, name, buffer, stack); status != 0)
        return status;
      continue;
    }
    if (!copyDescriptorStatus(folder.source.get(), folder.destination.get(), folder.status))
      return errnoToOSErr();
    stack.pop_back();
  }
  return 0;
}

int32_t copyFolderTree(const std::string &sourcePath, const std::string &destinationPath) {
  struct stat status {};
  if (lstat(sourcePath.c_str(), &status) != 0)
    return errnoToOSErr();
  // Only the top folder may exist already: its entries are then copied into it.
  bool madeTop = true;
  if (mkdir(destinationPath.c_str(), (status.st_mode & 07777) | 0700) != 0) {
    struct stat existing {};
    if (!(errno == EEXIST && lstat(destinationPath.c_str(), &existing) == 0 &&
          S_ISDIR(existing.st_mode)))
      return errnoToOSErr();
    madeTop = false;
  }
  std::vector<std::unique_ptr<FolderCopy>> stack;
  std::vector<std::string> madeAtTop;
  int32_t result = openFolderCopy(AT_FDCWD, sourcePath.c_str(), status, AT_FDCWD,
                                  destinationPath.c_str(), stack);
  if (result == 0)
    result = copyTree(stack, &madeAtTop);
  if (result == 0)
    return 0;
  // A copy that failed takes away what it made: a partial tree never passes for a copy.
  if (madeTop) {
    struct stat made {};
    if (lstat(destinationPath.c_str(), &made) == 0)
      TBXRemoveOwnTreeAt(AT_FDCWD, destinationPath.c_str(), made);
  } else if (!stack.empty()) {
    const int top = stack.front()->destination.get();
    for (const std::string &name : madeAtTop) {
      struct stat made {};
      if (fstatat(top, name.c_str(), &made, AT_SYMLINK_NOFOLLOW) == 0)
        TBXRemoveOwnTreeAt(top, name.c_str(), made);
    }
  }
  return result;
}

// The tests both folder primitives make before they act.
int32_t checkFolderSource(const FileSpecRecord *source, const FileSpecRecord *destination) {
  if (!specIsFolder(source))
    return specIsFile(source) ? kParameterError : kDirectoryNotFoundError;
  if (source->posixPathText == nullptr || destination == nullptr ||
      destination->posixPathText == nullptr)
    return kParameterError;
  return isSameOrInsidePath(source, destination) ? kFolderIntoItselfError : 0;
}

std::string withoutTrailingSlash(const char *path) {
  std::string text(path);
  if (text.size() > 1 && text.back() == '/')
    text.pop_back();
  return text;
}

} // namespace

bool isSameOrInsidePath(const FileSpecRecord *source, const FileSpecRecord *destination) {
  if (source == nullptr || destination == nullptr || source->posixPathText == nullptr ||
      destination->posixPathText == nullptr || source->posixPathText[0] == '\0' ||
      destination->posixPathText[0] == '\0')
    return false;
  const std::string from = withoutTrailingSlash(source->posixPathText);
  const std::string to = withoutTrailingSlash(destination->posixPathText);
  auto sameByte = [](char first, char second) {
    auto lower = [](char byte) { return byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte; };
    return lower(first) == lower(second);
  };
  if (to.size() < from.size() || !std::equal(from.begin(), from.end(), to.begin(), sameByte))
    return false;
  return to.size() == from.size() || to[from.size()] == '/';
}

int32_t copyPosixFolder(const FileSpecRecord *source, const FileSpecRecord *destination) {
  if (int32_t status = checkFolderSource(source, destination); status != 0)
    return status;
  return copyFolderTree(withoutTrailingSlash(source->posixPathText),
                        withoutTrailingSlash(destination->posixPathText));
}

int32_t renamePosixFolder(const FileSpecRecord *source, const FileSpecRecord *destination) {
  if (int32_t status = checkFolderSource(source, destination); status != 0)
    return status;
  return std::rename(source->posixPathText, destination->posixPathText) == 0 ? 0 : errnoToOSErr();
}

} // namespace varnel
