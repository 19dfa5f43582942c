// The resource values enumerators read with the items they gave, by the URL object of each item
// (which the enumerator holds while its values are remembered, so no other URL can take its
// address).
#include "PrefetchedResources.h"

#include <Foundation/NSURL.h>

#include <sys/stat.h>

#include <mutex>
#include <unordered_map>

namespace foundation_internal {

namespace {

std::mutex prefetchedMutex;
std::unordered_map<CFURLRef, PrefetchedResources> prefetched;

NSRef<CFTypeRef> booleanValue(bool value) {
  return NSRef<CFTypeRef>::retain(value ? kCFBooleanTrue : kCFBooleanFalse);
}

} // namespace

void rememberResources(CFURLRef url, const PrefetchedResources &resources) {
  std::lock_guard lock(prefetchedMutex);
  prefetched[url] = resources;
}

void forgetResources(CFURLRef url) {
  std::lock_guard lock(prefetchedMutex);
  prefetched.erase(url);
}

bool prefetchedResource(CFURLRef url, CFStringRef key, NSRef<CFTypeRef> *value) {
  PrefetchedResources resources;
  {
    std::lock_guard lock(prefetchedMutex);
    auto found = prefetched.find(url);
    if (found == prefetched.end())
      return false;
    resources = found->second;
  }
  if (CFEqual(key, NSURLIsDirectoryKey)) {
    *value = booleanValue(S_ISDIR(resources.fileType));
  } else if (CFEqual(key, NSURLIsRegularFileKey)) {
    *value = booleanValue(S_ISREG(resources.fileType));
  } else if (CFEqual(key, NSURLIsSymbolicLinkKey)) {
    *value = booleanValue(S_ISLNK(resources.fileType));
  } else if (resources.haveFlags && CFEqual(key, NSURLIsPackageKey)) {
    *value = booleanValue((resources.flags & kLSItemInfoIsPackage) != 0);
  } else if (resources.haveFlags && CFEqual(key, NSURLIsHiddenKey)) {
    *value = booleanValue((resources.flags & kLSItemInfoIsInvisible) != 0);
  } else if (resources.haveFlags && CFEqual(key, NSURLIsAliasFileKey)) {
    // As on the platform, a symbolic link counts as an alias file too.
    *value = booleanValue(S_ISLNK(resources.fileType) ||
                          (resources.flags & kLSItemInfoIsAliasFile) != 0);
  } else {
    return false;
  }
  return true;
}

} // namespace foundation_internal
