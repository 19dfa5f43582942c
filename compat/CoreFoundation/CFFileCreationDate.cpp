// Creation dates: a date kept in an extended attribute, else the file system's birth time.
#include <CoreFoundation/CFFileCreationDate.h>

#include <CoreFoundation/CFFileAttributes.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

const char *const kCFFileCreationDateAttributeName = "user.creationdate";

int CFFileGetCreationDate(int directoryFD, const char *path, bool followLinks, CFAbsoluteTime *at) {
  if (!path || !at)
    return EINVAL;
  char text[64];
  const ssize_t length = CFFileGetAttributeAt(
      directoryFD, path, followLinks, kCFFileCreationDateAttributeName, text, sizeof text - 1);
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
  char text[64];
  int length = std::snprintf(text, sizeof text, "%.6f", at + kCFAbsoluteTimeIntervalSince1970);
  if (CFFileSetAttributeAt(directoryFD, path, followLinks, kCFFileCreationDateAttributeName, text,
                           static_cast<size_t>(length), 0) != 0)
    return errno == EPERM ? ENOTSUP : errno;
  return 0;
}
