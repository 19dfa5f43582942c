// Part of the Foundation stand-in (private): the resource values an enumerator read with an item
// it gave, answered for that item's URL until the enumerator moves on, as the platform keeps the
// values of the keys asked for in the URLs it hands out.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <CoreServices/LaunchServices.h>
#include <Foundation/NSObject.h>

namespace foundation_internal {

struct PrefetchedResources {
  unsigned int fileType = 0; // the S_IFMT bits of the item's mode
  bool haveFlags = false;    // whether flags holds Launch Services' basic flags
  LSItemInfoFlags flags = 0;
};

void rememberResources(CFURLRef url, const PrefetchedResources &resources);
void forgetResources(CFURLRef url);
// The value of key from what was remembered for url; false when that key's value was not read.
bool prefetchedResource(CFURLRef url, CFStringRef key, NSRef<CFTypeRef> *value);

} // namespace foundation_internal
