// Colour spaces: a kind each, with the table of an indexed one; the sRGB profile is built by
// Little CMS once and kept.
#include <CoreGraphics/CGColorSpace.h>

#include <CoreFoundation/CFRuntime.h>

#include <lcms2.h>

#include <algorithm>
#include <string>
#include <vector>

// The one name CGColorSpaceCreateWithName accepts; it is compared by content, not by pointer.
const CFStringRef kCGColorSpaceSRGB = CFSTR("kCGColorSpaceSRGB");

namespace {

enum class SpaceKind { kDeviceRGB, kSRGB, kDeviceGray, kDeviceCMYK, kIndexed };

// The most colours an indexed space holds here.
constexpr size_t kLargestColorTable = 65536;

} // namespace

// The kind decides nearly everything the functions below answer. Only CGColorSpaceCreateIndexed
// fills the last three fields; in other spaces they stay null, 0 and empty, which the getters
// return as they are.
struct CGColorSpace final : CFRuntimeBase {
  explicit CGColorSpace(SpaceKind spaceKind) : kind(spaceKind) {}
  ~CGColorSpace() override {
    if (base != nullptr)
      CFRelease(base);
  }
  CFTypeID typeID() const override { return CGColorSpaceGetTypeID(); }
  std::string description() const override {
    switch (kind) {
    case SpaceKind::kDeviceRGB:
      return "<CGColorSpace device RGB>";
    case SpaceKind::kSRGB:
      return "<CGColorSpace sRGB>";
    case SpaceKind::kDeviceGray:
      return "<CGColorSpace device grey>";
    case SpaceKind::kDeviceCMYK:
      return "<CGColorSpace device CMYK>";
    case SpaceKind::kIndexed:
      return "<CGColorSpace indexed, " + std::to_string(colorCount) + " colours>";
    }
    return "<CGColorSpace>";
  }

  SpaceKind kind;
  // Indexed spaces only.
  CGColorSpace *base = nullptr;
  size_t colorCount = 0;
  // Colours packed one after another, each with as many bytes as the base has components.
  std::vector<uint8_t> table;
};

namespace {

// The bytes of Little CMS's sRGB profile; empty when it cannot be made.
const std::vector<UInt8> &sRGBProfileBytes() {
  // Built on the first call, and once even when threads race for it. A failure is kept as well: an
  // empty result is not tried again.
  static const std::vector<UInt8> bytes = [] {
    std::vector<UInt8> profile;
    cmsHPROFILE handle = cmsCreate_sRGBProfile();
    if (handle == nullptr)
      return profile;
    cmsUInt32Number size = 0;
    // The first call, without a buffer, only asks for the size; the second writes the profile.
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
  return new CGColorSpace(SpaceKind::kSRGB);
}

CGColorSpaceRef CGColorSpaceCreateDeviceRGB() {
  return new CGColorSpace(SpaceKind::kDeviceRGB);
}

CGColorSpaceRef CGColorSpaceCreateDeviceGray() {
  return new CGColorSpace(SpaceKind::kDeviceGray);
}

CGColorSpaceRef CGColorSpaceCreateDeviceCMYK() {
  return new CGColorSpace(SpaceKind::kDeviceCMYK);
}

// Copies the table, so the caller may free theirs afterwards. It must hold (lastIndex + 1) times
// the base's component count in bytes: a lastIndex of 255 over RGB reads 256 * 3 = 768.
CGColorSpaceRef CGColorSpaceCreateIndexed(CGColorSpaceRef base, size_t lastIndex,
                                          const unsigned char *colorTable) {
  // An indexed base is refused, so a base never has a base of its own. The limit on lastIndex also
  // keeps the + 1 and the byte count from overflowing.
  if (base == nullptr || base->kind == SpaceKind::kIndexed || colorTable == nullptr ||
      lastIndex >= kLargestColorTable)
    return nullptr;
  auto *space = new CGColorSpace(SpaceKind::kIndexed);
  space->base = static_cast<CGColorSpace *>(CGColorSpaceRetain(base));
  space->colorCount = lastIndex + 1;
  const size_t bytes = space->colorCount * CGColorSpaceGetNumberOfComponents(base);
  space->table.assign(colorTable, colorTable + bytes);
  return space;
}

CGColorSpaceModel CGColorSpaceGetModel(CGColorSpaceRef space) {
  if (space == nullptr)
    return kCGColorSpaceModelUnknown;
  switch (space->kind) {
  case SpaceKind::kDeviceGray:
    return kCGColorSpaceModelMonochrome;
  case SpaceKind::kDeviceCMYK:
    return kCGColorSpaceModelCMYK;
  case SpaceKind::kIndexed:
    return kCGColorSpaceModelIndexed;
  // Device RGB and sRGB share this model.
  default:
    return kCGColorSpaceModelRGB;
  }
}

size_t CGColorSpaceGetNumberOfComponents(CGColorSpaceRef space) {
  if (space == nullptr)
    return 0;
  switch (space->kind) {
  case SpaceKind::kDeviceGray:
  // A pixel of an indexed space is a single index, however many components the base colour has.
  case SpaceKind::kIndexed:
    return 1;
  case SpaceKind::kDeviceCMYK:
    return 4;
  default:
    return 3;
  }
}

// The base is not retained for the caller; it is null unless the space is indexed.
CGColorSpaceRef CGColorSpaceGetBaseColorSpace(CGColorSpaceRef space) {
  return space != nullptr ? space->base : nullptr;
}

size_t CGColorSpaceGetColorTableCount(CGColorSpaceRef space) {
  return space != nullptr ? space->colorCount : 0;
}

// Writes the whole table without knowing the buffer's size: the caller must provide the colour
// count times the base's component count. Nothing is written for a space that is not indexed.
void CGColorSpaceGetColorTable(CGColorSpaceRef space, uint8_t *table) {
  if (space != nullptr && table != nullptr)
    std::copy(space->table.begin(), space->table.end(), table);
}

// Only the named sRGB space has a profile; device RGB gives null. The caller owns the returned
// data, a copy of the kept bytes.
CFDataRef CGColorSpaceCopyICCData(CGColorSpaceRef space) {
  if (space == nullptr || space->kind != SpaceKind::kSRGB)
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
