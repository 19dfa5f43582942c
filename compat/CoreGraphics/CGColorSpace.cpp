// Colour spaces: a kind each; the sRGB profile is built by Little CMS once and kept.
#include <CoreGraphics/CGColorSpace.h>

#include <CoreFoundation/CFRuntime.h>

#include <lcms2.h>

#include <string>
#include <vector>

const CFStringRef kCGColorSpaceSRGB = CFSTR("kCGColorSpaceSRGB");

struct CGColorSpace final : CFRuntimeBase {
  explicit CGColorSpace(bool isSRGB) : sRGB(isSRGB) {}
  CFTypeID typeID() const override { return CGColorSpaceGetTypeID(); }
  std::string description() const override {
    return sRGB ? "<CGColorSpace sRGB>" : "<CGColorSpace device RGB>";
  }
  bool sRGB;
};

namespace {

// The bytes of Little CMS's sRGB profile; empty when it cannot be made.
const std::vector<UInt8> &sRGBProfileBytes() {
  static const std::vector<UInt8> bytes = [] {
    std::vector<UInt8> profile;
    cmsHPROFILE handle = cmsCreate_sRGBProfile();
    if (handle == nullptr)
      return profile;
    cmsUInt32Number size = 0;
    if (cmsSaveProfileToMem(handle, nullptr, &size) && size > 0) {
      profile.resize(size);
      if (!cmsSaveProfileToMem(handle, profile.data(), &size))
        profile.clear();
    }
    cmsCloseProfile(handle);
    return profile;
  }();
  return bytes;
}

} // namespace

CFTypeID CGColorSpaceGetTypeID() {
  static const CFTypeID identifier = CFRuntimeRegisterTypeID();
  return identifier;
}

CGColorSpaceRef CGColorSpaceCreateWithName(CFStringRef name) {
  if (name == nullptr || !CFEqual(name, kCGColorSpaceSRGB))
    return nullptr;
  return new CGColorSpace(true);
}

CGColorSpaceRef CGColorSpaceCreateDeviceRGB() {
  return new CGColorSpace(false);
}

size_t CGColorSpaceGetNumberOfComponents(CGColorSpaceRef space) {
  return space ? 3 : 0;
}

CFDataRef CGColorSpaceCopyICCData(CGColorSpaceRef space) {
  if (space == nullptr || !space->sRGB)
    return nullptr;
  const std::vector<UInt8> &bytes = sRGBProfileBytes();
  if (bytes.empty())
    return nullptr;
  return CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size()));
}

CGColorSpaceRef CGColorSpaceRetain(CGColorSpaceRef space) {
  if (space)
    CFRetain(space);
  return space;
}

void CGColorSpaceRelease(CGColorSpaceRef space) {
  if (space)
    CFRelease(space);
}
