// Dropped items as HFS-style paths: the URL's HFS path never ends in ":", so a folder gets one.
#include "cocoabundle/dropzone/DropPaths.h"

#include <sys/stat.h>

#include <vector>

namespace vn7 {

// Null stands for every failure here: no URL, or a path that does not fit the 4096-byte buffer,
// since the system call then fails instead of cutting the path short.
NSRef<CFStringRef> dropTextOfFileURL(CFURLRef url) {
  if (url == nullptr)
    return nullptr;
  std::vector<UInt8> path(4096);
  if (!CFURLGetFileSystemRepresentation(url, true, path.data(), static_cast<CFIndex>(path.size())))
    return nullptr;
  return dropTextOfPath(reinterpret_cast<const char *>(path.data()));
}

NSRef<CFStringRef> dropTextOfPath(const std::string &posixPath) {
  struct stat status {};
  // stat follows symbolic links, so a link to a folder counts as a folder. When stat fails, the
  // path is still converted, but as a plain file's without the closing ":".
  const bool isFolder = stat(posixPath.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
  NSRef<CFURLRef> url = NSRef<CFURLRef>::adopt(CFURLCreateFromFileSystemRepresentation(
      nullptr, reinterpret_cast<const UInt8 *>(posixPath.data()),
      static_cast<CFIndex>(posixPath.size()), isFolder));
  if (!url)
    return nullptr;
  NSRef<CFStringRef> hfsPath =
      NSRef<CFStringRef>::adopt(CFURLCopyFileSystemPath(url.get(), kCFURLHFSPathStyle));
  if (!hfsPath || !isFolder)
    return hfsPath;
  CFMutableStringRef folder = CFStringCreateMutableCopy(nullptr, 0, hfsPath.get());
  // A volume's root alone already ends in ":".
  if (!CFStringHasSuffix(folder, CFSTR(":")))
    CFStringAppend(folder, CFSTR(":"));
  return NSRef<CFStringRef>::adopt(folder);
}

// The caller keeps the flag: "A:x" and then "A:y" give "A:x\rA:y". A null text leaves the result
// untouched and returns false, so a skipped item leaves no empty line.
bool appendDropLine(CFMutableStringRef result, CFStringRef text, bool appendedBefore) {
  if (text == nullptr)
    return false;
  if (appendedBefore)
    CFStringAppend(result, CFSTR("\r"));
  CFStringAppend(result, text);
  return true;
}

} // namespace vn7
