// Drawing into a context: filling and stroking the path and rectangles, clearing, clipping and
// gradients, each through cairo under the context's CTM, clip, colours and alpha.
#include <CoreGraphics/CGContext.h>

#include <CoreGraphics/CGPrivate.h>

#include <cmath>

using coregraphics::drawsNothing;
using coregraphics::finite;
using coregraphics::logCall;
using coregraphics::logRect;
using coregraphics::withOwnPath;

namespace {

// The pattern of a colour at the context's alpha, made once per colour and state.
cairo_pattern_t *colorPattern(CairoPattern &pattern, const CGFloat *color, CGFloat alpha) {
  if (pattern.get() == nullptr)
    pattern = CairoPattern(cairo_pattern_create_rgba(
        coregraphics::unitInterval(color[0]), coregraphics::unitInterval(color[1]),
        coregraphics::unitInterval(color[2]), coregraphics::unitInterval(color[3]) * alpha));
  return pattern.get();
}

// Makes the pattern cairo's source unless it already is. A cairo context in an error state (a
// PDF whose consumer refused bytes) draws nothing, and its cairo_get_source makes a new pattern
// at each call that nobody frees: it is left alone.
void useSource(CGContext *context, cairo_pattern_t *pattern) {
  if (cairo_status(context->cairo) != CAIRO_STATUS_SUCCESS)
    return;
  if (cairo_get_source(context->cairo) != pattern)
    cairo_set_source(context->cairo, pattern);
}

void useFillColor(CGContext *context) {
  CGContext::State &state = context->state();
  useSource(context, colorPattern(state.fillPattern, state.fill, state.alpha));
}

void useStrokeColor(CGContext *context) {
  CGContext::State &state = context->state();
  useSource(context, colorPattern(state.strokePattern, state.stroke, state.alpha));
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
