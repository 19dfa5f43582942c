// NSURL's bookmark data in the stand-in's own form (CoreServices/BookmarkFormat.h): making it from
// an item, writing and reading bookmark files, and resolving it back to the item.
#include <CoreServices/BookmarkFormat.h>
#include <Foundation/NSError.h>
#include <Foundation/NSString.h>
#include <Foundation/NSURL.h>

#include <CoreServices/Files.h>
#include <CoreServices/WholeFileWriter.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bookmark bytes are made from a URL's path and kind, stored in a file, read back, and turned into
// a URL again, with TBXEncodeBookmark and TBXDecodeBookmark as the only code that knows the
// layout. The decoder doubles as a validity check: writing and reading both run it with null
// outputs, so bytes it rejects are neither saved nor returned. Failures go through failWith, as
// Cocoa codes for bad names or data and as errno-based errors for file system calls. Resolving
// looks only at the stored path and does not search for an item that moved.
NSRef<CFErrorRef> cocoaError(NSInteger code) {
  return NSError::errorWithDomain(NSCocoaErrorDomain, code, nullptr);
}

// Lets a failing method set the error and return in one statement. Result{} is a null reference or
// NO, depending on the type asked for; a caller that passed no error pointer simply gets that.
template <typename Result> Result failWith(NSRef<CFErrorRef> *error, NSRef<CFErrorRef> made) {
  if (error)
    *error = std::move(made);
  return Result{};
}

// Marks the file as an alias in its Finder information.
int markAsAlias(const std::string &path) {
  // Read, change and write back: the present Finder information is fetched first so that setting
  // one flag keeps the file's other fields. Each failing step is reported as EIO, since the File
  // Manager codes are not errno values.
  FSRef ref{};
  if (FSPathMakeRef(reinterpret_cast<const UInt8 *>(path.c_str()), &ref, nullptr) != noErr)
    return EIO;
  FSCatalogInfo info{};
  if (FSGetCatalogInfo(&ref, kFSCatInfoFinderInfo, &info, nullptr, nullptr, nullptr) != noErr)
    return EIO;
  FileInfo finder{};
  // finderInfo is raw storage in the catalog record, so it is copied into a typed FileInfo and
  // back rather than accessed through a cast pointer.
  std::memcpy(&finder, info.finderInfo, sizeof finder);
  finder.finderFlags |= kIsAlias;
  std::memcpy(info.finderInfo, &finder, sizeof finder);
  return FSSetCatalogInfo(&ref, kFSCatInfoFinderInfo, &info) == noErr ? 0 : EIO;
}

} // namespace

NSRef<CFDataRef> NSURL::bookmarkDataWithOptions(CFURLRef self, NSUInteger, CFArrayRef, CFURLRef,
                                                NSRef<CFErrorRef> *error) {
  NSRef<CFStringRef> pathString = self ? path(self) : nullptr;
  if (!pathString || !isFileURL(self))
    return failWith<NSRef<CFDataRef>>(error, cocoaError(NSFileReadInvalidFileNameError));
  const std::string itemPath = NSString::UTF8String(pathString.get());
  struct stat status {};
  // stat follows a final link, so a link to a folder is recorded as a folder, yet the stored path
  // remains that of the link. A dangling link fails here.
  if (stat(itemPath.c_str(), &status) != 0)
    return failWith<NSRef<CFDataRef>>(
        error, NSError::fileErrorWithErrno(errno, pathString.get(), "opened", false));
  const std::string bytes = TBXEncodeBookmark(itemPath, S_ISDIR(status.st_mode));
  // An empty result is how the encoder's refusal shows; it is reported as an invalid file name
  // because the path is its only variable text.
  if (bytes.empty())
    return failWith<NSRef<CFDataRef>>(error, cocoaError(NSFileReadInvalidFileNameError));
  return NSRef<CFDataRef>::adopt(CFDataCreate(
      nullptr, reinterpret_cast<const UInt8 *>(bytes.data()), static_cast<CFIndex>(bytes.size())));
}

BOOL NSURL::writeBookmarkData(CFDataRef data, CFURLRef bookmarkFileURL, NSUInteger,
                              NSRef<CFErrorRef> *error) {
  NSRef<CFStringRef> pathString = bookmarkFileURL ? path(bookmarkFileURL) : nullptr;
  if (!data || !pathString || !isFileURL(bookmarkFileURL))
    return failWith<BOOL>(error, cocoaError(NSFileWriteInvalidFileNameError));
  const std::string bytes(reinterpret_cast<const char *>(CFDataGetBytePtr(data)),
                          static_cast<std::size_t>(CFDataGetLength(data)));
  // Checked before the target is touched, so data that is no bookmark leaves an existing file as
  // it was.
  if (!TBXDecodeBookmark(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), nullptr,
                         nullptr))
    return failWith<BOOL>(error, cocoaError(NSFileWriteUnknownError));
  const std::string target = NSString::UTF8String(pathString.get());
  std::string failureText;
  // The alias marking is handed to the writer together with the bytes, so a single errno value
  // answers for the save; 0 means success.
  const int failure = TBXWriteWholeFile(
      target,
      [&bytes](int descriptor) { return TBXWriteAllBytes(descriptor, bytes.data(), bytes.size()); },
      failureText, markAsAlias);
  if (failure != 0)
    return failWith<BOOL>(error,
                          NSError::fileErrorWithErrno(failure, pathString.get(), "saved", true));
  return YES;
}

NSRef<CFDataRef> NSURL::bookmarkDataWithContentsOfURL(CFURLRef bookmarkFileURL,
                                                      NSRef<CFErrorRef> *error) {
  NSRef<CFStringRef> pathString = bookmarkFileURL ? path(bookmarkFileURL) : nullptr;
  if (!pathString || !isFileURL(bookmarkFileURL))
    return failWith<NSRef<CFDataRef>>(error, cocoaError(NSFileReadInvalidFileNameError));
  const std::string filePath = NSString::UTF8String(pathString.get());
  const int descriptor = open(filePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0)
    return failWith<NSRef<CFDataRef>>(
        error, NSError::fileErrorWithErrno(errno, pathString.get(), "opened", false));
  // One byte more than the largest bookmark tells a larger file apart.
  std::string bytes(kTBXBookmarkMaximumSize + 1, '\0');
  std::size_t length = 0;
  int failure = 0;
  // read may return fewer bytes than asked, so it repeats until end of file, an error or a full
  // buffer. A signal's EINTR is retried. The full buffer bounds the work: a huge file costs at
  // most one byte beyond the maximum.
  while (length < bytes.size()) {
    const ssize_t count = read(descriptor, bytes.data() + length, bytes.size() - length);
    if (count < 0 && errno == EINTR)
      continue;
    // errno is saved at once because the close below may overwrite it.
    if (count < 0)
      failure = errno;
    if (count <= 0)
      break;
    length += static_cast<std::size_t>(count);
  }
  // Closed before the results are examined, so none of the returns below leaks the descriptor.
  close(descriptor);
  if (failure != 0)
    return failWith<NSRef<CFDataRef>>(
        error, NSError::fileErrorWithErrno(failure, pathString.get(), "opened", false));
  // Only the bytes read are passed, not bytes.size(), as the rest of the buffer is zero filling.
  if (!TBXDecodeBookmark(reinterpret_cast<const uint8_t *>(bytes.data()), length, nullptr, nullptr))
    return failWith<NSRef<CFDataRef>>(error, cocoaError(NSFileReadUnknownError));
  return NSRef<CFDataRef>::adopt(CFDataCreate(
      nullptr, reinterpret_cast<const UInt8 *>(bytes.data()), static_cast<CFIndex>(length)));
}

NSRef<CFURLRef> NSURL::URLByResolvingBookmarkData(CFDataRef data, NSUInteger, CFURLRef,
                                                  BOOL *isStale, NSRef<CFErrorRef> *error) {
  // Set first so that the caller has a defined answer on the failing returns as well.
  if (isStale)
    *isStale = NO;
  std::string target;
  bool wasFolder = false;
  if (!data ||
      !TBXDecodeBookmark(CFDataGetBytePtr(data), static_cast<std::size_t>(CFDataGetLength(data)),
                         &target, &wasFolder))
    return failWith<NSRef<CFURLRef>>(error, cocoaError(NSFileReadCorruptFileError));
  struct stat status {};
  // Made before stat so that no other call can change errno between the failure and its use in the
  // error.
  NSRef<CFStringRef> targetString = NSString::stringWithUTF8String(target.c_str());
  if (stat(target.c_str(), &status) != 0)
    return failWith<NSRef<CFURLRef>>(
        error, NSError::fileErrorWithErrno(errno, targetString.get(), "opened", false));
  // Stale means the kind changed: a bookmark made of a folder whose path now names a plain file.
  // The call still succeeds, and the URL follows the present kind, not the recorded one.
  if (isStale && S_ISDIR(status.st_mode) != wasFolder)
    *isStale = YES;
  return fileURLWithPath(targetString.get(), S_ISDIR(status.st_mode));
}

// Works from the bytes alone, so the item need not exist. Null keys give an empty dictionary,
// which differs from the null returned for bad data.
NSRef<CFDictionaryRef> NSURL::resourceValuesForKeysFromBookmarkData(CFArrayRef keys,
                                                                    CFDataRef data) {
  std::string target;
  if (!data ||
      !TBXDecodeBookmark(CFDataGetBytePtr(data), static_cast<std::size_t>(CFDataGetLength(data)),
                         &target, nullptr))
    return nullptr;
  NSRef<CFMutableDictionaryRef> values =
      NSRef<CFMutableDictionaryRef>::adopt(CFDictionaryCreateMutable(
          nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  const CFIndex count = keys ? CFArrayGetCount(keys) : 0;
  for (CFIndex index = 0; index < count; ++index) {
    const void *key = CFArrayGetValueAtIndex(keys, index);
    if (CFEqual(key, NSURLPathKey)) {
      // A stored path that is not UTF-8 gives no string, and its entry is left out. The dictionary
      // retains what it is given, so the local reference may end with the block.
      NSRef<CFStringRef> targetString = NSString::stringWithUTF8String(target.c_str());
      if (targetString)
        CFDictionarySetValue(values.get(), key, targetString.get());
    }
  }
  return NSRef<CFDictionaryRef>(std::move(values));
}
