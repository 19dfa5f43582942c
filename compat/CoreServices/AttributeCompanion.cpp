// Companion files of items on disks without extended attributes: read and written whole, never
// through a link, and removed when they hold nothing more.
#include "AttributeCompanion.h"

#include "Files.h"

#include <CoreFoundation/CFFileAttributes.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

constexpr off_t kLargestCompanion = 64 * 1024 * 1024;

bool holdsNothing(const TBXAppleDoubleContents &contents) {
  const bool noInfo =
      !contents.finderInfo || contents.finderInfo->find_first_not_of('\0') == std::string::npos;
  const bool noFork = !contents.resourceFork || contents.resourceFork->empty();
  return noInfo && noFork && contents.attributes.empty();
}

// Opens the companion without following a link, and only a plain file.
int openCompanion(int folder, const std::string &companion, int flags) {
  const int file =
      openat(folder, companion.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (file < 0) {
    // A link under the companion's name is no companion.
    if (errno == ELOOP)
      errno = EEXIST;
    return -1;
  }
  struct stat status {};
  if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(file);
    errno = EEXIST;
    return -1;
  }
  return file;
}

} // namespace

bool TBXDiskKeepsNoAttributes(int error) {
  return error == ENOTSUP || error == EOPNOTSUPP;
}

bool TBXKeepsNoAttributesAt(int folder, const char *name) {
  return CFFileGetAttributeAt(folder, name, false, kTBXFinderInfoAttributeName, nullptr, 0) < 0 &&
         TBXDiskKeepsNoAttributes(errno);
}

std::string TBXCompanionName(const std::string &name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos)
    return "._" + name;
  return name.substr(0, slash + 1) + "._" + name.substr(slash + 1);
}

int TBXReadCompanion(int folder, const std::string &name, TBXAppleDoubleContents *contents) {
  const int file = openCompanion(folder, TBXCompanionName(name), O_RDONLY);
  if (file < 0)
    return errno == EEXIST ? ENOENT : errno;
  struct stat status {};
  if (fstat(file, &status) != 0 || status.st_size > kLargestCompanion) {
    const int failure = status.st_size > kLargestCompanion ? EFBIG : errno;
    close(file);
    return failure;
  }
  std::vector<uint8_t> bytes(static_cast<std::size_t>(status.st_size));
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t count =
        pread(file, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
    if (count < 0 && errno == EINTR)
      continue;
    if (count < 0) {
      const int failure = errno;
      close(file);
      return failure;
    }
    if (count == 0)
      break;
    got += static_cast<std::size_t>(count);
  }
  close(file);
  std::optional<TBXAppleDoubleContents> read = TBXReadAppleDouble(bytes.data(), got);
  if (!read)
    return ENOENT;
  *contents = std::move(*read);
  return 0;
}

int TBXWriteCompanion(int folder, const std::string &name, const TBXAppleDoubleContents &contents) {
  if (holdsNothing(contents))
    return TBXRemoveCompanion(folder, name);
  const std::string bytes = TBXWriteAppleDouble(contents);
  const int file = openCompanion(folder, TBXCompanionName(name), O_WRONLY | O_CREAT);
  if (file < 0)
    return errno;
  int failure = ftruncate(file, 0) == 0 ? 0 : errno;
  std::size_t written = 0;
  while (failure == 0 && written < bytes.size()) {
    const ssize_t count = write(file, bytes.data() + written, bytes.size() - written);
    if (count < 0 && errno == EINTR)
      continue;
    if (count < 0)
      failure = errno;
    else
      written += static_cast<std::size_t>(count);
  }
  if (close(file) != 0 && failure == 0)
    failure = errno;
  // A companion cut short (a full disk) would pass for one that holds less.
  if (failure != 0)
    unlinkat(folder, TBXCompanionName(name).c_str(), 0);
  return failure;
}

int TBXRemoveCompanion(int folder, const std::string &name) {
  const std::string companion = TBXCompanionName(name);
  struct stat status {};
  if (fstatat(folder, companion.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? 0 : errno;
  if (!S_ISREG(status.st_mode))
    return 0;
  return unlinkat(folder, companion.c_str(), 0) == 0 || errno == ENOENT ? 0 : errno;
}
