// A scroll view's scrolling: the clip view within the document, the scrollers reflecting it, and
// the wheel with its live-scroll notifications.
#include <AppKit/NSScrollView.h>

#include <Foundation/NSNotificationCenter.h>

#include <algorithm>

// Moves the clip view over the document and keeps the scrollers and observers in step with it.
// scrollWheel turns an event's deltas into an origin held within the document, moves the clip view
// there and then calls reflectScrolledClipView, which gives each scroller its value and knob
// proportion. beginLiveScroll and endLiveScroll share liveScrolling_, so that start and end
// notifications come in pairs across a run of events.
const CFStringRef NSScrollViewWillStartLiveScrollNotification =
    CFSTR("NSScrollViewWillStartLiveScrollNotification");
const CFStringRef NSScrollViewDidLiveScrollNotification =
    CFSTR("NSScrollViewDidLiveScrollNotification");
const CFStringRef NSScrollViewDidEndLiveScrollNotification =
    CFSTR("NSScrollViewDidEndLiveScrollNotification");

namespace {

// A scroller's value and knob for a visible stretch of a document along one axis.
void reflect(NSScroller *scroller, CGFloat position, CGFloat visible, CGFloat documentStart,
             CGFloat documentLength) {
  if (scroller == nullptr)
    return;
  // The travel is how far the visible stretch can move. With 200 of 1000 points visible at
  // position 400 it is 800, giving value 0.5 and knob 0.2. A document of 150 gives -50: value 0, a
  // full knob and a disabled scroller.
  const CGFloat travel = documentLength - visible;
  scroller->setDoubleValue(travel > 0 ? (position - documentStart) / travel : 0);
  scroller->setKnobProportion(documentLength > 0 ? std::min<CGFloat>(1, visible / documentLength)
                                                 : 1);
  scroller->setEnabled(travel > 0);
}

bool isOneOf(NSEventPhase phase, NSEventPhase phases) {
  // Phases are bit flags, so one test covers several of them, and an event without a phase matches
  // none.
  return (phase & phases) != 0;
}

} // namespace

NSRect NSClipView::documentRect() const {
  NSView *document = documentView();
  // Without a document the bounds stand in for it, which leaves no travel: the scrollers are
  // disabled and the wheel moves nothing.
  return document != nullptr ? document->frame() : bounds();
}

NSRect NSClipView::documentVisibleRect() const {
  return CGRectIntersection(bounds(), documentRect());
}

void NSScrollView::reflectScrolledClipView(NSClipView *clipView) {
  if (clipView == nullptr || clipView != clipView_.get())
    return;
  const NSRect visible = clipView->bounds();
  const NSRect document = clipView->documentRect();
  reflect(horizontalScroller_.get(), visible.origin.x, visible.size.width, document.origin.x,
          document.size.width);
  reflect(verticalScroller_.get(), visible.origin.y, visible.size.height, document.origin.y,
          document.size.height);
}

void NSScrollView::beginLiveScroll() {
  // The exchange returns the former state, so only the first event of a scroll posts the start;
  // later ones find the flag set.
  if (std::exchange(liveScrolling_, true))
    return;
  NSNotificationCenter::defaultCenter()->postNotificationName(
      NSScrollViewWillStartLiveScrollNotification, this);
}

void NSScrollView::endLiveScroll() {
  // An end without a scroll under way posts nothing. The flag is already cleared when observers
  // are told.
  if (!std::exchange(liveScrolling_, false))
    return;
  NSNotificationCenter::defaultCenter()->postNotificationName(
      NSScrollViewDidEndLiveScrollNotification, this);
}

void NSScrollView::scrollWheel(NSEvent *event) {
  const NSEventPhase phase = event->phase(), momentum = event->momentumPhase();
  // An event with neither phase is a whole scroll by itself: it starts, moves and ends within this
  // call. A gesture that ends and then goes on as momentum makes two live scrolls, one for each
  // phase sequence.
  const bool plainWheel = phase == NSEventPhaseNone && momentum == NSEventPhaseNone;
  // Precise deltas are in points already; others count lines, so 3 lines at the default line
  // scroll of 10 move 30 points.
  const CGFloat lineX = event->hasPreciseScrollingDeltas() ? 1 : horizontalLineScroll_;
  const CGFloat lineY = event->hasPreciseScrollingDeltas() ? 1 : verticalLineScroll_;
  const CGFloat deltaX = event->scrollingDeltaX() * lineX;
  const CGFloat deltaY = event->scrollingDeltaY() * lineY;
  if (plainWheel || isOneOf(phase, NSEventPhaseBegan | NSEventPhaseChanged) ||
      isOneOf(momentum, NSEventPhaseBegan | NSEventPhaseChanged))
    beginLiveScroll();
  if (deltaX != 0 || deltaY != 0) {
    // A positive delta shows more of the document's start: the clip view moves back.
    const NSRect visible = clipView_->bounds();
    const NSRect document = clipView_->documentRect();
    const auto within = [](CGFloat wanted, CGFloat start, CGFloat documentLength,
                           CGFloat visibleLength) {
      // The start limit is applied last and so wins when the document is shorter than the view.
      // With 200 of 1000 points visible, a wanted 820 becomes 800; with a document of 150 the
      // upper limit is -50 and the result is the start, 0.
      return std::max(start, std::min(wanted, start + documentLength - visibleLength));
    };
    const NSPoint origin{within(visible.origin.x - deltaX, document.origin.x, document.size.width,
                                visible.size.width),
                         within(visible.origin.y - deltaY, document.origin.y, document.size.height,
                                visible.size.height)};
    // At the document's edge the origin stays the same, so no move is reported, though the start
    // and end may still be.
    if (!NSEqualPoints(origin, visible.origin)) {
      clipView_->scrollToPoint(origin);
      reflectScrolledClipView(clipView_.get());
      if (liveScrolling_)
        NSNotificationCenter::defaultCenter()->postNotificationName(
            NSScrollViewDidLiveScrollNotification, this);
    }
  }
  // Comes after the move, so that a delta carried by the last event is reported before the end.
  if (plainWheel || isOneOf(phase, NSEventPhaseEnded | NSEventPhaseCancelled) ||
      isOneOf(momentum, NSEventPhaseEnded | NSEventPhaseCancelled))
    endLiveScroll();
}
