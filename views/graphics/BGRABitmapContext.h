// The bitmap contexts the library makes: device RGB, 8 bits a component, bitmap info 8194
// (premultiplied alpha first, 32-bit little-endian: the bytes B, G, R, A in memory).
#pragma once

#include <CoreGraphics/CGContext.h>

inline constexpr CGBitmapInfo kBGRABitmapInfo =
    kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little;

// A context over the bits (its own zeroed memory when null); null for an empty size or one Core
// Graphics cannot draw.
CGContextRef CreateBGRABitmapContext(void *bits, long long width, long long height,
                                     unsigned long long rowBytes);
