// Stands in for Core Graphics' colour spaces: device RGB and sRGB, whose ICC profile Little CMS
// writes.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <cstddef>

typedef struct CGColorSpace *CGColorSpaceRef;

extern const CFStringRef kCGColorSpaceSRGB;

CFTypeID CGColorSpaceGetTypeID();
// The named colour space; only kCGColorSpaceSRGB is known here (null for any other name).
CGColorSpaceRef CGColorSpaceCreateWithName(CFStringRef name);
CGColorSpaceRef CGColorSpaceCreateDeviceRGB();
size_t CGColorSpaceGetNumberOfComponents(CGColorSpaceRef space);
// The ICC profile of the space: the sRGB profile's bytes for sRGB, null for device RGB (which has
// no profile of its own here). Release it.
CFDataRef CGColorSpaceCopyICCData(CGColorSpaceRef space);
CGColorSpaceRef CGColorSpaceRetain(CGColorSpaceRef space);
// Null-tolerant CFRelease.
void CGColorSpaceRelease(CGColorSpaceRef space);
