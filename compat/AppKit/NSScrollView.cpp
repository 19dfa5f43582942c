// Scroll views.
#include <AppKit/NSScrollView.h>

#include <AppKit/NSColor.h>

#include <algorithm>

NSScrollView::NSScrollView(NSRect frame)
    : NSView(frame), clipView_(NSObject::make<NSClipView>(NSRect{NSPoint{0, 0}, frame.size})) {
  addSubview(clipView_.get());
  tile();
}

void NSScrollView::setDocumentView(NSView *view) {
  if (NSView *old = documentView())
    old->removeFromSuperview();
  if (view != nullptr)
    clipView_->addSubview(view);
}

void NSScrollView::setHasVerticalScroller(bool flag) {
  hasVerticalScroller_ = flag;
  tile();
}

void NSScrollView::setHasHorizontalScroller(bool flag) {
  hasHorizontalScroller_ = flag;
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
  if (hasVerticalScroller_)
    clip.size.width = std::max<CGFloat>(0, clip.size.width - scroller);
  if (hasHorizontalScroller_) {
    clip.size.height = std::max<CGFloat>(0, clip.size.height - scroller);
    clip.origin.y += scroller;
  }
  clipView_->setFrame(clip);
}

void NSScrollView::setFrame(NSRect frame) {
  NSView::setFrame(frame);
  tile();
}
