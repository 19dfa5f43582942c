// Creation dates: a date kept in an extended attribute, else the file system's birth time.
#include <CoreFoundation/CFFileCreationDate.h>

#include <CoreFoundation/CFFileAttributes.h>
#include <CoreFoundation/CFFileCreationDateText.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Keeps a file's creation date as decimal text in an extended attribute and reads it back, falling
// back on the birth time from statx. Dates are converted between seconds since 2001, as callers
// see them, and seconds since 1970, as the text and statx count them.
const char *const kCFFileCreationDateAttributeName = "user.creationdate";

std::string CFFileCreationDateText(CFAbsoluteTime at) {
  char text[64];
  // A date of 0 (the start of 2001) is written as "978307200.000000".
  const int length =
      std::snprintf(text, sizeof text, "%.6f", at + kCFAbsoluteTimeIntervalSince1970);
  return std::string(text, static_cast<std::size_t>(length));
}

bool CFFileCreationDateFromText(const char *given, std::size_t length, CFAbsoluteTime *at) {
  char text[64];
  // At most 63 bytes are taken, which leaves room for the terminator strtod needs; the given bytes
  // need not carry one.
  if (length == 0 || length >= sizeof text)
    return false;
  std::memcpy(text, given, length);
  text[length] = '\0';
  char *end = nullptr;
  const double seconds = std::strtod(text, &end);
  // Text without a leading number is refused, and so are "inf" and "nan", which strtod accepts.
  if (end == text || !std::isfinite(seconds))
    return false;
  *at = seconds - kCFAbsoluteTimeIntervalSince1970;
  return true;
}

int CFFileGetCreationDate(int directoryFD, const char *path, bool followLinks, CFAbsoluteTime *at) {
  bool keepsNoAttributes = false;
  return CFFileGetCreationDate(directoryFD, path, followLinks, at, &keepsNoAttributes);
}

int CFFileGetCreationDate(int directoryFD, const char *path, bool followLinks, CFAbsoluteTime *at,
                          bool *keepsNoAttributes) {
  *keepsNoAttributes = false;
  if (!path || !at)
    return EINVAL;
  char text[64];
  const ssize_t length = CFFileGetAttributeAt(
      directoryFD, path, followLinks, kCFFileCreationDateAttributeName, text, sizeof text - 1);
  // An empty or unreadable value is not an error: the birth time is used instead. The errno test
  // below must come before statx, which may overwrite it.
  if (length > 0 && CFFileCreationDateFromText(text, static_cast<std::size_t>(length), at))
    return 0;
  *keepsNoAttributes = length < 0 && (errno == ENOTSUP || errno == EOPNOTSUPP);
  struct statx status {};
  if (statx(directoryFD, path, followLinks ? 0 : AT_SYMLINK_NOFOLLOW, STATX_BTIME, &status) != 0)
    return errno;
  // statx can succeed without knowing a birth time; only the returned mask tells.
  if (!(status.stx_mask & STATX_BTIME))
    return ENOTSUP;
  *at = static_cast<double>(status.stx_btime.tv_sec) - kCFAbsoluteTimeIntervalSince1970 +
        status.stx_btime.tv_nsec / 1e9;
  return 0;
}

int CFFileSetCreationDate(int directoryFD, const char *path, bool followLinks, CFAbsoluteTime at) {
  if (!path)
    return EINVAL;
  const std::string text = CFFileCreationDateText(at);
  // Linux answers EPERM for user attributes on symbolic links and special files, so it is reported
  // as ENOTSUP. Flags of 0 create the attribute or replace it.
  if (CFFileSetAttributeAt(directoryFD, path, followLinks, kCFFileCreationDateAttributeName,
                           text.data(), text.size(), 0) != 0)
    return errno == EPERM ? ENOTSUP : errno;
  return 0;
}
