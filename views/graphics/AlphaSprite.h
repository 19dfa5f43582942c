// Run-length 8-bit coverage masks: made once from the alpha channel of a BGRA bitmap, then blended,
// copied or summed into 32-bit bitmaps, clipped by a rectangle or by a second mask.
//
// A mask is one malloc'd block: this 48-byte header, then sections. A section is a u32 (scanline
// count in bits 0-30, repeat flag in bit 31), a u32 that is not used, then its scanlines (one when
// it repeats). A scanline is a u64 run count, a u64 byte length (these 16 bytes included) and its
// runs. A run is a u32 word (clear count bits 0-6, first partial count 7-13, solid count 14-24,
// second partial count 25-31) followed by one byte per partial pixel, padded to 4 bytes.
#pragma once

#include <cstdint>

struct ALPHASPRITE_ {
  std::int64_t originX;
  std::int64_t originY;
  std::int64_t width;
  std::int64_t height;
  std::int64_t sectionCount;
  // Bytes of header and sections plus 32 bytes of slack.
  std::int64_t byteSize;
};

// Encodes the alpha bytes of a BGRA bitmap; partial bytes hold the alpha (normal) or 255 minus the
// alpha (inverse, which blending and copying expect). Null when the size is unusable or memory is
// short.
ALPHASPRITE_ *ALPHASPRITE_CreateFromBGRABitmap(const void *bits, long long width, long long height,
                                               unsigned long long rowBytes, bool normalAlphas);
ALPHASPRITE_ *ALPHASPRITE_CreateCopy(const ALPHASPRITE_ *mask);
void ALPHASPRITE_Destroy(ALPHASPRITE_ *mask);

// A bitmap to draw a mask's shape into: row bytes width x 4, width x 4 x height + 4 bytes, not
// cleared; bits is null when the size is unusable or memory is short.
void ALPHASPRITE_CreateBGRABitmapForCreation(void **bits, unsigned long long *rowBytes,
                                             long long width, long long height);
void ALPHASPRITE_DestroyBGRABitmapForCreation(void *bits);

// The mask's pixel (0, 0) lands at (x - originX, y - originY). Only pixels inside the bitmap and
// the clip rectangle are touched. Blending assumes an opaque destination.
void ALPHASPRITE_BlendBGRAClippedByRect(const ALPHASPRITE_ *mask, long long x, long long y,
                                        unsigned char red, unsigned char green, unsigned char blue,
                                        void *bits, long long width, long long height,
                                        unsigned long long rowBytes, long long clipX,
                                        long long clipY, long long clipWidth, long long clipHeight,
                                        float opacity, bool flipped);
// Writes the colour with the coverage as alpha.
void ALPHASPRITE_CopyInBGRAClippedByRect(const ALPHASPRITE_ *mask, long long x, long long y,
                                         unsigned char red, unsigned char green, unsigned char blue,
                                         void *bits, long long width, long long height,
                                         unsigned long long rowBytes, long long clipX,
                                         long long clipY, long long clipWidth, long long clipHeight,
                                         float opacity, bool flipped);
// Writes the coverage as one byte a pixel (0 clear, 255 solid), the mask's pixel (0, 0) at
// (-originX, -originY), into a zeroed destination of that many bytes a row; only pixels inside the
// destination are written.
void ALPHASPRITE_CopyInCoverage(const ALPHASPRITE_ *mask, void *bytes, long long width,
                                long long height, unsigned long long rowBytes);
// Adds the coverage (read as normal alphas) to 32-bit unsigned accumulators; opacity is b / 255.
void ALPHASPRITE_Sum32BitClippedByRect(const ALPHASPRITE_ *mask, long long x, long long y,
                                       void *destination, long long width, long long height,
                                       unsigned long long rowBytes, long long clipX,
                                       long long clipY, long long clipWidth, long long clipHeight,
                                       unsigned char opacity, bool flipped);
// Blends only where the clip mask, placed at (clipMaskX, clipMaskY), covers; cut to the bitmap.
void ALPHASPRITE_BlendBGRAClippedBySprite(const ALPHASPRITE_ *mask, long long x, long long y,
                                          unsigned char red, unsigned char green,
                                          unsigned char blue, void *bits, long long width,
                                          long long height, unsigned long long rowBytes,
                                          long long clipMaskX, long long clipMaskY,
                                          const ALPHASPRITE_ *clipMask, float opacity,
                                          bool flipped);
// The same, further cut to the clip rectangle.
void ALPHASPRITE_BlendBGRAClippedBySprite(
    const ALPHASPRITE_ *mask, const ALPHASPRITE_ *clipMask, long long x, long long y,
    long long clipMaskX, long long clipMaskY, long long clipX, long long clipY, long long clipWidth,
    long long clipHeight, unsigned char red, unsigned char green, unsigned char blue, void *bits,
    long long width, long long height, unsigned long long rowBytes, float opacity, bool flipped);
