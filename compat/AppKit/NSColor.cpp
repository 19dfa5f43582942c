// Colours.
#include <AppKit/NSColor.h>

#include <AppKit/NSGraphicsContext.h>

#include <cairo.h>

namespace {

// Gives up the reference that make returned, so nothing ever frees the colour and callers may hold
// the plain pointer without retaining it. Alpha defaults to opaque.
NSColor *named(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha = 1) {
  // Kept for the life of the process, as the platform's named colours are.
  return NSColor::colorWithDeviceRed(red, green, blue, alpha).release();
}

} // namespace

NSRef<NSColor *> NSColor::colorWithDeviceRed(CGFloat red, CGFloat green, CGFloat blue,
                                             CGFloat alpha) {
  return NSObject::make<NSColor>(red, green, blue, alpha);
}

NSRef<NSColor *> NSColor::colorWithDeviceWhite(CGFloat white, CGFloat alpha) {
  // Grey is stored as three equal RGB components, so 0.5 reads back as 0.5 from each component
  // getter.
  return NSObject::make<NSColor>(white, white, white, alpha);
}

// Each expansion has its own static, built on the first call and returned on every later one. So
// blackColor and textColor are distinct objects with equal components. The variadic part lets
// clearColor pass a fourth value, alpha, while the others take the default.
#define TBX_NAMED_COLOR(name, ...)                                                                 \
  NSColor *NSColor::name() {                                                                       \
    static NSColor *color = named(__VA_ARGS__);                                                    \
    return color;                                                                                  \
  }

TBX_NAMED_COLOR(blackColor, 0, 0, 0)
TBX_NAMED_COLOR(whiteColor, 1, 1, 1)
TBX_NAMED_COLOR(grayColor, 0.5, 0.5, 0.5)
TBX_NAMED_COLOR(lightGrayColor, 2.0 / 3, 2.0 / 3, 2.0 / 3)
TBX_NAMED_COLOR(darkGrayColor, 1.0 / 3, 1.0 / 3, 1.0 / 3)
TBX_NAMED_COLOR(blueColor, 0, 0, 1)
TBX_NAMED_COLOR(redColor, 1, 0, 0)
TBX_NAMED_COLOR(clearColor, 0, 0, 0, 0)
TBX_NAMED_COLOR(textColor, 0, 0, 0)
TBX_NAMED_COLOR(textBackgroundColor, 1, 1, 1)
TBX_NAMED_COLOR(controlColor, 0.96, 0.96, 0.96)
TBX_NAMED_COLOR(windowBackgroundColor, 0.93, 0.93, 0.93)
TBX_NAMED_COLOR(selectedControlColor, 0.70, 0.84, 1.0)
TBX_NAMED_COLOR(keyboardFocusIndicatorColor, 0.23, 0.51, 0.93)
TBX_NAMED_COLOR(disabledControlTextColor, 0.6, 0.6, 0.6)

#undef TBX_NAMED_COLOR

void NSColor::set() const {
  // Drawing code may run with no current context, in which case the call does nothing.
  NSGraphicsContext *context = NSGraphicsContext::currentContext();
  if (context == nullptr)
    return;
  // Cairo keeps one source for both filling and stroking, which is why setFill and setStroke both
  // end here and the later call wins.
  cairo_set_source_rgba(context->cairoContext(), red_, green_, blue_, alpha_);
}
