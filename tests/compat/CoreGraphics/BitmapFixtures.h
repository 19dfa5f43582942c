// Bitmaps for the Core Graphics tests: a context over a raster in the B, G, R, A layout, and cairo
// over a reference raster.
#pragma once

#include <CoreGraphics/CoreGraphics.h>

#include <cairo.h>

#include "tests/support/rendering/RenderingComparison.h"

namespace cg_test {

using tbx_test::Raster;

constexpr CGBitmapInfo kBGRA = kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little;

// A context over a raster in the B, G, R, A layout, released with the fixture.
class Bitmap {
public:
  Bitmap(int width, int height) : raster(width, height) {
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    context =
        CGBitmapContextCreate(raster.data(), width, height, 8, raster.rowBytes(), space, kBGRA);
    CGColorSpaceRelease(space);
  }
  ~Bitmap() { CGContextRelease(context); }
  Bitmap(const Bitmap &) = delete;
  Bitmap &operator=(const Bitmap &) = delete;

  Raster raster;
  CGContextRef context = nullptr;
};

// cairo over the reference raster, in cairo's own device space (y downwards).
class Reference {
public:
  Reference(int width, int height) : raster(width, height) {
    surface_ = raster.createSurface();
    cairo = cairo_create(surface_);
  }
  ~Reference() {
    cairo_destroy(cairo);
    cairo_surface_destroy(surface_);
  }
  Reference(const Reference &) = delete;
  Reference &operator=(const Reference &) = delete;

  Raster raster;
  cairo_t *cairo;

private:
  cairo_surface_t *surface_;
};

} // namespace cg_test
