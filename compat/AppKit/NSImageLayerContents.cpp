// An image's picture drawn into bitmaps: as layer contents at a layer's contents scale.
#include <AppKit/NSImage.h>

#include <AppKit/AppKitDrawing.h>

#include <algorithm>
#include <cairo.h>
#include <cmath>

// Renders an image's picture into a bitmap of a given pixel size, stretched over the whole of it.
// layerContentsForContentsScale works out the size, makes the bitmap, has drawPictureInto fill it
// and returns a CGImage of the result. The first representation takes precedence over the cairo
// surface; with neither, the bitmap stays as it was.
void NSImage::drawPictureInto(CGContextRef bitmap, size_t width, size_t height) const {
  const CGRect whole = CGRectMake(0, 0, static_cast<CGFloat>(width), static_cast<CGFloat>(height));
  if (NSImageRep *rep = bestRepresentationForRect({{0, 0}, size_})) {
    CGImageRef picture = rep->copyCGImageForPixelSize(width, height);
    CGContextDrawImage(bitmap, whole, picture);
    CGImageRelease(picture);
    return;
  }
  if (surface_ == nullptr || cairo_image_surface_get_width(surface_) <= 0 ||
      cairo_image_surface_get_height(surface_) <= 0)
    return;
  // The bitmap's rows run top down in memory, as the surface's do.
  cairo_t *cairo = CGContextGetCairoContext(bitmap);
  cairo_save(cairo);
  // Drops the bitmap context's own matrix, so that the surface's first row lands on the bitmap's
  // first row.
  cairo_identity_matrix(cairo);
  cairo_scale(cairo, static_cast<double>(width) / cairo_image_surface_get_width(surface_),
              static_cast<double>(height) / cairo_image_surface_get_height(surface_));
  cairo_set_source_surface(cairo, surface_, 0, 0);
  cairo_paint(cairo);
  cairo_restore(cairo);
}

NSRef<CGImageRef> NSImage::layerContentsForContentsScale(CGFloat scale) const {
  // Written as a negation so that NaN, like zero and negative scales, becomes 1.
  if (!(scale > 0))
    scale = 1;
  // Rounds up so no part of the image is cut: 10.2 points at scale 2 give 20.4, hence 21 pixels.
  const auto width = static_cast<size_t>(std::max<CGFloat>(1, std::ceil(size_.width * scale)));
  const auto height = static_cast<size_t>(std::max<CGFloat>(1, std::ceil(size_.height * scale)));
  CGContextRef bitmap = appkit::createBitmapContext(width, height);
  if (bitmap == nullptr)
    return nullptr;
  drawPictureInto(bitmap, width, height);
  NSRef<CGImageRef> contents = NSRef<CGImageRef>::adopt(CGBitmapContextCreateImage(bitmap));
  CGContextRelease(bitmap);
  return contents;
}
