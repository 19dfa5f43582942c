// Stands in for Core Graphics' colour spaces: device RGB and sRGB (whose ICC profile Little CMS
// writes), device grey, device CMYK, and indexed spaces over a table of base-space colours.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <cstddef>
#include <cstdint>

typedef struct CGColorSpace *CGColorSpaceRef;

enum CGColorSpaceModel : int32_t {
  kCGColorSpaceModelUnknown = -1,
  kCGColorSpaceModelMonochrome = 0,
  kCGColorSpaceModelRGB = 1,
  kCGColorSpaceModelCMYK = 2,
  kCGColorSpaceModelIndexed = 5,
};

extern const CFStringRef kCGColorSpaceSRGB;

CFTypeID CGColorSpaceGetTypeID();
// The named colour space; only kCGColorSpaceSRGB is known here (null for any other name).
CGColorSpaceRef CGColorSpaceCreateWithName(CFStringRef name);
CGColorSpaceRef CGColorSpaceCreateDeviceRGB();
CGColorSpaceRef CGColorSpaceCreateDeviceGray();
CGColorSpaceRef CGColorSpaceCreateDeviceCMYK();
// An indexed space of lastIndex + 1 colours of the base space (not itself indexed), each given by
// one byte a component in the table, which is copied. The platform stops at 256 colours; this one
// keeps up to 65,536 so that larger tables can be tested, of which 8-bit samples reach the first
// 256. Null for a null or indexed base, a null table or a larger lastIndex.
CGColorSpaceRef CGColorSpaceCreateIndexed(CGColorSpaceRef base, size_t lastIndex,
                                          const unsigned char *colorTable);
CGColorSpaceModel CGColorSpaceGetModel(CGColorSpaceRef space);
// Components of a colour: 1 for grey and for an index, 3 for RGB, 4 for CMYK; 0 for null.
size_t CGColorSpaceGetNumberOfComponents(CGColorSpaceRef space);
// The base space of an indexed space (not retained); null for any other.
CGColorSpaceRef CGColorSpaceGetBaseColorSpace(CGColorSpaceRef space);
// The number of colours of an indexed space, and its table (count x the base's components bytes);
// 0 and nothing copied for any other.
size_t CGColorSpaceGetColorTableCount(CGColorSpaceRef space);
void CGColorSpaceGetColorTable(CGColorSpaceRef space, uint8_t *table);
// The ICC profile of the space: the sRGB profile's bytes for sRGB, null for the device spaces
// (which have no profile of their own here). Release it.
CFDataRef CGColorSpaceCopyICCData(CGColorSpaceRef space);
CGColorSpaceRef CGColorSpaceRetain(CGColorSpaceRef space);
// Null-tolerant CFRelease.
void CGColorSpaceRelease(CGColorSpaceRef space);
