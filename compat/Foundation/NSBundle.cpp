// Bundles over CFBundle.
#include <Foundation/NSBundle.h>

#include <CoreFoundation/CFURL.h>

namespace {

// Answers questions about one CFBundle, which each object retains while it lives, and turns the
// URLs it gets back into POSIX path strings. The path lookups end in this helper, which takes over
// the caller's reference to the URL and passes null through, so an absent resource comes out as a
// null path.
NSRef<CFStringRef> pathOf(CFURLRef url) {
  if (url == nullptr)
    return nullptr;
  NSRef<CFURLRef> owned = NSRef<CFURLRef>::adopt(url);
  return NSRef<CFStringRef>::adopt(CFURLCopyFileSystemPath(owned.get(), kCFURLPOSIXPathStyle));
}

} // namespace

NSBundle::NSBundle(CFBundleRef bundle) : bundle_(bundle) {
  CFRetain(bundle_);
}

NSBundle::~NSBundle() {
  CFRelease(bundle_);
}

NSRef<CFStringRef> NSBundle::bundleIdentifier() const {
  return NSRef<CFStringRef>::retain(CFBundleGetIdentifier(bundle_));
}

NSRef<CFStringRef> NSBundle::bundlePath() const {
  return pathOf(CFBundleCopyBundleURL(bundle_));
}

NSRef<CFStringRef> NSBundle::pathForResource(CFStringRef name, CFStringRef type) const {
  if (name == nullptr)
    return nullptr;
  // An empty type counts as no type, so the name is looked up as it stands.
  if (type != nullptr && CFStringGetLength(type) == 0)
    type = nullptr;
  return pathOf(CFBundleCopyResourceURL(bundle_, name, type, nullptr));
}

NSRef<CFStringRef> NSBundle::pathForImageResource(CFStringRef name) const {
  // A name that already carries its extension is found here; otherwise "icon" is tried as
  // icon.png, then icon.tiff, and so on.
  if (NSRef<CFStringRef> exact = pathForResource(name, nullptr))
    return exact;
  for (CFStringRef type : {CFSTR("png"), CFSTR("tiff"), CFSTR("tif"), CFSTR("jpg"), CFSTR("jpeg"),
                           CFSTR("gif"), CFSTR("bmp"), CFSTR("pdf"), CFSTR("icns")}) {
    if (NSRef<CFStringRef> found = pathForResource(name, type))
      return found;
  }
  return nullptr;
}
