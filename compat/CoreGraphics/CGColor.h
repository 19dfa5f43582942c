// Stands in for Core Graphics' colours: components in an RGB colour space, alpha last.
#pragma once

#include <CoreGraphics/CGBase.h>
#include <CoreGraphics/CGColorSpace.h>

#include <cstddef>

typedef struct CGColor *CGColorRef;

CFTypeID CGColorGetTypeID();
// A colour of the space's components followed by alpha (four values for an RGB space); null for a
// null space or null components.
CGColorRef CGColorCreate(CGColorSpaceRef space, const CGFloat *components);
CGColorRef CGColorCreateGenericRGB(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
// The components and their count, alpha included; null and 0 for a null colour.
size_t CGColorGetNumberOfComponents(CGColorRef color);
const CGFloat *CGColorGetComponents(CGColorRef color);
CGFloat CGColorGetAlpha(CGColorRef color);
// Not retained.
CGColorSpaceRef CGColorGetColorSpace(CGColorRef color);
CGColorRef CGColorRetain(CGColorRef color);
// Null-tolerant CFRelease.
void CGColorRelease(CGColorRef color);
