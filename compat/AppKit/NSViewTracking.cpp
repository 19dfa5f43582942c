// A view's tracking areas, its hiding and live-resize notices, bounds-change notifications and
// what it shows of itself.
#include <AppKit/NSView.h>

#include <AppKit/NSTrackingArea.h>
#include <Foundation/NSNotificationCenter.h>

#include <algorithm>

// Covers view state that others watch: the bounds origin, the visible part, hiding, tracking areas
// and live resizing.
const CFStringRef NSViewBoundsDidChangeNotification = CFSTR("NSViewBoundsDidChangeNotification");

namespace {

// One pointer serves all views, and it is not retained.
NSWindow *windowInLiveResize = nullptr;

} // namespace

void NSView::setBoundsOrigin(NSPoint origin) {
  const NSRect old = bounds();
  // An unchanged origin returns here, so no notification is posted for it.
  if (NSEqualPoints(old.origin, origin))
    return;
  setBounds(NSRect{origin, old.size});
  if (postsBoundsChangedNotifications_)
    NSNotificationCenter::defaultCenter()->postNotificationName(NSViewBoundsDidChangeNotification,
                                                                this);
}

NSRect NSView::visibleRect() const {
  NSRect visible = bounds();
  // What each ancestor shows of itself, in this view's coordinates.
  for (const NSView *ancestor = superview_; ancestor != nullptr; ancestor = ancestor->superview_)
    visible = CGRectIntersection(visible, convertRectFromView(ancestor->bounds(), ancestor));
  // Rectangles that don't overlap intersect to the null rectangle, whose origin is infinite;
  // callers get a zero rectangle instead.
  return CGRectIsNull(visible) ? NSRect{} : visible;
}

void NSView::tellHiddenChange(bool hidden) {
  if (hidden)
    viewDidHide();
  else
    viewDidUnhide();
  // Walks a copy, so an override that adds or removes subviews can't upset the loop.
  const auto subviews = subviews_;
  for (const NSRef<NSView *> &subview : subviews) {
    // A subview hidden itself stays hidden either way, so its whole branch hears nothing.
    if (!subview->hidden_)
      subview->tellHiddenChange(hidden);
  }
}

void NSView::addTrackingArea(NSTrackingArea *area) {
  if (area != nullptr)
    trackingAreas_.push_back(NSRef<NSTrackingArea *>::retain(area));
}

void NSView::removeTrackingArea(NSTrackingArea *area) {
  trackingAreas_.erase(
      std::remove_if(trackingAreas_.begin(), trackingAreas_.end(),
                     [area](const NSRef<NSTrackingArea *> &kept) { return kept.get() == area; }),
      trackingAreas_.end());
}

bool NSView::inLiveResize() const {
  // Without the null test, a view outside any window would match the null that means no resize.
  return window_ != nullptr && window_ == windowInLiveResize;
}

void NSView::TBXSetWindowInLiveResize(NSWindow *window) {
  windowInLiveResize = window;
}
