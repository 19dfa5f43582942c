// Drawing images into a context: once, scaled into a rectangle, or tiled over the clip, through
// cairo under the context's CTM, clip, interpolation quality, blend mode and alpha; image masks
// paint the fill colour.
#include <CoreGraphics/CGContext.h>

#include <CoreGraphics/CGImageSamples.h>
#include <CoreGraphics/CGPrivate.h>

#include <cmath>

using coregraphics::drawsNothing;
using coregraphics::finite;
using coregraphics::logRect;
using coregraphics::withOwnPath;

namespace {

// cairo's filter for an interpolation quality.
cairo_filter_t filterOf(CGInterpolationQuality quality) {
  switch (quality) {
  case kCGInterpolationNone:
    return CAIRO_FILTER_NEAREST;
  case kCGInterpolationHigh:
    return CAIRO_FILTER_BEST;
  default:
    return CAIRO_FILTER_GOOD;
  }
}

// How many times an image may be halved while still more than twice as large as the device
// pixels it is drawn onto: the length, on the device, of a step of one pixel along each of its
// sides.
void halvingsFor(const cairo_matrix_t &pixelsToDevice, int &wide, int &high) {
  double across = std::hypot(pixelsToDevice.xx, pixelsToDevice.yx);
  double down = std::hypot(pixelsToDevice.xy, pixelsToDevice.yy);
  wide = high = 0;
  for (; across > 0 && across <= 0.5 && wide < 30; across *= 2)
    ++wide;
  for (; down > 0 && down <= 0.5 && high < 30; down *= 2)
    ++high;
}

// A pattern of the image drawn upright into the rectangle of user space and extended beyond it as
// asked; null when nothing is to be drawn (no image or samples, a degenerate CTM, an empty
// rectangle or one too small for cairo to invert). An image drawn with high quality at less than
// half its size is first halved, by averaging, as often as it stays at least that large: the
// filter then reads a few pixels for each one it makes instead of many, and a thumbnail of a
// large picture costs little more than decoding it.
cairo_pattern_t *imagePattern(CGContextRef context, CGRect rect, CGImageRef image,
                              cairo_extend_t extend) {
  if (image == nullptr || drawsNothing(context) || !finite(rect) || rect.size.width <= 0 ||
      rect.size.height <= 0)
    return nullptr;
  const cairo_filter_t filter = filterOf(context->state().interpolation);
  int halvingsWide = 0, halvingsHigh = 0;
  if (filter == CAIRO_FILTER_BEST && extend == CAIRO_EXTEND_PAD && !CGImageIsMask(image)) {
    cairo_matrix_t pixelsToDevice, userToDevice;
    cairo_matrix_init_scale(&pixelsToDevice,
                            rect.size.width / static_cast<double>(CGImageGetWidth(image)),
                            rect.size.height / static_cast<double>(CGImageGetHeight(image)));
    cairo_get_matrix(context->cairo, &userToDevice);
    cairo_matrix_multiply(&pixelsToDevice, &pixelsToDevice, &userToDevice);
    halvingsFor(pixelsToDevice, halvingsWide, halvingsHigh);
  }
  cairo_surface_t *surface =
      coregraphics::createHalvedCairoSurfaceOfImage(image, halvingsWide, halvingsHigh);
  if (surface == nullptr)
    return nullptr;
  // The pattern's matrix takes user space to the surface's pixels, whose top row comes first.
  cairo_matrix_t placement;
  cairo_matrix_init_translate(&placement, rect.origin.x, rect.origin.y + rect.size.height);
  cairo_matrix_scale(
      &placement, rect.size.width / static_cast<double>(cairo_image_surface_get_width(surface)),
      -rect.size.height / static_cast<double>(cairo_image_surface_get_height(surface)));
  if (cairo_matrix_invert(&placement) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_pattern_t *pattern = cairo_pattern_create_for_surface(surface);
  cairo_surface_destroy(surface);
  cairo_pattern_set_matrix(pattern, &placement);
  cairo_pattern_set_extend(pattern, extend);
  cairo_pattern_set_filter(pattern, filter);
  return pattern;
}

// Paints the pattern over the clip at the context's alpha, leaving the source as it was; an image
// mask's pattern paints the fill colour through it instead.
void paintPattern(CGContextRef context, cairo_pattern_t *pattern, bool mask) {
  cairo_t *cairo = context->cairo;
  cairo_save(cairo);
  if (mask) {
    const CGContext::State &state = context->state();
    cairo_set_source_rgba(cairo, coregraphics::unitInterval(state.fill[0]),
                          coregraphics::unitInterval(state.fill[1]),
                          coregraphics::unitInterval(state.fill[2]),
                          coregraphics::unitInterval(state.fill[3]) * state.alpha);
    cairo_mask(cairo, pattern);
  } else {
    cairo_set_source(cairo, pattern);
    cairo_paint_with_alpha(cairo, context->state().alpha);
  }
  cairo_restore(cairo);
  cairo_pattern_destroy(pattern);
}

} // namespace

void CGContextDrawImage(CGContextRef context, CGRect rect, CGImageRef image) {
  if (context == nullptr)
    return;
  logRect(context, "CGContextDrawImage", rect);
  cairo_pattern_t *pattern = imagePattern(context, rect, image, CAIRO_EXTEND_PAD);
  if (pattern == nullptr)
    return;
  cairo_t *cairo = context->cairo;
  withOwnPath(context, [&] {
    cairo_save(cairo);
    cairo_rectangle(cairo, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    cairo_clip(cairo);
    paintPattern(context, pattern, CGImageIsMask(image));
    cairo_restore(cairo);
  });
}

void CGContextDrawTiledImage(CGContextRef context, CGRect rect, CGImageRef image) {
  if (context == nullptr)
    return;
  logRect(context, "CGContextDrawTiledImage", rect);
  if (cairo_pattern_t *pattern = imagePattern(context, rect, image, CAIRO_EXTEND_REPEAT))
    paintPattern(context, pattern, CGImageIsMask(image));
}
