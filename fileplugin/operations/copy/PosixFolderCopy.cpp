// Copying and moving a folder tree through POSIX calls.
#include "fileplugin/operations/copy/CopyMoveFile.h"
#include "fileplugin/operations/copy/CopyMoveFolder.h"
#include "fileplugin/operations/copy/PosixStatusCopy.h"

#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace varnel {

namespace {

// The entries of a folder in name order; an errno on failure.
int sortedEntries(const std::string &folder, std::vector<std::string> *names) {
  DIR *stream = opendir(folder.c_str());
  if (stream == nullptr)
    return errno;
  while (const dirent *entry = readdir(stream))
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      names->emplace_back(entry->d_name);
  closedir(stream);
  std::sort(names->begin(), names->end());
  return 0;
}

int32_t copyLink(const std::string &source, const std::string &destination,
                 const struct stat &status) {
  std::vector<char> target(static_cast<size_t>(status.st_size) + 2);
  const ssize_t length = readlink(source.c_str(), target.data(), target.size() - 1);
  if (length < 0)
    return errnoToOSErr();
  target[static_cast<size_t>(length)] = '\0';
  if (symlink(target.data(), destination.c_str()) != 0)
    return errnoToOSErr();
  if (lchown(destination.c_str(), status.st_uid, status.st_gid) != 0 && errno != EPERM)
    return errnoToOSErr();
  const struct timespec times[2] = {status.st_atim, status.st_mtim};
  return utimensat(AT_FDCWD, destination.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0 ? 0
                                                                                   : errnoToOSErr();
}

// A folder's own status once its contents are in, so that its times stay the source's.
int32_t copyFolderStatus(const std::string &source, const std::string &destination,
                         const struct stat &status) {
  const Descriptor from(open(source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const Descriptor to(open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!from.valid() || !to.valid())
    return errnoToOSErr();
  return copyDescriptorStatus(from.get(), to.get(), status) ? 0 : errnoToOSErr();
}

int32_t copyEntry(const std::string &source, const std::string &destination, bool isTop) {
  struct stat status {};
  if (lstat(source.c_str(), &status) != 0)
    return errnoToOSErr();
  if (S_ISLNK(status.st_mode))
    return copyLink(source, destination, status);
  if (S_ISREG(status.st_mode))
    return copyFileAtPaths(source.c_str(), destination.c_str());
  if (!S_ISDIR(status.st_mode)) {
    if (!S_ISFIFO(status.st_mode))
      return kParameterError; // devices and sockets are not copied
    return mkfifo(destination.c_str(), status.st_mode & 07777) == 0 ? 0 : errnoToOSErr();
  }
  // Only the top folder may exist already: its entries are then copied into it.
  if (mkdir(destination.c_str(), (status.st_mode & 07777) | 0700) != 0) {
    struct stat existing {};
    if (!(isTop && errno == EEXIST && lstat(destination.c_str(), &existing) == 0 &&
          S_ISDIR(existing.st_mode)))
      return errnoToOSErr();
  }
  std::vector<std::string> names;
  if (int failure = sortedEntries(source, &names); failure != 0) {
    errno = failure;
    return errnoToOSErr();
  }
  for (const std::string &name : names)
    if (int32_t result = copyEntry(source + "/" + name, destination + "/" + name, false);
        result != 0)
      return result;
  return copyFolderStatus(source, destination, status);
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
  return copyEntry(source->posixPathText, destination->posixPathText, true);
}

int32_t renamePosixFolder(const FileSpecRecord *source, const FileSpecRecord *destination) {
  if (int32_t status = checkFolderSource(source, destination); status != 0)
    return status;
  return std::rename(source->posixPathText, destination->posixPathText) == 0 ? 0 : errnoToOSErr();
}

} // namespace varnel
