// The four ways of drawing a test scene through the Core Graphics back end, and its reference.
#include "tests/views/graphics/RenderingVariants.h"

#include "views/graphics/CGGraphics.h"

#include <cmath>

namespace graphics_test {

using tbx_test::Raster;

// The sizes passed in are logical and the raster is in device pixels, so a 2x variant gives a
// raster twice as wide and high.
Raster render(const Variant &variant, int logicalWidth, int logicalHeight,
              const SceneDrawing &scene) {
  const int width = static_cast<int>(logicalWidth * variant.scale);
  const int height = static_cast<int>(logicalHeight * variant.scale);
  Raster raster(width, height);
  // The vertical origin is a parameter because the upright bitmap needs a correction that the
  // flipped one does not.
  auto prepare = [&](CGGraphics &graphics, double originY) {
    graphics.SetLogicalPixelSize(variant.scale);
    graphics.SetIntrinsicScaling({variant.scale, variant.scale});
    graphics.SetIntrinsicOrigin({variant.originX, originY});
  };
  if (!variant.flipped) {
    // Drawn from the bottom up, the picture rises by (s - 1) x H unless the origin makes up
    // for it.
    CGGraphics graphics(raster.data(), width, height, raster.rowBytes(), false);
    // The height is already in device pixels here. For 50 logical units at scale 2 it is 100, so
    // the correction is 100 and an origin of -4 becomes 96; at scale 1 the correction is 0.
    prepare(graphics, variant.originY + (variant.scale - 1) * height);
    scene(graphics);
    return raster;
  }
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  // Premultiplied 32-bit little-endian pixels with alpha first match cairo's ARGB32 on a
  // little-endian machine, so the result can be compared with the reference.
  CGContextRef context =
      CGBitmapContextCreate(raster.data(), width, height, 8, raster.rowBytes(), space,
                            kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
  // The context keeps its own reference to the colour space, so this one can be dropped at once.
  CGColorSpaceRelease(space);
  // Together these two calls map y to height - y. The translation must come first; after the flip
  // it would move the picture the other way, out of the bitmap.
  CGContextTranslateCTM(context, 0, height);
  CGContextScaleCTM(context, 1, -1);
  {
    // The inner block ends the graphics object's life before the context it draws into is
    // released.
    CGGraphics graphics(context, raster.data(),
                        kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little, width, height,
                        raster.rowBytes(), true);
    prepare(graphics, variant.originY);
    scene(graphics);
  }
  CGContextRelease(context);
  return raster;
}

// Sizes are computed and truncated as in render, so that the two rasters have equal dimensions.
Raster reference(const Variant &variant, int logicalWidth, int logicalHeight,
                 const ReferenceDrawing &scene) {
  Raster raster(static_cast<int>(logicalWidth * variant.scale),
                static_cast<int>(logicalHeight * variant.scale));
  cairo_surface_t *surface = raster.createSurface();
  cairo_t *cairo = cairo_create(surface);
  // Translating before scaling keeps the origin in device pixels: with origin (6, -4) and scale 2,
  // the logical point (1, 1) lands on (8, -2).
  cairo_translate(cairo, variant.originX, variant.originY);
  cairo_scale(cairo, variant.scale, variant.scale);
  scene(cairo);
  cairo_destroy(cairo);
  cairo_surface_destroy(surface);
  return raster;
}

// A unit circle is stretched to half the rect's width and height about its centre. Neither may be
// 0, as cairo rejects a matrix without an inverse. The restore brings back the transform but
// leaves the path, so a later stroke is not distorted.
void ellipse(cairo_t *cairo, const Zenth::CoordRect &rect) {
  cairo_save(cairo);
  cairo_translate(cairo, (rect.x + rect.width / 2).Value(), (rect.y + rect.height / 2).Value());
  cairo_scale(cairo, rect.width.Value() / 2, rect.height.Value() / 2);
  // Without a new sub-path, cairo_arc would draw a line from the current point to the start of the
  // circle.
  cairo_new_sub_path(cairo);
  cairo_arc(cairo, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cairo);
}

void paintImagePart(cairo_t *cairo, cairo_surface_t *image, const Zenth::CoordRect &clip,
                    const Zenth::CoordRect &source, const Zenth::CoordRect &tile,
                    cairo_extend_t extend) {
  // The sub-surface makes the source part the whole pattern, so repeating or padding works from
  // its edges and not from those of the full image.
  cairo_surface_t *part = cairo_surface_create_for_rectangle(
      image, source.x.Value(), source.y.Value(), source.width.Value(), source.height.Value());
  cairo_save(cairo);
  cairo_rectangle(cairo, clip.x.Value(), clip.y.Value(), clip.width.Value(), clip.height.Value());
  cairo_clip(cairo);
  cairo_pattern_t *pattern = cairo_pattern_create_for_surface(part);
  cairo_matrix_t matrix;
  // The matrix is built from pattern to user space and then inverted, since cairo wants user to
  // pattern. For a source 10 wide and a tile 20 wide at x = 5, user x = 25 must read pattern x =
  // 10.
  cairo_matrix_init_translate(&matrix, tile.x.Value(), tile.y.Value());
  cairo_matrix_scale(&matrix, tile.width.Value() / source.width.Value(),
                     tile.height.Value() / source.height.Value());
  cairo_matrix_invert(&matrix);
  cairo_pattern_set_matrix(pattern, &matrix);
  cairo_pattern_set_extend(pattern, extend);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
  cairo_set_source(cairo, pattern);
  cairo_paint(cairo);
  cairo_pattern_destroy(pattern);
  cairo_restore(cairo);
  cairo_surface_destroy(part);
}

} // namespace graphics_test
