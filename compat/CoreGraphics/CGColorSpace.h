// Stands in for Core Graphics' colour spaces: the device RGB space bitmap images are made in.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

typedef struct CGColorSpace *CGColorSpaceRef;

CFTypeID CGColorSpaceGetTypeID();
// The caller releases it.
CGColorSpaceRef CGColorSpaceCreateDeviceRGB();
// Null-tolerant CFRelease.
void CGColorSpaceRelease(CGColorSpaceRef space);
