// Creation dates: a date kept in an extended attribute, else the file system's birth time.
#include <CoreFoundation/CFFileCreationDate.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

const char *const kCFFileCreationDateAttributeName = "user.creationdate";

namespace {

// The xattr calls take paths only; a path relative to a folder descriptor goes through /proc.
std::string pathFor(int directoryFD, const char *path) {
  if (directoryFD == AT_FDCWD || path[0] == '/')
    return path;
  return "/proc/self/fd/" + std::to_string(directoryFD) + "/" + path;
}

} // namespace

int CFFileGetCreationDate(int directoryFD, const char *path, bool followLinks, CFAbsoluteTime *at) {
  if (!path || !at)
    return EINVAL;
  std::string fullPath = pathFor(directoryFD, path);
  char text[64];
  ssize_t length =
      followLinks
          ? getxattr(fullPath.c_str(), kCFFileCreationDateAttributeName, text, sizeof text - 1)
          : lgetxattr(fullPath.c_str(), kCFFileCreationDateAttributeName, text, sizeof text - 1);
  if (length > 0) {
    text[length] = '\0';
    char *end = nullptr;
    double seconds = std::strtod(text, &end);
    if (end != text && std::isfinite(seconds)) {
      *at = seconds - kCFAbsoluteTimeIntervalSince1970;
      return 0;
    }
  }
  struct statx status {};
  if (statx(directoryFD, path, followLinks ? 0 : AT_SYMLINK_NOFOLLOW, STATX_BTIME, &status) != 0)
    return errno;
  if (!(status.stx_mask & STATX_BTIME))
    return ENOTSUP;
  *at = static_cast<double>(status.stx_btime.tv_sec) - kCFAbsoluteTimeIntervalSince1970 +
        status.stx_btime.tv_nsec / 1e9;
  return 0;
}

int CFFileSetCreationDate(int directoryFD, const char *path, bool followLinks, CFAbsoluteTime at) {
  if (!path)
    return EINVAL;
  std::string fullPath = pathFor(directoryFD, path);
  char text[64];
  int length = std::snprintf(text, sizeof text, "%.6f", at + kCFAbsoluteTimeIntervalSince1970);
  int result = followLinks ? setxattr(fullPath.c_str(), kCFFileCreationDateAttributeName, text,
                                      static_cast<size_t>(length), 0)
                           : lsetxattr(fullPath.c_str(), kCFFileCreationDateAttributeName, text,
                                       static_cast<size_t>(length), 0);
  if (result != 0)
    return errno == EPERM ? ENOTSUP : errno;
  return 0;
}
