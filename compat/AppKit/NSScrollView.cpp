// Scroll views.
#include <AppKit/NSScrollView.h>

#include <AppKit/NSColor.h>

#include <algorithm>

namespace {

// The view that holds a scroll view's floating subviews, laid over its clip view.
class FloatingContentView : public NSView {
public:
  using NSView::NSView;
  // Flipped like the clip view it covers, so that y grows downwards in both.
  bool isFlipped() const override { return true; }
};

} // namespace

NSScrollView::NSScrollView(NSRect frame)
    : NSView(frame), clipView_(NSObject::make<NSClipView>(NSRect{NSPoint{0, 0}, frame.size})),
      scrollerStyle_(NSScroller::preferredScrollerStyle()) {
  addSubview(clipView_.get());
  // A virtual call in a constructor runs this class's own tile; a subclass's override first runs
  // at a later change.
  tile();
}

void NSScrollView::setDocumentView(NSView *view) {
  // The clip view takes its first subview as the document, so the old view has to leave before the
  // new one is added, or it would go on being the document. Null just leaves the clip view without
  // one.
  if (NSView *old = documentView())
    old->removeFromSuperview();
  if (view != nullptr)
    clipView_->addSubview(view);
}

void NSScrollView::setHasVerticalScroller(bool flag) {
  hasVerticalScroller_ = flag;
  if (flag && !verticalScroller_) {
    // The frame is taller than wide because the scroller fixes its orientation from it at
    // construction; tile then gives it its real place. Clearing the flag later keeps the object
    // and only hides it.
    verticalScroller_ = NSObject::make<NSScroller>(NSMakeRect(0, 0, 15, 100));
    addSubview(verticalScroller_.get());
  }
  tile();
}

void NSScrollView::setHasHorizontalScroller(bool flag) {
  hasHorizontalScroller_ = flag;
  if (flag && !horizontalScroller_) {
    // Wider than tall, which makes this scroller horizontal.
    horizontalScroller_ = NSObject::make<NSScroller>(NSMakeRect(0, 0, 100, 15));
    addSubview(horizontalScroller_.get());
  }
  tile();
}

void NSScrollView::setScrollerStyle(NSScrollerStyle style) {
  if (style == scrollerStyle_)
    return;
  scrollerStyle_ = style;
  for (NSScroller *scroller : {horizontalScroller_.get(), verticalScroller_.get()}) {
    if (scroller != nullptr)
      scroller->setScrollerStyle(style);
  }
  tile();
}

NSColor *NSScrollView::backgroundColor() const {
  return backgroundColor_ ? backgroundColor_.get() : NSColor::controlColor();
}

void NSScrollView::setBackgroundColor(NSColor *color) {
  backgroundColor_ = NSRef<NSColor *>::retain(color);
}

void NSScrollView::tile() {
  const NSRect bounds = this->bounds();
  const CGFloat scroller = 15;
  NSRect clip = bounds;
  // Overlay scrollers float over the content and take no room from it.
  if (scrollerStyle_ == NSScrollerStyleLegacy) {
    // In bounds of 200 by 100, two legacy scrollers leave a clip view of 185 by 85; with overlay
    // scrollers it keeps the full 200 by 100. The lower limit of 0 keeps a tiny frame from giving
    // a negative size.
    if (hasVerticalScroller_)
      clip.size.width = std::max<CGFloat>(0, clip.size.width - scroller);
    if (hasHorizontalScroller_)
      clip.size.height = std::max<CGFloat>(0, clip.size.height - scroller);
  }
  clipView_->setFrame(clip);
  if (floatingContentView_)
    floatingContentView_->setFrame(clip);
  placeScrollers(bounds);
}

// With both scrollers each gives up 15 points at its end, so that they don't overlap in the
// corner. In 200 by 100 the vertical one stands at x 185 with height 85, the horizontal one at y
// 85 with width 185. This holds for both styles.
void NSScrollView::placeScrollers(NSRect bounds) {
  const CGFloat scroller = 15;
  const bool both = hasVerticalScroller_ && hasHorizontalScroller_;
  if (verticalScroller_) {
    verticalScroller_->setHidden(!hasVerticalScroller_);
    verticalScroller_->setFrame(
        NSMakeRect(std::max<CGFloat>(0, bounds.size.width - scroller), 0, scroller,
                   std::max<CGFloat>(0, bounds.size.height - (both ? scroller : 0))));
  }
  if (horizontalScroller_) {
    horizontalScroller_->setHidden(!hasHorizontalScroller_);
    horizontalScroller_->setFrame(
        NSMakeRect(0, std::max<CGFloat>(0, bounds.size.height - scroller),
                   std::max<CGFloat>(0, bounds.size.width - (both ? scroller : 0)), scroller));
  }
}

void NSScrollView::addFloatingSubview(NSView *view, NSEventGestureAxis axis) {
  if (view == nullptr)
    return;
  if (!floatingContentView_) {
    floatingContentView_ = NSObject::make<FloatingContentView>(clipView_->frame());
    // Placed directly above the clip view, so that it covers the document but not the scrollers.
    addSubview(floatingContentView_.get(), NSWindowAbove, clipView_.get());
  }
  // Adding a view again replaces its entry, and so its axis, instead of making a second one.
  // Entries whose view no longer exists are cleared out on the same pass.
  floatingSubviews_.erase(std::remove_if(floatingSubviews_.begin(), floatingSubviews_.end(),
                                         [view](const FloatingSubview &entry) {
                                           return entry.identity == view || !entry.view.load();
                                         }),
                          floatingSubviews_.end());
  floatingSubviews_.push_back({NSWeakRef<NSView *>(view), view, axis});
  floatingContentView_->addSubview(view);
}

NSEventGestureAxis NSScrollView::floatingAxisOfSubview(const NSView *view) const {
  for (const FloatingSubview &entry : floatingSubviews_) {
    // The stored address alone proves nothing, since a new view may get the address of one that is
    // gone. The weak reference is therefore checked before the view is asked for its superview. A
    // view since moved elsewhere no longer counts as floating, though its entry remains.
    if (entry.identity == view && entry.view.load() &&
        view->superview() == floatingContentView_.get())
      return entry.axis;
  }
  return NSEventGestureAxisNone;
}

void NSScrollView::setFrame(NSRect frame) {
  // The base class takes the new frame first because tile reads the bounds.
  NSView::setFrame(frame);
  tile();
}
