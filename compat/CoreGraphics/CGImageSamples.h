// Inside the Core Graphics stand-in: the layouts of image samples that CGImageCreate accepts, and
// their conversion into cairo's pixels for drawing. Not for its clients.
#pragma once

#include <CoreGraphics/CGImage.h>

#include <cairo.h>

#include <cstddef>
#include <cstdint>

namespace coregraphics {

// Where the components of one pixel lie and how they are read.
struct SampleLayout {
  enum class Model { kRGB, kGray, kCMYK, kIndexed };
  Model model = Model::kRGB;
  // 1 or 2.
  size_t bytesPerComponent = 1;
  size_t bytesPerPixel = 0;
  // 16-bit components only.
  bool bigEndianComponents = true;
  // Byte offsets within the pixel of the colour components: R, G, B; C, M, Y, K; the grey value or
  // the index in the first.
  int colorOffsets[4] = {0, 0, 0, 0};
  // Of the alpha component; -1 when there is none (or it is skipped).
  int alphaOffset = -1;
  bool premultiplied = false;
};

// The layout of samples so described; false when CGImageCreate makes no image of it.
bool sampleLayoutOf(size_t bitsPerComponent, size_t bitsPerPixel, CGColorSpaceRef space,
                    CGBitmapInfo bitmapInfo, SampleLayout &layout);

// Whether the samples of an image mask are the share of the fill colour painted (decode {1, 0}).
bool maskSamplesPaint(CGImageRef image);

// A cairo image surface (premultiplied ARGB32, or RGB24 for opaque cairo-layout samples; A8 of the
// share painted for an image mask) showing the image: over its samples without a copy where they
// are in cairo's layout (the surface then keeps the image's provider), else converted. Null when
// the image holds no samples or cairo cannot make the surface.
cairo_surface_t *createCairoSurfaceOfImage(CGImageRef image);

// The same surface halved `halvingsWide` times in width and `halvingsHigh` times in height, each
// halving averaging two by two (or two by one) pixels, a last odd row or column with itself. The
// first halving reads the samples a pair of rows at a time, so the image is never held whole in
// cairo's pixels. Null as createCairoSurfaceOfImage.
cairo_surface_t *createHalvedCairoSurfaceOfImage(CGImageRef image, int halvingsWide,
                                                 int halvingsHigh);

} // namespace coregraphics
