// Colours as plain values of an RGB colour space.
#include <CoreGraphics/CGColor.h>

#include <CoreFoundation/CFRuntime.h>

#include <cstdio>
#include <string>

// An immutable colour once CGColorCreate has filled it: it holds one reference to its space,
// released with it, and four components, alpha last.
struct CGColor final : CFRuntimeBase {
  ~CGColor() override { CGColorSpaceRelease(space); }
  CFTypeID typeID() const override { return CGColorGetTypeID(); }
  std::string description() const override {
    // Four %g values take at most 13 characters each, so the text fits.
    char text[96];
    std::snprintf(text, sizeof text, "<CGColor %g %g %g %g>", components[0], components[1],
                  components[2], components[3]);
    return text;
  }

  CGColorSpaceRef space = nullptr;
  CGFloat components[4] = {0, 0, 0, 1};
};

CFTypeID CGColorGetTypeID() {
  static const CFTypeID identifier = CFRuntimeRegisterTypeID();
  return identifier;
}

// Reads four values whatever the caller meant to pass, so the array must hold alpha too. Spaces
// without exactly three components are refused.
CGColorRef CGColorCreate(CGColorSpaceRef space, const CGFloat *components) {
  if (space == nullptr || components == nullptr || CGColorSpaceGetNumberOfComponents(space) != 3)
    return nullptr;
  auto *color = new CGColor;
  color->space = CGColorSpaceRetain(space);
  for (int index = 0; index < 4; ++index)
    color->components[index] = components[index];
  return color;
}

CGColorRef CGColorCreateGenericRGB(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha) {
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  const CGFloat components[4] = {red, green, blue, alpha};
  CGColorRef color = CGColorCreate(space, components);
  // The colour has retained the space, so the local reference can go; if no colour was made, this
  // frees the space.
  CGColorSpaceRelease(space);
  return color;
}

size_t CGColorGetNumberOfComponents(CGColorRef color) {
  return color != nullptr ? 4 : 0;
}

// Points into the colour itself, so it is valid only while the colour lives.
const CGFloat *CGColorGetComponents(CGColorRef color) {
  return color != nullptr ? color->components : nullptr;
}

CGFloat CGColorGetAlpha(CGColorRef color) {
  return color != nullptr ? color->components[3] : 0;
}

CGColorSpaceRef CGColorGetColorSpace(CGColorRef color) {
  return color != nullptr ? color->space : nullptr;
}

CGColorRef CGColorRetain(CGColorRef color) {
  if (color != nullptr)
    CFRetain(color);
  return color;
}

void CGColorRelease(CGColorRef color) {
  if (color != nullptr)
    CFRelease(color);
}
