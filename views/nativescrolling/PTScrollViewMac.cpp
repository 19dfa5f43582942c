// The native scroll view: creation, deferred tiling and the placing of its scrollers, document
// and clip view after the tree's scroll view.
#include "views/nativescrolling/PTScrollViewMac.h"

#include "views/core/IScrollableContentView.h"
#include "views/core/ScrollView.h"
#include "views/queues/PTPerformQueue.h"

#include "host/support/CoordNative.h"

#include <typeinfo>

namespace {

// A value as single precision holds it: insets reach AppKit as floats.
CGFloat asFloat(const Zenth::Coord &value) {
  return static_cast<float>(value.Value());
}

} // namespace

PTScrollViewMac::PTScrollViewMac(NSRect frame, ScrollView *scrollView)
    : NSScrollView(frame), scrollView_(scrollView) {
  setHasHorizontalScroller(true);
  setHasVerticalScroller(true);
}

NSView *PTScrollViewMac::GetResizeGripView() const {
  for (const NSRef<NSView *> &subview : subviews()) {
    // Compares the exact class: scrollers and clip views derive from NSView, so a dynamic_cast
    // would accept them as well.
    if (typeid(*subview.get()) == typeid(NSView))
      return subview.get();
  }
  return nullptr;
}

void PTScrollViewMac::setFrame(NSRect frame) {
  // bounds() still has the old size here, since the base class takes the new frame on the next
  // line. The clip view gets the content view's frame when repositionSubviews next runs.
  contentView()->setFrame(bounds());
  NSScrollView::setFrame(frame);
}

void PTScrollViewMac::tile() {
  if (isTiling_)
    return;
  // The block owns a reference, as the view could otherwise be released before the queue reaches
  // it.
  NSRef<PTScrollViewMac *> self = NSRef<PTScrollViewMac *>::retain(this);
  PTPerformQueue::nativeUIQueue()->addBlock([self] {
    // Covers both steps that move the clip view, as the delegate ignores bounds changes while this
    // is set.
    self->isTiling_ = true;
    self->NSScrollView::tile();
    self->repositionSubviews();
    self->isTiling_ = false;
    // Read when the block runs, because clean-up may have cleared the pointer since the request.
    // The model's position is pushed last, over any move the layout made.
    if (ScrollView *view = self->scrollView_; view != nullptr && !view->IsOrphaned())
      view->UpdateNativeScrollPos();
  });
}

void PTScrollViewMac::repositionSubviews() {
  if (scrollView_ != nullptr && !scrollView_->IsOrphaned()) {
    Zenth::CoordRect horizontal, vertical;
    // The rects carry insets, not areas: x and y are the left and top ones, x + width and y +
    // height the right and bottom ones. When this returns false the scrollers stay where they are.
    if (scrollView_->GetScrollIndicatorInsets(horizontal, vertical)) {
      const NSSize size = bounds().size;
      if (NSScroller *scroller = horizontalScroller()) {
        const NSRect frame = scroller->frame();
        const CGFloat left = asFloat(horizontal.x),
                      right = asFloat(horizontal.x + horizontal.width);
        const CGFloat bottom = asFloat(horizontal.y + horizontal.height);
        // In a view 200 by 100 with a scroller 15 high, left 4, right 10 and bottom 5 give a frame
        // at (4, 80), 186 wide.
        scroller->setFrame(NSMakeRect(left, size.height - frame.size.height - bottom,
                                      size.width - left - right, frame.size.height));
      }
      if (NSScroller *scroller = verticalScroller()) {
        const NSRect frame = scroller->frame();
        const CGFloat top = asFloat(vertical.y), bottom = asFloat(vertical.y + vertical.height);
        scroller->setFrame(NSMakeRect(size.width - frame.size.width, top, frame.size.width,
                                      size.height - top - bottom));
      }
    }
    scrollView_->UpdateNativeContentSize();
    if (IScrollableContentView *content = scrollView_->GetContentView())
      contentView()->setFrame(Zenth::MakeNativeRect(content->GetFrame()));
  }
  // Read again on each pass, so a changed system preference is taken up at the next layout, even
  // with no scroll view attached.
  setScrollerStyle(NSScroller::preferredScrollerStyle());
}
