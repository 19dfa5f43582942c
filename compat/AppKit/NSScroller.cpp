// Scrollers: geometry of the knob, clicks and knob drags, the standard look and the system's
// scroller settings.
#include <AppKit/NSScroller.h>

#include <AppKit/NSBezierPath.h>
#include <AppKit/NSColor.h>

#include <algorithm>

namespace {

// Works out where a scroller's knob lies, draws it and turns presses into actions. rectForPart
// derives the knob from the value, the proportion and the slot's length, and testPart compares a
// point with it. From there mouseDown either sends a page action, leaving the value to the owner,
// or calls trackKnob, which sets the value before each action. The preferred style and the drag
// path are shared by the whole process.
NSScrollerStyle preferredStyle = NSScrollerStyleLegacy;
std::vector<NSPoint> knobDragPath;

// The shortest a knob gets, so that it can still be grabbed.
constexpr CGFloat kMinimumKnobLength = 18;

} // namespace

// A square or empty frame counts as horizontal. The orientation is settled here and doesn't follow
// later frame changes.
NSScroller::NSScroller(NSRect frame)
    : NSControl(frame), vertical_(frame.size.height > frame.size.width) {}

// Sends no action, so an owner can show its own position here without setting off its handler.
void NSScroller::setDoubleValue(double value) {
  value_ = std::clamp(value, 0.0, 1.0);
  setNeedsDisplay(true);
}

void NSScroller::setKnobProportion(CGFloat proportion) {
  knobProportion_ = std::clamp<CGFloat>(proportion, 0, 1);
  setNeedsDisplay(true);
}

void NSScroller::setControlSize(NSControlSize size) {
  controlSize_ = size;
  setNeedsDisplay(true);
}

void NSScroller::setScrollerStyle(NSScrollerStyle style) {
  scrollerStyle_ = style;
  setNeedsDisplay(true);
}

CGFloat NSScroller::slotLength() const {
  const NSRect bounds = this->bounds();
  return vertical_ ? bounds.size.height : bounds.size.width;
}

CGFloat NSScroller::knobLength() const {
  const CGFloat slot = slotLength();
  // In a slot of 100 a proportion of 0.05 would give 5 points and is raised to 18; in a slot of 10
  // the knob is cut to 10, so that it never outgrows the slot.
  return std::min(slot, std::max(kMinimumKnobLength, knobProportion_ * slot));
}

NSRect NSScroller::rectForPart(NSScrollerPart part) const {
  const NSRect bounds = this->bounds();
  switch (part) {
  case NSScrollerKnobSlot:
    return bounds;
  case NSScrollerKnob: {
    if (knobProportion_ >= 1 || !isEnabled())
      return NSRect{};
    const CGFloat length = knobLength();
    // The value spreads over the slot less the knob, so that 1 puts the knob's end at the slot's
    // end. With a slot of 100 and a knob of 20, value 0.5 starts it at 40 and value 1 at 80.
    const CGFloat start = value_ * (slotLength() - length);
    return vertical_
               ? NSMakeRect(bounds.origin.x, bounds.origin.y + start, bounds.size.width, length)
               : NSMakeRect(bounds.origin.x + start, bounds.origin.y, length, bounds.size.height);
  }
  default:
    return NSRect{};
  }
}

NSScrollerPart NSScroller::testPart(NSPoint pointInWindow) const {
  const NSPoint point = convertPointFromView(pointInWindow, nullptr);
  if (!CGRectContainsPoint(bounds(), point) || !isEnabled())
    return NSScrollerNoPart;
  const NSRect knob = rectForPart(NSScrollerKnob);
  // An enabled scroller with a full proportion has no knob to compare with, so the press counts as
  // one on the slot itself.
  if (CGRectIsEmpty(knob))
    return NSScrollerKnobSlot;
  if (CGRectContainsPoint(knob, point))
    return NSScrollerKnob;
  return along(point) < along(knob.origin) ? NSScrollerDecrementPage : NSScrollerIncrementPage;
}

void NSScroller::mouseDown(NSEvent *event) {
  const NSScrollerPart part = testPart(event->locationInWindow());
  if (part == NSScrollerNoPart)
    return;
  if (part == NSScrollerKnob) {
    trackKnob(event);
    return;
  }
  // Set before the action goes out, because the receiver reads hitPart to learn what was pressed.
  hitPart_ = part;
  sendAction(action(), target());
}

void NSScroller::trackKnob(NSEvent *event) {
  // Taking the path empties it before any action runs, so it serves one drag only. Without a path
  // the knob is recorded as hit but no action is sent.
  const std::vector<NSPoint> path = std::exchange(knobDragPath, {});
  hitPart_ = NSScrollerKnob;
  // The knob keeps the place under the pointer where it was grabbed.
  const CGFloat grab = along(convertPointFromView(event->locationInWindow(), nullptr)) -
                       along(rectForPart(NSScrollerKnob).origin);
  const CGFloat travel = slotLength() - knobLength();
  for (const NSPoint &windowPoint : path) {
    // With a slot of 100 and a knob of 20 at 40, a press at 45 grabs it 5 points in. Moving to 65
    // puts the start at 60, and 60 over a travel of 80 gives 0.75. Places beyond the ends are
    // clamped by setDoubleValue.
    const CGFloat start = along(convertPointFromView(windowPoint, nullptr)) - grab;
    setDoubleValue(travel > 0 ? start / travel : 0);
    sendAction(action(), target());
  }
}

void NSScroller::drawRect(NSRect dirtyRect) {
  (void)dirtyRect;
  drawKnobSlotInRect(rectForPart(NSScrollerKnobSlot), false);
  if (isEnabled())
    drawKnob();
}

void NSScroller::drawKnob() {
  const NSRect knob = rectForPart(NSScrollerKnob);
  if (CGRectIsEmpty(knob))
    return;
  NSColor::grayColor()->setFill();
  // The painted knob is 3 points smaller on each side than the area that can be grabbed.
  NSBezierPath::fillRect(CGRectInset(knob, 3, 3));
}

void NSScroller::drawKnobSlotInRect(NSRect slotRect, bool highlight) {
  (void)highlight;
  if (scrollerStyle_ == NSScrollerStyleOverlay)
    return;
  NSColor::controlColor()->setFill();
  NSBezierPath::fillRect(slotRect);
}

NSScrollerStyle NSScroller::preferredScrollerStyle() {
  return preferredStyle;
}

void NSScroller::TBXSetPreferredScrollerStyle(NSScrollerStyle style) {
  // Tells no one: a scroll view reads this style when it is made and keeps its own until
  // setScrollerStyle.
  preferredStyle = style;
}

CGFloat NSScroller::scrollerWidthForControlSize(NSControlSize size, NSScrollerStyle style) {
  (void)style; // legacy and overlay scrollers take the same room when shown
  switch (size) {
  case NSControlSizeSmall:
    return 11;
  case NSControlSizeMini:
    return 9;
  default:
    return 15;
  }
}

void NSScroller::TBXSetKnobDragPath(std::vector<NSPoint> windowPoints) {
  knobDragPath = std::move(windowPoints);
}
