// Operations on raw 32-bit bitmaps in memory: scrolling, scanning, swizzling with
// premultiplication, filling, copying, and halving or doubling a single-value bitmap.
//
// A bitmap is its first byte, its width and height in pixels and its row bytes. BGRA pixels are the
// bytes B, G, R, A in memory with premultiplied alpha. A flipped bitmap stores its rows bottom-up.
// Every function checks its sizes: a zero or negative size, row bytes shorter than a row, or a
// rectangle outside the bitmap does nothing (or only the part inside), never a write out of bounds.
#pragma once

#include "host/support/CoordRect.h"

// Moves the pixels of rect by delta within the bitmap; only pixels whose source and destination
// both lie inside the bitmap move.
void ScrollARGBBitmap(void *bits, long long width, long long height, unsigned long long rowBytes,
                      bool flipped, const Zenth::CoordRect &rect, const Zenth::CoordPoint &delta);
// The same for a top-down bitmap, with the rect grown to whole pixels and the delta rounded down.
void ScrollBits32BitARGB(void *bits, int width, int height, int rowBytes,
                         const Zenth::CoordRect &rect, const Zenth::CoordPoint &delta);

// The smallest rectangle (right and bottom exclusive) holding every pixel whose alpha is not 0; an
// empty rectangle at (0, 0) when there is none. The four reserved outputs are set to 0.
void ScanBGRABitmapExtents(long long &left, long long &top, long long &right, long long &bottom,
                           long long &reservedLeft, long long &reservedTop,
                           long long &reservedRight, long long &reservedBottom, const void *bits,
                           long long width, long long height, unsigned long long rowBytes);

// Byte k of every destination pixel becomes byte order[k] of the source pixel. With unpremultiply
// (which wins) or premultiply, the byte at alphaIndex is the alpha and the other bytes are
// converted. With flip the destination rows are written bottom-up. Destination and source are
// either the same bitmap or do not overlap.
void SwizzleBitmapIntoDestination(void *destination, const void *source, long long width,
                                  long long height, unsigned long long rowBytes, const int *order,
                                  bool unpremultiply, bool premultiply,
                                  unsigned long long alphaIndex, bool flip);
void SwizzleBitmap(void *bits, long long width, long long height, unsigned long long rowBytes,
                   const int *order, bool unpremultiply, bool premultiply,
                   unsigned long long alphaIndex);

// Fills every pixel; each component is clamped to 0...255.
void SetBGRABitmapToColour(void *bits, long long width, long long height,
                           unsigned long long rowBytes, long long red, long long green,
                           long long blue, long long alpha);

// The address of pixel (x, y); pure arithmetic, the caller keeps (x, y) inside the bitmap.
unsigned char *Get32BitScanlineStart(unsigned char *bits, long long x, long long y,
                                     long long height, unsigned long long rowBytes, bool flipped);

// Copies the width x height rectangle at (sourceX, sourceY) of the source to (destinationX,
// destinationY) of the destination, cut to both bitmaps.
void CopyRectFromBGRABitmapToBGRABitmap(
    void *destination, long long destinationWidth, long long destinationHeight,
    unsigned long long destinationRowBytes, bool destinationFlipped, const void *source,
    long long sourceWidth, long long sourceHeight, unsigned long long sourceRowBytes,
    bool sourceFlipped, long long sourceX, long long sourceY, long long width, long long height,
    long long destinationX, long long destinationY);

// Halves one byte channel of a 32-bit bitmap into a bitmap of ((width + 1) / 2) x
// ((height + 1) / 2) words holding the average at that channel's byte and 0 elsewhere.
void Downscale32BitSingle8BitValueBitmapBy2_Accurate(
    void *destination, unsigned long long destinationRowBytes, const void *source, long long width,
    long long height, unsigned long long sourceRowBytes, int channel);

// Doubles a bitmap of 32-bit values with the weights (1/4, 3/4, 3/4, 1/4) in each direction.
void Upscale32BitSingleValueBitmapBy2_Accurate(void *destination, long long destinationWidth,
                                               long long destinationHeight,
                                               unsigned long long destinationRowBytes,
                                               const void *source, long long sourceWidth,
                                               long long sourceHeight,
                                               unsigned long long sourceRowBytes);
