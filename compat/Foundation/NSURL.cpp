// NSURL's methods over CFURL, and the resource values of the items file URLs name.
#include <CoreFoundation/CFFileCreationDate.h>
#include <CoreFoundation/CFVolumes.h>
#include <CoreServices/FileNameText.h>
#include <CoreServices/LaunchServices.h>
#include <CoreServices/UTCoreTypes.h>
#include <Foundation/NSError.h>
#include <Foundation/NSString.h>
#include <Foundation/NSURL.h>
#include <Foundation/NSValue.h>

#include "PrefetchedResources.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

// Reading a resource goes through a chain of ever costlier sources: a value prefetched by an
// enumerator, then the URL's own path, then the mount table for volume names, and last lstat, with
// extra lookups for the Finder-style flags and the creation date. The URL methods wrap CFURL calls
// and hand back owned references; path and isFileURL first resolve the URL against its base, and
// getResourceValue relies on both to turn a URL into a file system path. The small helpers turn
// flags, times and strings into the generic object the caller receives. No state is kept between
// calls here.
const CFStringRef NSURLNameKey = CFSTR("NSURLNameKey");
const CFStringRef NSURLPathKey = CFSTR("_NSURLPathKey");
const CFStringRef NSURLIsDirectoryKey = CFSTR("NSURLIsDirectoryKey");
const CFStringRef NSURLIsRegularFileKey = CFSTR("NSURLIsRegularFileKey");
const CFStringRef NSURLIsSymbolicLinkKey = CFSTR("NSURLIsSymbolicLinkKey");
const CFStringRef NSURLIsPackageKey = CFSTR("NSURLIsPackageKey");
const CFStringRef NSURLIsAliasFileKey = CFSTR("NSURLIsAliasFileKey");
const CFStringRef NSURLIsHiddenKey = CFSTR("NSURLIsHiddenKey");
const CFStringRef NSURLFileSizeKey = CFSTR("NSURLFileSizeKey");
const CFStringRef NSURLCreationDateKey = CFSTR("NSURLCreationDateKey");
const CFStringRef NSURLContentModificationDateKey = CFSTR("NSURLContentModificationDateKey");
const CFStringRef NSURLVolumeNameKey = CFSTR("NSURLVolumeNameKey");
const CFStringRef NSURLVolumeLocalizedNameKey = CFSTR("NSURLVolumeLocalizedNameKey");
const CFStringRef NSURLTypeIdentifierKey = CFSTR("NSURLTypeIdentifierKey");

namespace {

// Launch Services' basic flags of the item (its package and alias rules), 0 when unreadable.
LSItemInfoFlags itemFlags(const std::string &path) {
  LSItemInfoFlags flags = 0;
  TBXCopyItemInfoForPath(path.c_str(), &flags);
  return flags;
}

// The reference moves from one wrapper to the other: release gives it up and adopt takes it over,
// so the retain count does not change.
NSRef<CFTypeRef> asObject(NSRef<CFStringRef> string) {
  return NSRef<CFTypeRef>::adopt(string.release());
}

// The two boolean constants are shared, so they are retained; adopting them would later release a
// reference nobody took.
NSRef<CFTypeRef> booleanObject(bool value) {
  return NSRef<CFTypeRef>::retain(value ? kCFBooleanTrue : kCFBooleanFalse);
}

// Moves a Unix time to the 2001 epoch of CFDate: 978307201 s and 500000000 ns become 978307201 -
// 978307200 + 0.5 = 1.5.
NSRef<CFTypeRef> dateObject(const timespec &time) {
  return NSRef<CFTypeRef>::adopt(
      CFDateCreate(nullptr, static_cast<double>(time.tv_sec) - kCFAbsoluteTimeIntervalSince1970 +
                                static_cast<double>(time.tv_nsec) / 1e9));
}

// Like the platform, the identifier of a file comes from its name's extension, not its content.
NSRef<CFTypeRef> typeIdentifierObject(const struct stat &status, CFStringRef path) {
  // The kind is tested before the name, so a folder called "a.txt" is still a folder. The link
  // test below works because the caller fills status with lstat; stat would describe the target
  // instead.
  if (S_ISDIR(status.st_mode))
    return NSRef<CFTypeRef>::retain(kUTTypeFolder);
  if (S_ISLNK(status.st_mode))
    return NSRef<CFTypeRef>::retain(CFSTR("public.symlink"));
  const NSRef<CFStringRef> extension = NSString::pathExtension(path);
  if (!extension || CFStringGetLength(extension.get()) == 0)
    return NSRef<CFTypeRef>::retain(kUTTypeData);
  return NSRef<CFTypeRef>::adopt(UTTypeCreatePreferredIdentifierForTag(kUTTagClassFilenameExtension,
                                                                       extension.get(), nullptr));
}

} // namespace

NSRef<CFURLRef> NSURL::fileURLWithPath(CFStringRef path) {
  if (!path)
    return nullptr;
  std::string text = NSString::UTF8String(path);
  struct stat status {};
  // stat follows symbolic links, so a link to a folder gives a folder URL. An empty path or a
  // failing stat counts as not a folder, and the URL is still made.
  bool isDirectory = !text.empty() && stat(text.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
  return fileURLWithPath(path, isDirectory);
}

NSRef<CFURLRef> NSURL::fileURLWithPath(CFStringRef path, BOOL isDirectory) {
  if (!path)
    return nullptr;
  NSRef<CFURLRef> url = NSRef<CFURLRef>::adopt(
      CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, isDirectory));
  // A relative path is held against a base, the current directory; resolving it now keeps a later
  // change of directory from mattering to the URL's users.
  return absoluteURL(url.get());
}

NSRef<CFURLRef> NSURL::URLWithString(CFStringRef text) {
  return NSRef<CFURLRef>::adopt(CFURLCreateWithString(nullptr, text, nullptr));
}

NSRef<CFStringRef> NSURL::path(CFURLRef self) {
  // A relative URL would yield only its own part of the path, so it is joined to its base first.
  NSRef<CFURLRef> absolute = absoluteURL(self);
  return NSRef<CFStringRef>::adopt(CFURLCopyFileSystemPath(absolute.get(), kCFURLPOSIXPathStyle));
}

NSRef<CFStringRef> NSURL::lastPathComponent(CFURLRef self) {
  return NSRef<CFStringRef>::adopt(CFURLCopyLastPathComponent(self));
}

NSRef<CFURLRef> NSURL::URLByDeletingLastPathComponent(CFURLRef self) {
  return NSRef<CFURLRef>::adopt(CFURLCreateCopyDeletingLastPathComponent(nullptr, self));
}

// The false means the result gets no trailing "/", even when the component names an existing
// folder.
NSRef<CFURLRef> NSURL::URLByAppendingPathComponent(CFURLRef self, CFStringRef component) {
  return NSRef<CFURLRef>::adopt(
      CFURLCreateCopyAppendingPathComponent(nullptr, self, component, false));
}

NSRef<CFURLRef> NSURL::absoluteURL(CFURLRef self) {
  return NSRef<CFURLRef>::adopt(CFURLCopyAbsoluteURL(self));
}

BOOL NSURL::isFileURL(CFURLRef self) {
  // A relative URL is judged by the scheme of its base. Case is ignored, so "FILE" matches, and a
  // URL without a scheme gives NO.
  NSRef<CFURLRef> absolute = absoluteURL(self);
  NSRef<CFStringRef> scheme = NSRef<CFStringRef>::adopt(CFURLCopyScheme(absolute.get()));
  return scheme && CFStringCompare(scheme.get(), CFSTR("file"), kCFCompareCaseInsensitive) ==
                       kCFCompareEqualTo;
}

// The value is cleared before anything can fail, so after NO it is null. The error is written only
// when the caller passed a place for it.
BOOL NSURL::getResourceValue(CFURLRef self, NSRef<CFTypeRef> *value, CFStringRef key,
                             NSRef<CFErrorRef> *error) {
  if (!value)
    return NO;
  *value = nullptr;
  // What an enumerator read with the item it gave is answered without a look at the file.
  if (foundation_internal::prefetchedResource(self, key, value))
    return YES;
  NSRef<CFStringRef> pathString = path(self);
  if (!pathString || !isFileURL(self)) {
    if (error)
      *error = NSError::fileErrorWithErrno(ENOENT, pathString.get(), "opened", false);
    return NO;
  }
  // From here itemPath serves the file system calls, while pathString stays the text used for
  // errors, names and extensions.
  std::string itemPath = TBXFileSystemPathOfText(NSString::UTF8String(pathString.get()));
  // Answered before any file system call, so an item that does not exist still has a path. The
  // move empties pathString, hence the immediate return.
  if (CFEqual(key, NSURLPathKey)) {
    *value = asObject(std::move(pathString));
    return YES;
  }
  // The volume comes from the mount table, so it can be named without reading the item.
  if (CFEqual(key, NSURLVolumeNameKey) || CFEqual(key, NSURLVolumeLocalizedNameKey)) {
    *value =
        asObject(NSString::stringWithUTF8String(CFVolumeContainingPath(itemPath).name.c_str()));
    return YES;
  }
  // lstat describes a link itself, which the link, alias, size and date answers below depend on.
  // An item that is missing fails here, whichever of the remaining keys was asked for.
  struct stat status {};
  if (lstat(itemPath.c_str(), &status) != 0) {
    if (error)
      *error = NSError::fileErrorWithErrno(errno, pathString.get(), "opened", false);
    return NO;
  }
  if (CFEqual(key, NSURLNameKey)) {
    // Only a mount point can carry a volume's name; the mount table is read just for those, so
    // listing a large folder does not read it once an item.
    NSRef<CFStringRef> parent = NSString::stringByDeletingLastPathComponent(pathString.get());
    // An item on another device than its parent may be a mount point: st_dev 5 below a parent with
    // 3, say. "/" has no parent to differ from, so it is named outright. If the parent cannot be
    // read, the plain last component is used.
    struct stat parentStatus {};
    bool mountPoint =
        itemPath == "/" || (lstat(NSString::UTF8String(parent.get()).c_str(), &parentStatus) == 0 &&
                            parentStatus.st_dev != status.st_dev);
    CFVisibleVolume volume;
    if (mountPoint)
      volume = CFVolumeContainingPath(itemPath);
    // A differing device is only a hint; the volume's name is taken only when the mount table
    // lists exactly this path.
    if (mountPoint && volume.mountPoint == itemPath)
      *value = asObject(NSString::stringWithUTF8String(volume.name.c_str()));
    else
      *value = asObject(NSString::lastPathComponent(pathString.get()));
  } else if (CFEqual(key, NSURLIsDirectoryKey)) {
    *value = booleanObject(S_ISDIR(status.st_mode));
  } else if (CFEqual(key, NSURLIsRegularFileKey)) {
    *value = booleanObject(S_ISREG(status.st_mode));
  } else if (CFEqual(key, NSURLIsSymbolicLinkKey)) {
    *value = booleanObject(S_ISLNK(status.st_mode));
  } else if (CFEqual(key, NSURLIsAliasFileKey)) {
    // As on the platform, a symbolic link counts as an alias file too.
    *value = booleanObject(S_ISLNK(status.st_mode) ||
                           (itemFlags(itemPath) & kLSItemInfoIsAliasFile) != 0);
  } else if (CFEqual(key, NSURLIsHiddenKey)) {
    *value = booleanObject((itemFlags(itemPath) & kLSItemInfoIsInvisible) != 0);
  } else if (CFEqual(key, NSURLIsPackageKey)) {
    *value = booleanObject((itemFlags(itemPath) & kLSItemInfoIsPackage) != 0);
  } else if (CFEqual(key, NSURLFileSizeKey)) {
    // For a folder or a device the value stays null and the call still returns YES. A link reports
    // its own size, not its target's.
    if (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode))
      *value = NSRef<CFTypeRef>::adopt(
          NSNumber::numberWithLongLong(static_cast<long long>(status.st_size)).release());
  } else if (CFEqual(key, NSURLContentModificationDateKey)) {
    *value = dateObject(status.st_mtim);
  } else if (CFEqual(key, NSURLTypeIdentifierKey)) {
    *value = typeIdentifierObject(status, pathString.get());
  } else if (CFEqual(key, NSURLCreationDateKey)) {
    CFAbsoluteTime created = 0;
    // The result is an errno value, not -1. ENOTSUP matches neither branch, so it ends as YES with
    // a null value; other failures are reported as errors.
    int failure = CFFileGetCreationDate(AT_FDCWD, itemPath.c_str(), false, &created);
    if (failure == 0)
      *value = NSRef<CFTypeRef>::adopt(CFDateCreate(nullptr, created));
    else if (failure != ENOTSUP) {
      if (error)
        *error = NSError::fileErrorWithErrno(failure, pathString.get(), "opened", false);
      return NO;
    }
  }
  // A key that none of the branches knows also arrives here, giving YES with a null value.
  return YES;
}
