// The tracking scroller: its custom look and the pointer crossings and knob drags it reports.
#include "views/nativescrolling/TrackingScroller.h"

#include "views/nativescrolling/TbPlatformViewScrollTarget.h"

#include <AppKit/NSBezierPath.h>
#include <AppKit/NSColor.h>
#include <AppKit/NSWindow.h>

// Draws a scroller in AppKit's look when customStyle_ is 0 and in a custom look otherwise, and
// reports drags, crossings and live resizes to its target. The pointer entering sets
// drawCustomTrack_, which drawCustomTrack checks before painting; leaving keeps it set, and hiding
// the view clears it. Reports go through scrollTarget(), so a target of another class gets none
// while drawing works as usual.
TrackingScroller::TrackingScroller(NSRect frame) : NSScroller(frame) {}

TbPlatformViewScrollTarget *TrackingScroller::scrollTarget() const {
  return dynamic_cast<TbPlatformViewScrollTarget *>(target());
}

void TrackingScroller::setCustomScrollerStyle(int style) {
  if (style == customStyle_)
    return;
  customStyle_ = style;
  update();
}

// The base call runs the whole drag and returns when it ends, so the two reports bracket it. The
// target is looked up again afterwards because it may have been replaced during the drag.
void TrackingScroller::trackKnob(NSEvent *event) {
  if (TbPlatformViewScrollTarget *target = scrollTarget())
    target->beginKnobTracking();
  NSScroller::trackKnob(event);
  if (TbPlatformViewScrollTarget *target = scrollTarget())
    target->endKnobTracking();
}

void TrackingScroller::setDoubleValue(double value) {
  NSScroller::setDoubleValue(value);
  update();
  if (customStyle_ == 0 || inLiveResize() || drawCustomTrack_ || window() == nullptr)
    return;
  // The mouse location is in screen coordinates: it goes to the window as an empty rectangle, then
  // from the window (null view) to this view, where it can be compared with bounds().
  const NSPoint inWindow =
      window()->convertRectFromScreen(NSRect{NSEvent::mouseLocation(), NSSize{0, 0}}).origin;
  if (CGRectContainsPoint(bounds(), convertPointFromView(inWindow, nullptr))) {
    NSRef<NSEvent *> entered = NSObject::make<NSEvent>();
    mouseEntered(entered.get());
  }
}

void TrackingScroller::drawRect(NSRect dirtyRect) {
  if (customStyle_ == 0) {
    NSScroller::drawRect(dirtyRect);
    return;
  }
  // In the custom look a disabled scroller paints nothing, neither track nor knob.
  if (!isEnabled())
    return;
  drawCustomTrack();
  drawKnob();
}

void TrackingScroller::drawKnob() {
  if (isEnabled())
    NSScroller::drawKnob();
}

void TrackingScroller::drawKnobSlotInRect(NSRect slotRect, bool highlight) {
  if (customStyle_ != 0)
    drawCustomTrack();
  else
    NSScroller::drawKnobSlotInRect(slotRect, highlight);
}

void TrackingScroller::drawCustomTrack() {
  if (!drawCustomTrack_)
    return;
  const NSRect bounds = this->bounds();
  NSColor::colorWithDeviceWhite(0.9f, 0.5)->setFill();
  NSBezierPath::fillRect(bounds);
  NSColor::colorWithDeviceWhite(0.4f, 0.5)->setStroke();
  const NSPoint origin = bounds.origin;
  // The line follows the longer side from the origin: bounds of 200 by 15 at 0,0 give a line to
  // 200,0, and 15 by 200 a line to 0,200.
  if (bounds.size.width > bounds.size.height)
    NSBezierPath::strokeLineFromPoint(origin, NSMakePoint(origin.x + bounds.size.width, origin.y));
  else
    NSBezierPath::strokeLineFromPoint(origin, NSMakePoint(origin.x, origin.y + bounds.size.height));
}

void TrackingScroller::updateTrackingAreas() {
  // The old area must go first, or it would stay registered with outdated bounds beside the new
  // one.
  if (trackingArea_)
    removeTrackingArea(trackingArea_.get());
  trackingArea_ = NSObject::make<NSTrackingArea>(
      bounds(), NSTrackingMouseEnteredAndExited | NSTrackingActiveAlways, this);
  addTrackingArea(trackingArea_.get());
}

void TrackingScroller::mouseEntered(NSEvent *event) {
  (void)event;
  if (customStyle_ == 0)
    return;
  drawCustomTrack_ = true;
  if (TbPlatformViewScrollTarget *target = scrollTarget())
    target->mouseEnteredScroller();
  update();
}

void TrackingScroller::mouseExited(NSEvent *event) {
  (void)event;
  // The custom track stays until the scroller is hidden.
  if (customStyle_ == 0)
    return;
  if (TbPlatformViewScrollTarget *target = scrollTarget())
    target->mouseExitedScroller();
}

void TrackingScroller::viewDidHide() {
  if (customStyle_ == 0)
    return;
  drawCustomTrack_ = false;
  update();
}

void TrackingScroller::viewDidUnhide() {
  if (customStyle_ != 0)
    update();
}

// A live resize is reported as the pointer entering and its end as leaving, without touching
// drawCustomTrack_.
void TrackingScroller::viewWillStartLiveResize() {
  if (customStyle_ == 0 || !isEnabled())
    return;
  if (TbPlatformViewScrollTarget *target = scrollTarget())
    target->mouseEnteredScroller();
}

void TrackingScroller::viewDidEndLiveResize() {
  if (customStyle_ == 0 || !isEnabled())
    return;
  if (TbPlatformViewScrollTarget *target = scrollTarget())
    target->mouseExitedScroller();
}
