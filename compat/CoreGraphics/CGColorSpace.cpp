// The one colour space bitmap images are made in here: device RGB.
#include <CoreGraphics/CGColorSpace.h>

#include <CoreFoundation/CFRuntime.h>

struct CGColorSpace final : CFRuntimeBase {
  CFTypeID typeID() const override { return CGColorSpaceGetTypeID(); }
  std::string description() const override { return "<CGColorSpace device RGB>"; }
};

CFTypeID CGColorSpaceGetTypeID() {
  static const CFTypeID identifier = CFRuntimeRegisterTypeID();
  return identifier;
}

CGColorSpaceRef CGColorSpaceCreateDeviceRGB() {
  return new CGColorSpace;
}

void CGColorSpaceRelease(CGColorSpaceRef space) {
  if (space)
    CFRelease(space);
}
