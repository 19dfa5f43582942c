// Boxes.
#include <AppKit/NSBox.h>

#include <AppKit/AppKitText.h>

#include <algorithm>

namespace {
// Keeps a box's content view fitted inside its margins and below its title. Changes of frame,
// title position or content view all end in placeContentView, which applies contentRect.
constexpr CGFloat kMargin = 5;
constexpr CGFloat kTitleHeight = 16;
} // namespace

NSBox::NSBox(NSRect frame) : NSView(frame) {
  setContentView(NSObject::make<NSView>(contentRect()).get());
}

NSRef<CFStringRef> NSBox::title() const {
  return appkit::stringOf(title_);
}

void NSBox::setTitle(CFStringRef title) {
  title_ = appkit::unitsOf(title);
  setNeedsDisplay(true);
}

void NSBox::setTitlePosition(NSTitlePosition position) {
  titlePosition_ = position;
  placeContentView();
}

NSRect NSBox::contentRect() const {
  const NSRect bounds = this->bounds();
  const CGFloat title = titlePosition_ == NSNoTitle ? 0 : kTitleHeight;
  // A titled box of 100 by 80 gives origin (5, 5) and size 90 by 54, as 80 - 10 - 16 = 54. Boxes
  // too small for the margins give zero, not a negative size.
  return NSMakeRect(kMargin, kMargin, std::max<CGFloat>(0, bounds.size.width - 2 * kMargin),
                    std::max<CGFloat>(0, bounds.size.height - 2 * kMargin - title));
}

void NSBox::setContentView(NSView *view) {
  if (contentView_)
    contentView_->removeFromSuperview();
  contentView_ = NSRef<NSView *>::retain(view);
  // Null leaves the box without a content view.
  if (view != nullptr) {
    addSubview(view);
    placeContentView();
  }
}

void NSBox::placeContentView() {
  if (contentView_)
    contentView_->setFrame(contentRect());
}

void NSBox::setFrame(NSRect frame) {
  // Must come first, because contentRect reads the bounds.
  NSView::setFrame(frame);
  placeContentView();
}

bool NSBox::locatePartTitled(const std::u16string &title, NSPoint *point) const {
  if (titlePosition_ == NSNoTitle || boxType_ == NSBoxSeparator || title != title_)
    return false;
  *point = NSPoint{CGRectGetMidX(bounds()), CGRectGetMaxY(bounds()) - kTitleHeight / 2};
  return true;
}
