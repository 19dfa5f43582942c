// Drawing into a context: filling and stroking the path and rectangles, clearing, clipping,
// gradients and images, each through cairo under the context's CTM, clip, colours and alpha.
#include <CoreGraphics/CGContext.h>

#include <CoreGraphics/CGPrivate.h>

#include <climits>
#include <cmath>
#include <cstring>

using coregraphics::drawsNothing;
using coregraphics::logCall;

namespace {

// The pattern of a colour at the context's alpha, made once per colour and state.
cairo_pattern_t *colorPattern(CairoPattern &pattern, const CGFloat *color, CGFloat alpha) {
  if (pattern.get() == nullptr)
    pattern = CairoPattern(cairo_pattern_create_rgba(
        coregraphics::unitInterval(color[0]), coregraphics::unitInterval(color[1]),
        coregraphics::unitInterval(color[2]), coregraphics::unitInterval(color[3]) * alpha));
  return pattern.get();
}

void useFillColor(CGContext *context) {
  CGContext::State &state = context->state();
  cairo_pattern_t *pattern = colorPattern(state.fillPattern, state.fill, state.alpha);
  if (cairo_get_source(context->cairo) != pattern)
    cairo_set_source(context->cairo, pattern);
}

void useStrokeColor(CGContext *context) {
  CGContext::State &state = context->state();
  cairo_pattern_t *pattern = colorPattern(state.strokePattern, state.stroke, state.alpha);
  if (cairo_get_source(context->cairo) != pattern)
    cairo_set_source(context->cairo, pattern);
}

void fill(CGContext *context, cairo_fill_rule_t rule, bool keepPath) {
  useFillColor(context);
  cairo_set_fill_rule(context->cairo, rule);
  if (keepPath)
    cairo_fill_preserve(context->cairo);
  else
    cairo_fill(context->cairo);
}

// A line width of 0 strokes one device pixel wide: the path is stroked in device space.
void stroke(CGContext *context) {
  cairo_t *cairo = context->cairo;
  useStrokeColor(context);
  if (cairo_get_line_width(cairo) > 0) {
    cairo_stroke(cairo);
    return;
  }
  cairo_matrix_t matrix;
  cairo_get_matrix(cairo, &matrix);
  cairo_identity_matrix(cairo);
  cairo_set_line_width(cairo, 1);
  cairo_stroke(cairo);
  cairo_set_line_width(cairo, 0);
  cairo_set_matrix(cairo, &matrix);
}

bool finite(CGRect rect) {
  return std::isfinite(rect.origin.x) && std::isfinite(rect.origin.y) &&
         std::isfinite(rect.size.width) && std::isfinite(rect.size.height);
}

// Runs work on a path of its own, with the current path set aside and put back afterwards, as
// the rectangle calls leave the current path alone.
template <typename Work> void withOwnPath(CGContext *context, Work work) {
  cairo_t *cairo = context->cairo;
  if (!cairo_has_current_point(cairo)) {
    work();
    return;
  }
  cairo_path_t *saved = cairo_copy_path(cairo);
  cairo_new_path(cairo);
  work();
  cairo_new_path(cairo);
  if (saved->status == CAIRO_STATUS_SUCCESS)
    cairo_append_path(cairo, saved);
  cairo_path_destroy(saved);
}

void logRect(CGContext *context, const char *name, CGRect rect) {
  logCall(context, name, {rect.origin.x, rect.origin.y, rect.size.width, rect.size.height});
}

// The gradient's stops on a cairo pattern, padded beyond its ends only where the options ask:
// elsewhere a transparent stop at the same end takes over, so that the padding paints nothing.
void addStops(cairo_pattern_t *pattern, const CGGradient *gradient,
              CGGradientDrawingOptions options, CGFloat alpha) {
  using coregraphics::unitInterval;
  auto add = [&](CGFloat location, const CGFloat *color) {
    cairo_pattern_add_color_stop_rgba(pattern, unitInterval(location), unitInterval(color[0]),
                                      unitInterval(color[1]), unitInterval(color[2]),
                                      unitInterval(color[3]) * alpha);
  };
  static const CGFloat kNothing[4] = {0, 0, 0, 0};
  const CGGradient::Stop &first = gradient->stops.front(), &last = gradient->stops.back();
  if (!(options & kCGGradientDrawsBeforeStartLocation)) {
    add(0, kNothing);
    add(0, first.color);
  }
  for (const CGGradient::Stop &stop : gradient->stops)
    add(stop.location, stop.color);
  if (!(options & kCGGradientDrawsAfterEndLocation)) {
    add(1, last.color);
    add(1, kNothing);
  }
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
}

void paintGradient(CGContext *context, cairo_pattern_t *pattern, const CGGradient *gradient,
                   CGGradientDrawingOptions options) {
  // A pattern of values cairo cannot use (not finite, a negative radius) is an error pattern,
  // which cairo_set_source would turn into an error of the whole context.
  if (cairo_pattern_status(pattern) == CAIRO_STATUS_SUCCESS) {
    addStops(pattern, gradient, options, context->state().alpha);
    cairo_set_source(context->cairo, pattern);
    cairo_paint(context->cairo);
  }
  cairo_pattern_destroy(pattern);
}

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

// A cairo surface (premultiplied, native order) of the image's samples; null when it has none.
cairo_surface_t *surfaceOfImage(CGImageRef image) {
  CGDataProviderRef provider = CGImageGetDataProvider(image);
  if (provider == nullptr)
    return nullptr;
  const size_t width = CGImageGetWidth(image), height = CGImageGetHeight(image);
  if (width > INT32_MAX || height > INT32_MAX)
    return nullptr;
  cairo_surface_t *surface = cairo_image_surface_create(
      CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  const auto *samples = static_cast<const UInt8 *>(TBXDataProviderGetBytes(provider));
  if (samples == nullptr) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  const size_t rowBytes = CGImageGetBytesPerRow(image);
  if ((CGImageGetBitmapInfo(image) & kCGBitmapByteOrderMask) == kCGBitmapByteOrder32Little) {
    // Already cairo's layout; an opaque image's fourth byte is made full alpha.
    const bool opaque = CGImageGetAlphaInfo(image) == kCGImageAlphaNoneSkipFirst;
    cairo_surface_flush(surface);
    unsigned char *target = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (size_t y = 0; y < height; ++y) {
      auto *out = reinterpret_cast<uint32_t *>(target + y * static_cast<size_t>(stride));
      std::memcpy(out, samples + y * rowBytes, 4 * width);
      for (size_t x = 0; opaque && x < width; ++x)
        out[x] |= 0xFF000000u;
    }
    cairo_surface_mark_dirty(surface);
    return surface;
  }
  const size_t bits = CGImageGetBitsPerComponent(image);
  const size_t components = CGImageGetBitsPerPixel(image) / bits;
  const CGImageAlphaInfo alpha = CGImageGetAlphaInfo(image);
  const bool hasAlpha = alpha == kCGImageAlphaLast || alpha == kCGImageAlphaPremultipliedLast;
  const bool premultiplied = alpha == kCGImageAlphaPremultipliedLast;
  cairo_surface_flush(surface);
  unsigned char *target = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (size_t y = 0; y < height; ++y) {
    const UInt8 *row = samples + y * rowBytes;
    auto *out = reinterpret_cast<uint32_t *>(target + y * static_cast<size_t>(stride));
    for (size_t x = 0; x < width; ++x) {
      uint32_t sample[4] = {0, 0, 0, 255};
      for (size_t c = 0; c < components; ++c) {
        if (bits == 16) {
          uint16_t value;
          std::memcpy(&value, row + (x * components + c) * 2, 2);
          sample[c] = static_cast<uint32_t>((value + 128) / 257);
        } else {
          sample[c] = row[x * components + c];
        }
      }
      if (!hasAlpha)
        sample[3] = 255;
      if (hasAlpha && !premultiplied)
        for (int c = 0; c < 3; ++c)
          sample[c] = (sample[c] * sample[3] + 127) / 255;
      out[x] = sample[3] << 24 | sample[0] << 16 | sample[1] << 8 | sample[2];
    }
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}

} // namespace

void CGContextDrawPath(CGContextRef context, CGPathDrawingMode mode) {
  if (context == nullptr)
    return;
  logCall(context, "CGContextDrawPath", {double(mode)});
  if (drawsNothing(context) || mode < kCGPathFill || mode > kCGPathEOFillStroke) {
    cairo_new_path(context->cairo);
    return;
  }
  const bool strokes =
      mode == kCGPathStroke || mode == kCGPathFillStroke || mode == kCGPathEOFillStroke;
  if (mode != kCGPathStroke)
    fill(context,
         mode == kCGPathEOFill || mode == kCGPathEOFillStroke ? CAIRO_FILL_RULE_EVEN_ODD
                                                              : CAIRO_FILL_RULE_WINDING,
         strokes);
  if (strokes)
    stroke(context);
}

void CGContextFillPath(CGContextRef context) {
  if (context == nullptr)
    return;
  logCall(context, "CGContextFillPath");
  if (drawsNothing(context))
    cairo_new_path(context->cairo);
  else
    fill(context, CAIRO_FILL_RULE_WINDING, false);
}

void CGContextEOFillPath(CGContextRef context) {
  if (context == nullptr)
    return;
  logCall(context, "CGContextEOFillPath");
  if (drawsNothing(context))
    cairo_new_path(context->cairo);
  else
    fill(context, CAIRO_FILL_RULE_EVEN_ODD, false);
}

void CGContextStrokePath(CGContextRef context) {
  if (context == nullptr)
    return;
  logCall(context, "CGContextStrokePath");
  if (drawsNothing(context))
    cairo_new_path(context->cairo);
  else
    stroke(context);
}

void CGContextFillRect(CGContextRef context, CGRect rect) {
  if (context == nullptr)
    return;
  logRect(context, "CGContextFillRect", rect);
  if (drawsNothing(context) || !finite(rect))
    return;
  withOwnPath(context, [&] {
    cairo_rectangle(context->cairo, rect.origin.x, rect.origin.y, rect.size.width,
                    rect.size.height);
    fill(context, CAIRO_FILL_RULE_WINDING, false);
  });
}

void CGContextStrokeRect(CGContextRef context, CGRect rect) {
  if (context == nullptr)
    return;
  logRect(context, "CGContextStrokeRect", rect);
  if (drawsNothing(context) || !finite(rect))
    return;
  withOwnPath(context, [&] {
    cairo_rectangle(context->cairo, rect.origin.x, rect.origin.y, rect.size.width,
                    rect.size.height);
    stroke(context);
  });
}

void CGContextClearRect(CGContextRef context, CGRect rect) {
  if (context == nullptr)
    return;
  logRect(context, "CGContextClearRect", rect);
  if (drawsNothing(context) || !finite(rect))
    return;
  cairo_t *cairo = context->cairo;
  withOwnPath(context, [&] {
    const cairo_operator_t previous = cairo_get_operator(cairo);
    cairo_set_operator(cairo, CAIRO_OPERATOR_CLEAR);
    cairo_rectangle(cairo, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    cairo_fill(cairo);
    cairo_set_operator(cairo, previous);
  });
}

void CGContextClipToRect(CGContextRef context, CGRect rect) {
  if (context == nullptr)
    return;
  logRect(context, "CGContextClipToRect", rect);
  cairo_t *cairo = context->cairo;
  withOwnPath(context, [&] {
    // Under a CTM that cannot be inverted the rectangle covers nothing, and neither does the clip.
    if (drawsNothing(context) || !finite(rect))
      cairo_rectangle(cairo, 0, 0, 0, 0);
    else
      cairo_rectangle(cairo, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    cairo_set_fill_rule(cairo, CAIRO_FILL_RULE_WINDING);
    cairo_clip(cairo);
  });
}

void CGContextClip(CGContextRef context) {
  if (context == nullptr)
    return;
  logCall(context, "CGContextClip");
  cairo_set_fill_rule(context->cairo, CAIRO_FILL_RULE_WINDING);
  cairo_clip(context->cairo);
}

void CGContextEOClip(CGContextRef context) {
  if (context == nullptr)
    return;
  logCall(context, "CGContextEOClip");
  cairo_set_fill_rule(context->cairo, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_clip(context->cairo);
}

void CGContextDrawLinearGradient(CGContextRef context, CGGradientRef gradient, CGPoint start,
                                 CGPoint end, CGGradientDrawingOptions options) {
  if (context == nullptr)
    return;
  logCall(context, "CGContextDrawLinearGradient",
          {start.x, start.y, end.x, end.y, double(options)});
  if (gradient == nullptr || drawsNothing(context))
    return;
  paintGradient(context, cairo_pattern_create_linear(start.x, start.y, end.x, end.y), gradient,
                options);
}

void CGContextDrawRadialGradient(CGContextRef context, CGGradientRef gradient, CGPoint startCenter,
                                 CGFloat startRadius, CGPoint endCenter, CGFloat endRadius,
                                 CGGradientDrawingOptions options) {
  if (context == nullptr)
    return;
  logCall(context, "CGContextDrawRadialGradient",
          {startCenter.x, startCenter.y, startRadius, endCenter.x, endCenter.y, endRadius,
           double(options)});
  if (gradient == nullptr || drawsNothing(context))
    return;
  paintGradient(context,
                cairo_pattern_create_radial(startCenter.x, startCenter.y, startRadius, endCenter.x,
                                            endCenter.y, endRadius),
                gradient, options);
}

void CGContextDrawImage(CGContextRef context, CGRect rect, CGImageRef image) {
  if (context == nullptr)
    return;
  logRect(context, "CGContextDrawImage", rect);
  if (image == nullptr || drawsNothing(context) || !finite(rect) || rect.size.width <= 0 ||
      rect.size.height <= 0)
    return;
  cairo_surface_t *surface = surfaceOfImage(image);
  if (surface == nullptr)
    return;
  cairo_t *cairo = context->cairo;
  // Image rows run downwards; y grows upwards here, so the image is turned upright in its rect.
  cairo_matrix_t imageMatrix;
  cairo_get_matrix(cairo, &imageMatrix);
  cairo_matrix_translate(&imageMatrix, rect.origin.x, rect.origin.y + rect.size.height);
  cairo_matrix_scale(&imageMatrix, rect.size.width / static_cast<double>(CGImageGetWidth(image)),
                     -rect.size.height / static_cast<double>(CGImageGetHeight(image)));
  // A rectangle too small for cairo to invert the image's matrix shows nothing of it.
  cairo_matrix_t inverse = imageMatrix;
  if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return;
  }
  withOwnPath(context, [&] {
    cairo_save(cairo);
    cairo_rectangle(cairo, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    cairo_clip(cairo);
    cairo_set_matrix(cairo, &imageMatrix);
    cairo_set_source_surface(cairo, surface, 0, 0);
    cairo_pattern_t *pattern = cairo_get_source(cairo);
    cairo_pattern_set_filter(pattern, filterOf(context->state().interpolation));
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_paint_with_alpha(cairo, context->state().alpha);
    cairo_restore(cairo);
  });
  cairo_surface_destroy(surface);
}
