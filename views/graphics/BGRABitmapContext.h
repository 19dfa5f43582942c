// The bitmap contexts the library makes, and the layout of their pixels: device RGB, 8 bits a
// component, bitmap info 8194 (premultiplied alpha first, 32-bit little-endian: the bytes B, G, R,
// A in memory).
#pragma once

#include <CoreGraphics/CGContext.h>
#include <CoreGraphics/CGImage.h>

inline constexpr CGBitmapInfo kBGRABitmapInfo =
    kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little;

// Cleared memory for the pixels of a bitmap (from calloc: free it with free()); null when there is
// not enough. A large block comes as fresh pages from the system, which are clear without being
// written, and in huge pages where the system offers them, which spares most of the faults of
// touching it the first time.
void *AllocateClearedPixels(unsigned long long byteCount);

// A context over the bits (its own zeroed memory when null); null for an empty size or one Core
// Graphics cannot draw.
CGContextRef CreateBGRABitmapContext(void *bits, long long width, long long height,
                                     unsigned long long rowBytes);

// Whether the image's samples are 32-bit words of B, G, R and premultiplied alpha or a skipped
// byte, in device RGB: what the library's bitmaps hold, and what Core Graphics draws from as they
// are (a skipped byte draws as opaque).
bool HasBGRADrawingLayout(CGImageRef image);
