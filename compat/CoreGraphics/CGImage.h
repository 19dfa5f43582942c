// Stands in for Core Graphics' bitmap images: the size of a checked PNG image, images over 32-bit
// pixels in cairo's layout, and images of RGB samples (8 or 16 bits each, with or without alpha).
#pragma once

#include <CoreGraphics/CGBase.h>
#include <CoreGraphics/CGColorSpace.h>
#include <CoreGraphics/CGDataProvider.h>
#include <CoreGraphics/CGGeometry.h>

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

typedef uint32_t CGBitmapInfo;
typedef uint32_t CGImageAlphaInfo;

enum : CGBitmapInfo {
  kCGImageAlphaNone = 0,
  kCGImageAlphaPremultipliedLast = 1,
  kCGImageAlphaPremultipliedFirst = 2,
  kCGImageAlphaLast = 3,
  kCGImageAlphaFirst = 4,
  kCGImageAlphaNoneSkipLast = 5,
  kCGImageAlphaNoneSkipFirst = 6,
  kCGImageAlphaOnly = 7,
  kCGBitmapAlphaInfoMask = 0x1F,
  kCGBitmapByteOrderMask = 0x7000,
  kCGBitmapByteOrder32Little = 2 << 12,
};

CFTypeID CGImageGetTypeID();
// An image over the pixels the provider holds (retained, not copied). Two layouts are made:
// cairo's image surfaces (8 bits per component, 32 bits per pixel, kCGBitmapByteOrder32Little
// with kCGImageAlphaPremultipliedFirst or kCGImageAlphaNoneSkipFirst: B, G, R, A bytes), and RGB
// samples of 8 or 16 bits (16-bit samples in the host's byte order), 3 a pixel or 4 with alpha
// last (kCGImageAlphaLast, kCGImageAlphaPremultipliedLast or kCGImageAlphaNoneSkipLast). Null for
// another layout, a zero size, rows shorter than the width, or a provider with fewer bytes than
// the rows need. A null colour space is taken as device RGB.
CGImageRef CGImageCreate(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel,
                         size_t bytesPerRow, CGColorSpaceRef space, CGBitmapInfo bitmapInfo,
                         CGDataProviderRef provider, const CGFloat *decode, bool shouldInterpolate,
                         CGColorRenderingIntent intent);
// The part of the image inside the rectangle (in pixels, rounded outwards, cut to the image); null
// when nothing is left or the image holds no samples.
CGImageRef CGImageCreateWithImageInRect(CGImageRef image, CGRect rect);
// An image of the PNG data the provider holds, every row of which is decoded once to check it.
// Null when the provider is null or its bytes are not a complete, valid PNG image. The decode
// array, the interpolation flag and the rendering intent only matter for drawing.
CGImageRef CGImageCreateWithPNGDataProvider(CGDataProviderRef source, const CGFloat *decode,
                                            bool shouldInterpolate, CGColorRenderingIntent intent);
// The size in pixels; 0 for a null image.
size_t CGImageGetWidth(CGImageRef image);
size_t CGImageGetHeight(CGImageRef image);
// The pixel layout, colour space and bytes of an image made by CGImageCreate (not retained); 0
// and null for an image made from PNG data, which keeps no pixels.
size_t CGImageGetBitsPerComponent(CGImageRef image);
size_t CGImageGetBitsPerPixel(CGImageRef image);
size_t CGImageGetBytesPerRow(CGImageRef image);
CGImageAlphaInfo CGImageGetAlphaInfo(CGImageRef image);
CGBitmapInfo CGImageGetBitmapInfo(CGImageRef image);
CGColorSpaceRef CGImageGetColorSpace(CGImageRef image);
CGDataProviderRef CGImageGetDataProvider(CGImageRef image);
CGImageRef CGImageRetain(CGImageRef image);
// Null-tolerant CFRelease.
void CGImageRelease(CGImageRef image);
