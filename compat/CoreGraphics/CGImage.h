// Stands in for Core Graphics' bitmap images: the size of a checked PNG image, and images over the
// samples a data provider holds in the layouts listed at CGImageCreate.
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
  kCGBitmapByteOrderDefault = 0,
  kCGBitmapByteOrder16Little = 1 << 12,
  kCGBitmapByteOrder32Little = 2 << 12,
  kCGBitmapByteOrder16Big = 3 << 12,
  kCGBitmapByteOrder32Big = 4 << 12,
  // This machine's order.
  kCGBitmapByteOrder16Host = kCGBitmapByteOrder16Little,
  kCGBitmapByteOrder32Host = kCGBitmapByteOrder32Little,
};

CFTypeID CGImageGetTypeID();
// An image over the samples the provider holds (the provider is retained, its bytes never copied).
// Rows are bytesPerRow apart, the top row first. The layouts made:
// - RGB (a null space is taken as device RGB), 8 bits a component: 24 bits a pixel without alpha
//   (R, G, B); 32 bits with any alpha kind but kCGImageAlphaOnly, the components in the order
//   the kind names (A, R, G, B for alpha first; R, G, B, A for alpha last; X for a skipped byte)
//   with the default or 32-bit big-endian byte order, reversed in memory with
//   kCGBitmapByteOrder32Little (so kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little is
//   B, G, R, A, cairo's layout);
// - RGB, 16 bits a component: 48 bits a pixel without alpha, 64 bits with alpha first or last
//   (skipped or not, premultiplied or not); each component big-endian unless the bitmap info says
//   kCGBitmapByteOrder16Little;
// - device grey without alpha, 8 or 16 bits (16-bit samples in the byte order as above);
// - device CMYK, 8 bits a component, 32 bits a pixel, without alpha (C, M, Y, K);
// - indexed, 8 bits a pixel without alpha: an index into the space's table, whose base may be
//   RGB, grey or CMYK; an index beyond the table is black.
// Null for another layout, a zero size, rows shorter than the width, or a provider with fewer
// bytes than the rows need. The decode array and the rendering intent are not used.
CGImageRef CGImageCreate(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel,
                         size_t bytesPerRow, CGColorSpaceRef space, CGBitmapInfo bitmapInfo,
                         CGDataProviderRef provider, const CGFloat *decode, bool shouldInterpolate,
                         CGColorRenderingIntent intent);
// An image mask: 8 bits a pixel (bitsPerComponent and bitsPerPixel 8), rows bytesPerRow apart, the
// top row first, over the provider's bytes (retained, never copied). Drawn, it paints the fill
// colour through its samples: by default a sample of 0 paints fully and 255 leaves the destination
// as it is; the decode array {1, 0} reverses that, so that each sample is the share painted. Null
// for another depth, a zero size, rows shorter than the width, or a provider with fewer bytes than
// the rows need.
CGImageRef CGImageMaskCreate(size_t width, size_t height, size_t bitsPerComponent,
                             size_t bitsPerPixel, size_t bytesPerRow, CGDataProviderRef provider,
                             const CGFloat *decode, bool shouldInterpolate);
// True for an image made by CGImageMaskCreate (or a copy or part of one).
bool CGImageIsMask(CGImageRef image);
// A second image over the same samples, with the same layout; null for a null image.
CGImageRef CGImageCreateCopy(CGImageRef image);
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
// and null for an image made from PNG data, which keeps no pixels (and so draws nothing).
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
