// Stands in for Core Graphics' bitmap images made from PNG data: the size of a checked image.
#pragma once

#include <CoreGraphics/CGBase.h>
#include <CoreGraphics/CGDataProvider.h>

#include <cstddef>
#include <cstdint>

typedef struct CGImage *CGImageRef;

enum CGColorRenderingIntent : int32_t {
  kCGRenderingIntentDefault = 0,
  kCGRenderingIntentAbsoluteColorimetric = 1,
  kCGRenderingIntentRelativeColorimetric = 2,
  kCGRenderingIntentPerceptual = 3,
  kCGRenderingIntentSaturation = 4,
};

CFTypeID CGImageGetTypeID();
// An image of the PNG data the provider holds, every row of which is decoded once to check it.
// Null when the provider is null or its bytes are not a complete, valid PNG image. The decode
// array, the interpolation flag and the rendering intent only matter for drawing.
CGImageRef CGImageCreateWithPNGDataProvider(CGDataProviderRef source, const CGFloat *decode,
                                            bool shouldInterpolate, CGColorRenderingIntent intent);
// The size in pixels; 0 for a null image.
size_t CGImageGetWidth(CGImageRef image);
size_t CGImageGetHeight(CGImageRef image);
// Null-tolerant CFRelease.
void CGImageRelease(CGImageRef image);
