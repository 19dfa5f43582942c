// Stands in for Core Graphics' gradients: colours at locations along an axis, in an RGB space.
#pragma once

#include <CoreGraphics/CGBase.h>
#include <CoreGraphics/CGColorSpace.h>

#include <cstddef>
#include <cstdint>

typedef struct CGGradient *CGGradientRef;

// Whether a gradient is drawn beyond its first and last location.
typedef uint32_t CGGradientDrawingOptions;
enum : CGGradientDrawingOptions {
  kCGGradientDrawsBeforeStartLocation = 1,
  kCGGradientDrawsAfterEndLocation = 2,
};

CFTypeID CGGradientGetTypeID();
// count colours of four components each (red, green, blue, alpha) at the locations (0 to 1, in
// increasing order), or spread evenly from 0 to 1 when locations is null. Null for a null space,
// null components, no colours or a space that is not RGB.
CGGradientRef CGGradientCreateWithColorComponents(CGColorSpaceRef space, const CGFloat *components,
                                                  const CGFloat *locations, size_t count);
CGGradientRef CGGradientRetain(CGGradientRef gradient);
// Null-tolerant CFRelease.
void CGGradientRelease(CGGradientRef gradient);
