// Graphics contexts over cairo; one current context a thread.
#include <AppKit/NSGraphicsContext.h>

#include <AppKit/NSBezierPath.h>

#include <cairo.h>

namespace {
// The pointer is not retained: setCurrentContext stores it bare, so the caller has to keep the
// context alive while it is current. The destructor clears only the slot of the thread it runs on.
thread_local NSGraphicsContext *current = nullptr;
}

// cairo_ is read back from the CGContext just made, so cgContext_ has to stay declared before
// cairo_: members initialise in declaration order.
NSGraphicsContext::NSGraphicsContext(cairo_t *cairo, bool flipped, CGFloat deviceHeight)
    : cgContext_(TBXCGContextCreateWithCairo(cairo, deviceHeight)),
      cairo_(CGContextGetCairoContext(cgContext_)), flipped_(flipped) {}

NSGraphicsContext::NSGraphicsContext(CGContextRef context, bool flipped)
    : cgContext_(CGContextRetain(context)), cairo_(CGContextGetCairoContext(context)),
      flipped_(flipped) {}

NSGraphicsContext::~NSGraphicsContext() {
  if (current == this)
    current = nullptr;
  CGContextRelease(cgContext_);
}

NSRef<NSGraphicsContext *> NSGraphicsContext::graphicsContextWithCGContext(CGContextRef context,
                                                                           bool flipped) {
  if (context == nullptr)
    return nullptr;
  return NSObject::make<NSGraphicsContext>(context, flipped);
}

NSGraphicsContext *NSGraphicsContext::currentContext() {
  return current;
}

void NSGraphicsContext::setCurrentContext(NSGraphicsContext *context) {
  current = context;
}

void NSGraphicsContext::saveGraphicsState() {
  if (current == nullptr)
    return;
  CGContextSaveGState(current->cgContext_);
  // Copies the top entry, so a style set after the save goes away with the matching restore.
  current->focusRing_.push_back(current->focusRing_.back());
}

void NSGraphicsContext::restoreGraphicsState() {
  // The stack starts with one entry, which is never popped because focusRing_.back() needs it. A
  // size of 1 means no save is open, and the surplus restore does nothing.
  if (current == nullptr || current->focusRing_.size() < 2)
    return;
  CGContextRestoreGState(current->cgContext_);
  current->focusRing_.pop_back();
}

void NSRectFill(NSRect rect) {
  NSBezierPath::fillRect(rect);
}

void NSFrameRect(NSRect rect) {
  NSGraphicsContext *context = NSGraphicsContext::currentContext();
  if (context == nullptr)
    return;
  // A one-point frame just inside the rectangle.
  cairo_t *cairo = context->cairoContext();
  cairo_save(cairo);
  cairo_set_line_width(cairo, 1);
  // A stroke lies half on each side of its path. For a 10 by 10 rectangle at 0, 0 the path runs
  // from 0.5 to 9.5 and the line covers 0 to 10.
  cairo_rectangle(cairo, rect.origin.x + 0.5, rect.origin.y + 0.5, rect.size.width - 1,
                  rect.size.height - 1);
  cairo_stroke(cairo);
  cairo_restore(cairo);
}

void NSSetFocusRingStyle(NSFocusRingPlacement placement) {
  if (NSGraphicsContext *context = NSGraphicsContext::currentContext())
    context->setFocusRingStyle(placement);
}
