// Pointer gestures: where the pointer is, the tracking areas it crosses, wheel events, knob drags
// and live resizes.
#include <AppKit/driver/TBXPointerActions.h>

#include <AppKit/NSApplication.h>
#include <AppKit/NSScroller.h>
#include <AppKit/NSTrackingArea.h>
#include <AppKit/NSView.h>
#include <AppKit/NSWindow.h>
#include <AppKit/driver/TBXUserActions.h>

#include <functional>
#include <vector>

namespace {

// The one pointer position, in screen coordinates, shared by all windows. TBXMovePointer writes it
// and NSEvent::mouseLocation reads it; the other gestures change it only by way of TBXMovePointer.
NSPoint pointerInScreen{0, 0};

// Visits the view before its subviews, depth first.
void eachView(NSView *view, const std::function<void(NSView *)> &visit) {
  if (view == nullptr)
    return;
  // The visit may change the view tree, so the view is retained and its subviews are read after
  // the visit into a list of their own. A change made further down cannot upset the loop.
  NSRef<NSView *> keep = NSRef<NSView *>::retain(view);
  visit(view);
  const auto subviews = view->subviews();
  for (const NSRef<NSView *> &subview : subviews)
    eachView(subview.get(), visit);
}

// Holds the area retained, so that it lives until its owner is told even if an earlier owner drops
// it.
struct Crossing {
  NSRef<NSTrackingArea *> area;
  bool entering;
};

// The areas whose inside the pointer left or entered, each marked with where it is now.
std::vector<Crossing> crossings(NSWindow *window, NSPoint point) {
  std::vector<Crossing> found;
  eachView(window->contentView(), [&](NSView *view) {
    const bool showing = !view->isHiddenOrHasHiddenAncestor();
    for (const NSRef<NSTrackingArea *> &area : view->trackingAreas()) {
      if (!(area->options() & NSTrackingMouseEnteredAndExited))
        continue;
      // An area that follows the visible part of its view is tested against that part, and its own
      // rect is ignored.
      const NSRect rect =
          (area->options() & NSTrackingInVisibleRect) ? view->visibleRect() : area->rect();
      // A hidden view counts as not under the pointer, so an area it was inside of reports an exit
      // on the next move.
      const bool inside =
          showing && CGRectContainsPoint(rect, view->convertPointFromView(point, nullptr));
      // The area itself remembers whether the pointer was inside. Only a change is reported, so a
      // second move to the same point finds nothing.
      if (inside != area->TBXPointerInside()) {
        area->TBXSetPointerInside(inside);
        found.push_back({area, inside});
      }
    }
  });
  return found;
}

void tellOwner(NSWindow *window, NSPoint point, const Crossing &crossing) {
  NSResponder *owner = crossing.area->owner();
  if (owner == nullptr)
    return;
  NSRef<NSEvent *> event =
      NSObject::make<NSEvent>(crossing.entering ? NSEventTypeMouseEntered : NSEventTypeMouseExited,
                              point, NSEvent::modifierFlagsNow(), window, 0, u"");
  if (crossing.entering)
    owner->mouseEntered(event.get());
  else
    owner->mouseExited(event.get());
}

} // namespace

NSPoint NSEvent::mouseLocation() {
  return pointerInScreen;
}

void TBXMovePointer(NSWindow *window, NSPoint point) {
  if (window == nullptr)
    return;
  NSRef<NSWindow *> keep = NSRef<NSWindow *>::retain(window);
  // Set before any owner is told, so that a handler asking for the mouse location gets the new
  // place.
  pointerInScreen = window->convertPointToScreen(point);
  // The crossings are gathered in full before the first message, because a handler may add or
  // remove views and areas.
  const std::vector<Crossing> found = crossings(window, point);
  // Two passes over the same list: moving from area A to area B tells A of the exit first, even
  // when B comes earlier in the view tree.
  for (bool entering : {false, true}) {
    for (const Crossing &crossing : found)
      if (crossing.entering == entering)
        tellOwner(window, point, crossing);
  }
}

void TBXMovePointerInto(NSView *view) {
  const NSRect bounds = view->bounds();
  TBXMovePointer(
      view->window(),
      view->convertPointToView(NSMakePoint(CGRectGetMidX(bounds), CGRectGetMidY(bounds)), nullptr));
}

void TBXMovePointerOutOf(NSView *view) {
  const NSRect frame = view->convertRectToView(view->bounds(), nullptr);
  TBXMovePointer(view->window(), NSMakePoint(CGRectGetMinX(frame) - 5, CGRectGetMinY(frame) - 5));
}

void TBXScrollWheel(NSWindow *window, NSPoint point, const NSScrollWheelDeltas &wheel,
                    double timestamp) {
  if (window == nullptr || window->contentView() == nullptr)
    return;
  TBXMovePointer(window, point);
  NSRef<NSEvent *> event =
      NSObject::make<NSEvent>(point, NSEvent::modifierFlagsNow(), window, wheel, timestamp);
  // The hit test follows the pointer move, so it sees changes the tracking-area owners made. Where
  // it finds no view, the content view gets the event.
  NSView *target = window->contentView()->hitTest(point);
  window->sendEvent(event.get(), target != nullptr ? target : window->contentView());
}

bool TBXDragScrollerKnob(NSScroller *scroller, std::initializer_list<double> values) {
  NSWindow *window = scroller != nullptr ? scroller->window() : nullptr;
  const NSRect knob = scroller != nullptr ? scroller->rectForPart(NSScrollerKnob) : NSRect{};
  if (window == nullptr || CGRectIsEmpty(knob))
    return false;
  NSRef<NSScroller *> keep = NSRef<NSScroller *>::retain(scroller);
  const NSRect slot = scroller->rectForPart(NSScrollerKnobSlot);
  // The knob is held by its middle; at value v its middle stands v of the way along its travel.
  std::vector<NSPoint> path;
  // With a slot starting at 0 and 100 high and a knob 20 high, the knob travels 80: value 0 puts
  // its middle at 10, 0.5 at 50 and 1 at 90.
  for (double value : values) {
    NSPoint middle{CGRectGetMidX(knob), CGRectGetMidY(knob)};
    if (scroller->isVertical())
      middle.y =
          slot.origin.y + knob.size.height / 2 + value * (slot.size.height - knob.size.height);
    else
      middle.x = slot.origin.x + knob.size.width / 2 + value * (slot.size.width - knob.size.width);
    path.push_back(scroller->convertPointToView(middle, nullptr));
  }
  const NSPoint grab =
      scroller->convertPointToView(NSMakePoint(CGRectGetMidX(knob), CGRectGetMidY(knob)), nullptr);
  TBXMovePointer(window, grab);
  // The path must be set before the mouse-down, the only mouse button event sent here, and is
  // cleared afterwards so that a later press does not follow it.
  NSScroller::TBXSetKnobDragPath(path);
  NSRef<NSEvent *> down = NSObject::make<NSEvent>(NSEventTypeLeftMouseDown, grab,
                                                  NSEvent::modifierFlagsNow(), window, 1, u"");
  window->sendEvent(down.get(), scroller);
  NSScroller::TBXSetKnobDragPath({});
  if (!path.empty())
    TBXMovePointer(window, path.back());
  return true;
}

bool TBXLiveResize(NSWindow *window, NSSize contentSize) {
  if (window == nullptr)
    return false;
  NSRef<NSWindow *> keep = NSRef<NSWindow *>::retain(window);
  // The window is marked before the views hear of the start and unmarked before they hear of the
  // end. Both notices go out even when the resize is refused.
  NSView::TBXSetWindowInLiveResize(window);
  eachView(window->contentView(), [](NSView *view) { view->viewWillStartLiveResize(); });
  const bool resized = window->resizeByUser(contentSize);
  NSView::TBXSetWindowInLiveResize(nullptr);
  eachView(window->contentView(), [](NSView *view) { view->viewDidEndLiveResize(); });
  return resized;
}
