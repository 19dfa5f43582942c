// The Foundation stand-in's bookmark data: decoding any bytes, encoding what decodes back to the
// same bytes, and resolving and reading the stored path through NSURL.
#include <CoreServices/BookmarkFormat.h>
#include <Foundation/NSURL.h>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string path;
  bool isFolder = false;
  if (TBXDecodeBookmark(data, size, &path, &isFolder)) {
    const std::string again = TBXEncodeBookmark(path, isFolder);
    if (again.size() != size || again.compare(0, size, reinterpret_cast<const char *>(data), size))
      std::abort();
  }
  CFDataRef bytes = CFDataCreate(nullptr, data, static_cast<CFIndex>(size));
  BOOL stale = NO;
  NSRef<CFErrorRef> error;
  NSURL::URLByResolvingBookmarkData(bytes, NSURLBookmarkResolutionWithoutUI, nullptr, &stale,
                                    &error);
  const void *keys[] = {NSURLPathKey};
  CFArrayRef wanted = CFArrayCreate(nullptr, keys, 1, &kCFTypeArrayCallBacks);
  NSURL::resourceValuesForKeysFromBookmarkData(wanted, bytes);
  CFRelease(wanted);
  CFRelease(bytes);
  return 0;
}
