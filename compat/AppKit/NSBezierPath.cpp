// Paths drawn through cairo.
#include <AppKit/NSBezierPath.h>

#include <AppKit/NSColor.h>
#include <AppKit/NSGraphicsContext.h>

#include <algorithm>
#include <cairo.h>
#include <cmath>

// Records a path as a list of elements and replays it into cairo when it is drawn. The building
// methods only append, so they need no graphics context; fill, stroke and addClip do nothing
// without a current one. Each of those three calls trace to rebuild the cairo path and then uses
// it up, so a path object can be drawn repeatedly. Points are stored as rectangles of zero size,
// which lets bounds treat them like rectangles and ovals.
NSRef<NSBezierPath *> NSBezierPath::bezierPath() {
  return NSObject::make<NSBezierPath>();
}

NSRef<NSBezierPath *> NSBezierPath::bezierPathWithRect(NSRect rect) {
  NSRef<NSBezierPath *> path = bezierPath();
  path->appendBezierPathWithRect(rect);
  return path;
}

NSRef<NSBezierPath *> NSBezierPath::bezierPathWithOvalInRect(NSRect rect) {
  NSRef<NSBezierPath *> path = bezierPath();
  path->appendBezierPathWithOvalInRect(rect);
  return path;
}

void NSBezierPath::fillRect(NSRect rect) {
  bezierPathWithRect(rect)->fill();
}

void NSBezierPath::strokeRect(NSRect rect) {
  bezierPathWithRect(rect)->stroke();
}

void NSBezierPath::strokeLineFromPoint(NSPoint from, NSPoint to) {
  NSRef<NSBezierPath *> line = bezierPath();
  line->moveToPoint(from);
  line->lineToPoint(to);
  line->stroke();
}

void NSBezierPath::moveToPoint(NSPoint point) {
  elements_.push_back({Operation::Move, NSRect{point, NSSize{0, 0}}});
}

void NSBezierPath::lineToPoint(NSPoint point) {
  elements_.push_back({Operation::Line, NSRect{point, NSSize{0, 0}}});
}

void NSBezierPath::closePath() {
  elements_.push_back({Operation::Close, NSRect{}});
}

void NSBezierPath::appendBezierPathWithRect(NSRect rect) {
  elements_.push_back({Operation::Rectangle, rect});
}

void NSBezierPath::appendBezierPathWithOvalInRect(NSRect rect) {
  elements_.push_back({Operation::Oval, rect});
}

NSRect NSBezierPath::bounds() const {
  if (elements_.empty())
    return NSRect{};
  CGFloat minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (const Element &element : elements_) {
    // A close element carries an empty rectangle at the origin, which would wrongly pull (0, 0)
    // into the bounds.
    if (element.operation == Operation::Close)
      continue;
    minX = std::min(minX, CGRectGetMinX(element.geometry));
    minY = std::min(minY, CGRectGetMinY(element.geometry));
    maxX = std::max(maxX, CGRectGetMaxX(element.geometry));
    maxY = std::max(maxY, CGRectGetMaxY(element.geometry));
  }
  // A move to (10, 20) and a line to (30, 5) give origin (10, 5) and size 20 by 15. The line width
  // is not counted.
  return NSMakeRect(minX, minY, maxX - minX, maxY - minY);
}

// Uses the current context without a check, so callers must first make sure that there is one.
void NSBezierPath::trace() const {
  cairo_t *cairo = NSGraphicsContext::currentContext()->cairoContext();
  cairo_new_path(cairo);
  for (const Element &element : elements_) {
    const NSRect &geometry = element.geometry;
    switch (element.operation) {
    case Operation::Move:
      cairo_move_to(cairo, geometry.origin.x, geometry.origin.y);
      break;
    case Operation::Line:
      cairo_line_to(cairo, geometry.origin.x, geometry.origin.y);
      break;
    case Operation::Close:
      cairo_close_path(cairo);
      break;
    case Operation::Rectangle:
      cairo_rectangle(cairo, geometry.origin.x, geometry.origin.y, geometry.size.width,
                      geometry.size.height);
      break;
    case Operation::Oval:
      // An empty oval is skipped, because scaling by zero would put the cairo context into an
      // error state.
      if (geometry.size.width > 0 && geometry.size.height > 0) {
        cairo_save(cairo);
        cairo_translate(cairo, CGRectGetMidX(geometry), CGRectGetMidY(geometry));
        // Turns the unit circle into the oval: a 40 by 20 rectangle scales by 20 and 10.
        cairo_scale(cairo, geometry.size.width / 2, geometry.size.height / 2);
        // Without a new subpath, cairo_arc would draw a line from the current point to the start
        // of the oval.
        cairo_new_sub_path(cairo);
        cairo_arc(cairo, 0, 0, 1, 0, 2 * M_PI);
        // Restoring drops the scaling but keeps the path, so a later stroke has an even width.
        cairo_restore(cairo);
      }
      break;
    }
  }
}

void NSBezierPath::fill() const {
  NSGraphicsContext *context = NSGraphicsContext::currentContext();
  if (context == nullptr)
    return;
  cairo_t *cairo = context->cairoContext();
  if (context->hasFocusRingStyle()) {
    // The ring: a three-point band of the focus colour around the path's outline.
    cairo_save(cairo);
    trace();
    NSColor *ring = NSColor::keyboardFocusIndicatorColor();
    cairo_set_source_rgba(cairo, ring->redComponent(), ring->greenComponent(),
                          ring->blueComponent(), 0.8);
    cairo_set_line_width(cairo, 3);
    // Lifts the clip so the ring's outer half, 1.5 points beyond the outline, is not cut off; the
    // restore below brings the clip back.
    cairo_reset_clip(cairo);
    cairo_stroke(cairo);
    cairo_restore(cairo);
    if (context->focusRingStyle() == NSFocusRingOnly)
      return;
  }
  // Traced again because cairo_stroke has cleared the path; the restore has also brought back the
  // caller's colour.
  trace();
  cairo_fill(cairo);
}

void NSBezierPath::stroke() const {
  if (NSGraphicsContext::currentContext() == nullptr)
    return;
  cairo_t *cairo = NSGraphicsContext::currentContext()->cairoContext();
  trace();
  cairo_set_line_width(cairo, lineWidth_);
  cairo_stroke(cairo);
}

void NSBezierPath::addClip() const {
  if (NSGraphicsContext::currentContext() == nullptr)
    return;
  trace();
  // cairo_clip intersects with the clip already set, so repeated calls can only narrow the drawing
  // area.
  cairo_clip(NSGraphicsContext::currentContext()->cairoContext());
}
