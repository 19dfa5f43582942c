// Stands in for Foundation's NSBundle (with AppKit's pathForImageResource:) over the Core
// Foundation bundle stand-in.
#pragma once

#include <CoreFoundation/CFBundle.h>
#include <Foundation/NSObject.h>

class NSBundle : public NSObject {
public:
  explicit NSBundle(CFBundleRef bundle);
  ~NSBundle() override;

  // Inlined into the caller: the bundle lookup also finds the bundle of the code that asks, as
  // CFBundleGetBundleWithIdentifier does for its caller. Null when no bundle has the identifier.
  __attribute__((always_inline)) static NSRef<NSBundle *>
  bundleWithIdentifier(CFStringRef identifier) {
    CFBundleRef bundle = CFBundleGetBundleWithIdentifier(identifier);
    return bundle == nullptr ? nullptr : NSObject::make<NSBundle>(bundle);
  }

  CFBundleRef CFBundle() const { return bundle_; }
  NSRef<CFStringRef> bundleIdentifier() const;
  NSRef<CFStringRef> bundlePath() const;
  // The path of a resource by name and type (the type may be null or empty); null when absent.
  NSRef<CFStringRef> pathForResource(CFStringRef name, CFStringRef type) const;
  // The path of an image resource: the name as given, else the name with an image extension
  // (png, tiff, tif, jpg, jpeg, gif, bmp, pdf, icns, in that order); null when absent.
  NSRef<CFStringRef> pathForImageResource(CFStringRef name) const;

private:
  CFBundleRef bundle_;
};
