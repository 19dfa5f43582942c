// Views: the hierarchy, geometry on frame values, and conversions through window coordinates.
#include <AppKit/NSView.h>

#include <AppKit/AppKitText.h>
#include <AppKit/NSMainThreadChecker.h>
#include <AppKit/NSMenu.h>
#include <AppKit/NSWindow.h>
#include <QuartzCore/CALayer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace {

// One axis of the autoresizing rule: the change of the superview's size is shared among the
// flexible parts (leading margin, size, trailing margin) in proportion to their current values,
// or evenly when those add up to nothing.
void resizeAxis(CGFloat oldContainer, CGFloat newContainer, CGFloat &position, CGFloat &size,
                bool leadingFlexible, bool sizeFlexible, bool trailingFlexible) {
  // With 20 leading, 60 size and 20 trailing in a container of 100 that grows to 200, flexible
  // margins total 40 and each takes 50 of the change: position becomes 70 and size stays 60.
  const CGFloat change = newContainer - oldContainer;
  const int count = int(leadingFlexible) + int(sizeFlexible) + int(trailingFlexible);
  if (count == 0 || change == 0)
    return;
  // The trailing margin isn't stored anywhere, so it is worked out from the old container size,
  // before position and size change.
  const CGFloat trailing = oldContainer - position - size;
  CGFloat total = 0;
  if (leadingFlexible)
    total += position;
  if (sizeFlexible)
    total += size;
  if (trailingFlexible)
    total += trailing;
  // The early return for no flexible part keeps count above zero here, so the even split can't
  // divide by zero.
  auto shareOf = [&](CGFloat value) { return total > 0 ? change * value / total : change / count; };
  const CGFloat leadingChange = leadingFlexible ? shareOf(position) : 0;
  const CGFloat sizeChange = sizeFlexible ? shareOf(size) : 0;
  position += leadingChange;
  // A shrinking container can't push the size below zero.
  size = std::max<CGFloat>(0, size + sizeChange);
}

// A point in a view's coordinates to its superview's (or window's, for a content view) and back.
// A point in the view's bounds to units of its frame size, measured from the frame's origin.
NSPoint boundsToFrameUnits(const NSView *view, NSPoint point) {
  // A frame 200 wide over bounds 100 wide starting at 10 scales by 2, so x = 15 gives (15 - 10) *
  // 2 = 10. An axis with empty bounds uses a scale of 1 instead of dividing by zero.
  const NSRect bounds = view->bounds();
  const NSRect frame = view->frame();
  const CGFloat scaleX = bounds.size.width != 0 ? frame.size.width / bounds.size.width : 1;
  const CGFloat scaleY = bounds.size.height != 0 ? frame.size.height / bounds.size.height : 1;
  return NSPoint{(point.x - bounds.origin.x) * scaleX, (point.y - bounds.origin.y) * scaleY};
}

// The inverse of boundsToFrameUnits: with the same 200 wide frame and 100 wide bounds starting at
// 10, x = 10 gives 10 + 10 * 0.5 = 15.
NSPoint frameUnitsToBounds(const NSView *view, NSPoint point) {
  const NSRect bounds = view->bounds();
  const NSRect frame = view->frame();
  const CGFloat scaleX = frame.size.width != 0 ? bounds.size.width / frame.size.width : 1;
  const CGFloat scaleY = frame.size.height != 0 ? bounds.size.height / frame.size.height : 1;
  return NSPoint{bounds.origin.x + point.x * scaleX, bounds.origin.y + point.y * scaleY};
}

// The frame's rotation turns the offset from the frame's origin, in the superview's coordinates.
// Quarter turns are exact, so that conversions through them keep whole numbers whole.
NSPoint rotated(NSPoint offset, CGFloat degrees) {
  if (degrees == 0)
    return offset;
  CGFloat cosine = 0;
  CGFloat sine = 0;
  // fmod keeps the sign of its input, so negative angles are lifted by a full turn: -90 becomes
  // 270 and hits the exact branch below. fromSuperview relies on this, as it passes the negated
  // rotation.
  const CGFloat turn = std::fmod(degrees, 360) + (degrees < 0 ? 360 : 0);
  if (turn == 0) {
    cosine = 1;
  } else if (turn == 90) {
    sine = 1;
  } else if (turn == 180) {
    cosine = -1;
  } else if (turn == 270) {
    sine = -1;
  } else {
    const CGFloat radians = turn * M_PI / 180;
    cosine = std::cos(radians);
    sine = std::sin(radians);
  }
  return NSPoint{offset.x * cosine - offset.y * sine, offset.x * sine + offset.y * cosine};
}

// The order is scale, flip, rotate, then move by the frame's origin; fromSuperview undoes the same
// steps backwards, so a change to one needs the mirrored change in the other.
NSPoint toSuperview(const NSView *view, NSPoint point) {
  const NSRect frame = view->frame();
  point = boundsToFrameUnits(view, point);
  // A view without a superview is compared with an unflipped space, which is how a content view's
  // points come out in window coordinates with y going up.
  const bool superFlipped = view->superview() != nullptr && view->superview()->isFlipped();
  // When the two orientations differ, y is mirrored within the frame's height: in a frame 50 high,
  // y = 10 becomes 40.
  const CGFloat y = view->isFlipped() == superFlipped ? point.y : frame.size.height - point.y;
  const NSPoint offset = rotated(NSPoint{point.x, y}, view->frameRotation());
  return NSPoint{frame.origin.x + offset.x, frame.origin.y + offset.y};
}

NSPoint fromSuperview(const NSView *view, NSPoint point) {
  const NSRect frame = view->frame();
  const NSPoint offset =
      rotated(NSPoint{point.x - frame.origin.x, point.y - frame.origin.y}, -view->frameRotation());
  const bool superFlipped = view->superview() != nullptr && view->superview()->isFlipped();
  const CGFloat y = view->isFlipped() == superFlipped ? offset.y : frame.size.height - offset.y;
  return frameUnitsToBounds(view, NSPoint{offset.x, y});
}

// Applies toSuperview from the view up to its root. A null view leaves the point as it is, so null
// stands for window coordinates.
NSPoint toWindow(const NSView *view, NSPoint point) {
  for (const NSView *current = view; current != nullptr; current = current->superview())
    point = toSuperview(current, point);
  return point;
}

// The recursion climbs to the root first and converts on the way back down, since each view needs
// a point already in its superview's coordinates.
NSPoint fromWindow(const NSView *view, NSPoint point) {
  if (view == nullptr)
    return point;
  return fromSuperview(view, fromWindow(view->superview(), point));
}

// The bounding box of the rectangle's four corners once converted: under a rotation the corners
// of the result are not those of the rectangle.
NSRect rectThrough(NSRect rect, NSPoint (*convert)(const NSView *, NSPoint), const NSView *view) {
  // For example, a 10 by 20 rectangle at the origin turned by 90 degrees has corners at x from -20
  // to 0 and y from 0 to 10, so the result is 20 by 10 at (-20, 0). Taking minimum and maximum
  // also keeps sizes positive when a flip swaps top and bottom.
  const CGFloat right = rect.origin.x + rect.size.width;
  const CGFloat top = rect.origin.y + rect.size.height;
  const NSPoint corners[] = {rect.origin, NSPoint{right, rect.origin.y}, NSPoint{right, top},
                             NSPoint{rect.origin.x, top}};
  NSPoint low = convert(view, corners[0]);
  NSPoint high = low;
  for (const NSPoint &corner : corners) {
    const NSPoint converted = convert(view, corner);
    low = NSPoint{std::min(low.x, converted.x), std::min(low.y, converted.y)};
    high = NSPoint{std::max(high.x, converted.x), std::max(high.y, converted.y)};
  }
  return NSRect{low, NSSize{high.x - low.x, high.y - low.y}};
}

} // namespace

NSView::NSView(NSRect frame) : NSAccessibility(false), frame_(frame) {
  appkit::checkMainThread("-[NSView initWithFrame:]");
}

// The bounds size is never stored, only its origin and the scale, so it follows the frame: at a
// scale of 2 a frame 200 wide shows 100 units, and widening it to 300 shows 150.
NSRect NSView::bounds() const {
  return NSRect{boundsOrigin_, NSSize{frame_.size.width / boundsScale_.width,
                                      frame_.size.height / boundsScale_.height}};
}

void NSView::setBounds(NSRect bounds) {
  boundsOrigin_ = bounds.origin;
  // A bounds size of zero on an axis gives no scale: the axis keeps the one it had, unless the
  // frame is empty there too, which is the unscaled state of a view not yet sized.
  auto scaleOf = [](CGFloat frameLength, CGFloat boundsLength, CGFloat current) {
    // Only positive ratios are stored, because bounds() divides by them. A 200 wide frame given
    // bounds of 100 gets a scale of 2.
    if (boundsLength > 0 && frameLength > 0)
      return frameLength / boundsLength;
    return boundsLength == frameLength ? CGFloat(1) : current;
  };
  boundsScale_.width = scaleOf(frame_.size.width, bounds.size.width, boundsScale_.width);
  boundsScale_.height = scaleOf(frame_.size.height, bounds.size.height, boundsScale_.height);
  // this->bounds() is the size derived from the scales just stored; it can differ from the
  // parameter of the same name when an axis kept its old scale.
  if (layer_)
    layer_->setBounds(this->bounds());
  setNeedsDisplay(true);
}

void NSView::setBoundsSize(NSSize size) {
  setBounds(NSRect{boundsOrigin_, size});
}

// The factor multiplies the current scale, so calls add up. Doubling a 200 wide unscaled view with
// a bounds origin of 10 leaves bounds 100 wide starting at 5; the origin is divided too, so it is
// measured in the new units. A factor of zero or less leaves its axis alone.
void NSView::scaleUnitSquareToSize(NSSize newUnitSize) {
  if (newUnitSize.width > 0) {
    boundsScale_.width *= newUnitSize.width;
    boundsOrigin_.x /= newUnitSize.width;
  }
  if (newUnitSize.height > 0) {
    boundsScale_.height *= newUnitSize.height;
    boundsOrigin_.y /= newUnitSize.height;
  }
  if (layer_)
    layer_->setBounds(bounds());
  setNeedsDisplay(true);
}

// Subviews may be retained elsewhere and outlive this view, so their pointers back to it and to
// the window are cleared before the list lets go of them.
NSView::~NSView() {
  for (auto &subview : subviews_) {
    subview->superview_ = nullptr;
    subview->setNextResponder(nullptr);
    subview->moveToWindow(nullptr);
  }
}

// The new frame must be stored before the subviews resize: they get the old size as an argument
// but read the new one from this view's frame_. A move without a change of size skips both the
// resizing and the tracking areas.
void NSView::setFrame(NSRect frame) {
  const NSSize oldSize = frame_.size;
  frame_ = frame;
  if (layer_) {
    layer_->setBounds(bounds());
    layer_->setPosition(frame_.origin);
  }
  setNeedsDisplay(true);
  if (autoresizesSubviews_ && !NSEqualSizes(oldSize, frame.size))
    resizeSubviewsWithOldSize(oldSize);
  if (!NSEqualSizes(oldSize, frame.size))
    updateTrackingAreas();
}

void NSView::setFrameOrigin(NSPoint origin) {
  setFrame(NSRect{origin, frame_.size});
}

void NSView::setFrameSize(NSSize size) {
  setFrame(NSRect{frame_.origin, size});
}

void NSView::addSubview(NSView *view) {
  appkit::checkMainThread("-[NSView addSubview:]");
  if (view == nullptr || view == this)
    return;
  // Detaching erases the old parent's reference, which may be the last one, so the view is held
  // until the new list has it.
  NSRef<NSView *> keep = NSRef<NSView *>::retain(view);
  if (view->superview_ != nullptr)
    view->detachFromSuperview(false);
  // The superview and next responder are set before moveToWindow, so its hooks already find the
  // view in its new place.
  view->superview_ = this;
  view->setNextResponder(this);
  subviews_.push_back(keep);
  view->moveToWindow(window_);
  setNeedsDisplayInRect(view->frameInSuperviewBounds());
}

void NSView::addSubview(NSView *view, NSWindowOrderingMode place, NSView *relativeTo) {
  if (view == nullptr || view == this)
    return;
  addSubview(view);
  if (place == NSWindowOut)
    return;
  // addSubview: put it on top; move it to its place among the others.
  NSRef<NSView *> moving = std::move(subviews_.back());
  // Taken out before the search, so a view given as its own sibling counts as not found.
  subviews_.pop_back();
  auto sibling =
      std::find_if(subviews_.begin(), subviews_.end(), [relativeTo](const NSRef<NSView *> &entry) {
        return entry.get() == relativeTo;
      });
  std::vector<NSRef<NSView *>>::iterator at;
  // An unknown or null sibling means above all the others or below them all. With A, B and C in
  // the list, placing a view below B gives A, view, B, C; later entries are on top.
  if (sibling == subviews_.end())
    at = place == NSWindowAbove ? subviews_.end() : subviews_.begin();
  else
    at = place == NSWindowAbove ? std::next(sibling) : sibling;
  subviews_.insert(at, std::move(moving));
}

void NSView::detachFromSuperview(bool markForDisplay) {
  NSView *parent = superview_;
  if (parent == nullptr)
    return;
  // The window is told while the view still has its superview and window, before any link is cut.
  if (window_ != nullptr)
    window_->viewWillLeaveWindow(this);
  // Erasing the parent's entry may drop the last reference, and the members used afterwards need
  // this view alive.
  NSRef<NSView *> keep = NSRef<NSView *>::retain(this);
  superview_ = nullptr;
  setNextResponder(nullptr);
  auto &siblings = parent->subviews_;
  siblings.erase(
      std::remove_if(siblings.begin(), siblings.end(),
                     [this](const NSRef<NSView *> &entry) { return entry.get() == this; }),
      siblings.end());
  if (markForDisplay)
    parent->setNeedsDisplayInRect(frameInSuperviewBounds());
  moveToWindow(nullptr);
}

void NSView::removeFromSuperview() {
  detachFromSuperview(true);
}

void NSView::removeFromSuperviewWithoutNeedingDisplay() {
  detachFromSuperview(false);
}

// A view counts as its own descendant; a null argument answers false.
bool NSView::isDescendantOf(const NSView *view) const {
  for (const NSView *current = this; current != nullptr; current = current->superview_) {
    if (current == view)
      return true;
  }
  return false;
}

// The content view has no superview, so its responder chain goes on to the window directly.
void NSView::setWindowForContentView(NSWindow *window) {
  setNextResponder(window);
  moveToWindow(window);
}

// viewWillMoveToWindow runs with the old window_ still set and viewDidMoveToWindow with the new
// one, after the subviews have moved, so children finish before their parent.
void NSView::moveToWindow(NSWindow *window) {
  if (window_ == window)
    return;
  viewWillMoveToWindow(window);
  window_ = window;
  // Rectangles marked while the view had no window could not schedule a pass, so the new window is
  // asked for one now.
  if (window_ != nullptr && !dirtyRects_.empty())
    window_->scheduleDisplayPass();
  for (auto &subview : subviews_)
    subview->moveToWindow(window);
  viewDidMoveToWindow();
  if (window_ != nullptr)
    updateTrackingAreas();
}

void NSView::registerForDraggedTypes(CFArrayRef types) {
  // The copy keeps later changes to a caller's mutable array out of this list; adopt takes over
  // the reference that the create call returns. Null clears the types.
  draggedTypes_ = types != nullptr ? NSRef<CFArrayRef>::adopt(CFArrayCreateCopy(nullptr, types))
                                   : NSRef<CFArrayRef>();
}

void NSView::unregisterDraggedTypes() {
  draggedTypes_.reset();
}

// Searches depth first, the view itself before its subviews from back to front, so with duplicate
// tags the first one met wins.
NSView *NSView::viewWithTag(NSInteger tag) {
  if (this->tag() == tag)
    return this;
  for (auto &subview : subviews_) {
    if (NSView *found = subview->viewWithTag(tag))
      return found;
  }
  return nullptr;
}

void NSView::setHidden(bool hidden) {
  if (hidden_ == hidden)
    return;
  hidden_ = hidden;
  // The superview is marked because it has to redraw what lies behind, whether the view appears or
  // disappears.
  if (superview_ != nullptr)
    superview_->setNeedsDisplayInRect(frameInSuperviewBounds());
  // Hiding is reported to the window by the same call as leaving it, though window_ stays set.
  if (hidden && window_ != nullptr)
    window_->viewWillLeaveWindow(this);
  // Only a change the view shows: under a hidden ancestor it stays hidden either way.
  if (superview_ == nullptr || !superview_->isHiddenOrHasHiddenAncestor())
    tellHiddenChange(hidden);
}

bool NSView::isHiddenOrHasHiddenAncestor() const {
  for (const NSView *current = this; current != nullptr; current = current->superview_) {
    if (current->hidden_)
      return true;
  }
  return false;
}

NSRef<CFStringRef> NSView::toolTip() const {
  if (toolTip_.empty())
    return nullptr;
  return appkit::stringOf(toolTip_);
}

void NSView::setToolTip(CFStringRef toolTip) {
  toolTip_ = appkit::unitsOf(toolTip);
}

void NSView::setMenu(NSMenu *menu) {
  menu_ = NSRef<NSMenu *>::retain(menu);
}

NSMenu *NSView::menuForEvent(NSEvent *event) {
  (void)event;
  return menu_.get();
}

void NSView::resizeSubviewsWithOldSize(NSSize oldSize) {
  const auto subviews = subviews_; // a subview may rearrange the list while it resizes
  for (auto &subview : subviews)
    subview->resizeWithOldSuperviewSize(oldSize);
}

// Called from the superview's setFrame once its new size is stored. oldSize is the superview's
// former size, not this view's.
void NSView::resizeWithOldSuperviewSize(NSSize oldSize) {
  if (superview_ == nullptr || autoresizingMask_ == NSViewNotSizable)
    return;
  const NSSize newSize = superview_->frame_.size;
  NSRect frame = frame_;
  resizeAxis(oldSize.width, newSize.width, frame.origin.x, frame.size.width,
             autoresizingMask_ & NSViewMinXMargin, autoresizingMask_ & NSViewWidthSizable,
             autoresizingMask_ & NSViewMaxXMargin);
  resizeAxis(oldSize.height, newSize.height, frame.origin.y, frame.size.height,
             autoresizingMask_ & NSViewMinYMargin, autoresizingMask_ & NSViewHeightSizable,
             autoresizingMask_ & NSViewMaxYMargin);
  // Going through setFrame passes the change on to this view's own subviews if its size changed.
  setFrame(frame);
}

void NSView::setNeedsDisplay(bool flag) {
  needsDisplay_ = flag;
  if (!flag) {
    dirtyRects_.clear();
    return;
  }
  setNeedsDisplayInRect(bounds());
}

void NSView::setNeedsDisplayInRect(NSRect rect) {
  // The flag is set even for an empty rectangle, but then no mark is kept and no display pass is
  // scheduled.
  needsDisplay_ = true;
  if (rect.size.width <= 0 || rect.size.height <= 0)
    return;
  // Marks of a view that is not drawn for a while collapse into one for its whole bounds.
  constexpr size_t kMostMarksKept = 64;
  // The call that finds 64 marks replaces them all, its own rectangle included, with one for the
  // bounds; the list then grows again from one.
  if (dirtyRects_.size() >= kMostMarksKept)
    dirtyRects_.assign(1, bounds());
  else
    dirtyRects_.push_back(rect);
  if (window_ != nullptr)
    window_->scheduleDisplayPass();
}

std::vector<NSRect> NSView::takeDirtyRects() {
  needsDisplay_ = false;
  // Hands over the marks and leaves an empty list, so anything marked while the caller draws is
  // kept for a later pass.
  return std::exchange(dirtyRects_, {});
}

void NSView::setNeedsLayout(bool flag) {
  needsLayout_ = flag;
  if (flag && window_ != nullptr)
    window_->scheduleDisplayPass();
}

void NSView::layoutSubtreeIfNeeded() {
  if (needsLayout_) {
    // Cleared before layout() runs, so a request for layout made from inside it isn't lost.
    // Parents go before their subviews, which can then lay out in the sizes they were just given.
    needsLayout_ = false;
    layout();
  }
  const auto subviews = subviews_; // layout may rearrange the subviews
  for (auto &subview : subviews)
    subview->layoutSubtreeIfNeeded();
}

void NSView::setKeyboardFocusRingNeedsDisplayInRect(NSRect rect) {
  setNeedsDisplayInRect(rect);
}

void NSView::drawRect(NSRect dirtyRect) {
  (void)dirtyRect;
}

// Goes through window coordinates, so both views have to share a window or a root for the result
// to mean anything. A null view means the window itself.
NSPoint NSView::convertPointToView(NSPoint point, const NSView *view) const {
  return fromWindow(view, toWindow(this, point));
}

NSPoint NSView::convertPointFromView(NSPoint point, const NSView *view) const {
  return fromWindow(this, view == nullptr ? point : toWindow(view, point));
}

NSRect NSView::convertRectToView(NSRect rect, const NSView *view) const {
  // Each of the two steps takes a bounding box, so under a rotation that isn't a quarter turn a
  // rectangle can grow, and converting it back needn't give the original.
  const NSRect inWindow = rectThrough(rect, toWindow, this);
  return view == nullptr ? inWindow : rectThrough(inWindow, fromWindow, view);
}

NSRect NSView::convertRectFromView(NSRect rect, const NSView *view) const {
  const NSRect inWindow = view == nullptr ? rect : rectThrough(rect, toWindow, view);
  return rectThrough(inWindow, fromWindow, this);
}

NSSize NSView::convertSizeToView(NSSize size, const NSView *view) const {
  const NSRect converted = convertRectToView(NSRect{bounds().origin, size}, view);
  return converted.size;
}

std::string NSView::description() const {
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<const void *>(this));
  return "<" + className() + ": " + address + ">";
}

NSView *NSView::hitTest(NSPoint pointInSuperview) {
  if (hidden_)
    return nullptr;
  // In this view's own coordinates, which is the superview space that each subview's hitTest
  // expects.
  const NSPoint local = fromSuperview(this, pointInSuperview);
  // A turned frame covers its rectangle turned about its origin: test where the point falls in it.
  const bool inside = frameRotation_ == 0 ? CGRectContainsPoint(frame_, pointInSuperview)
                                          : CGRectContainsPoint(NSRect{NSPoint{}, frame_.size},
                                                                boundsToFrameUnits(this, local));
  // A point outside the frame ends the search here, so parts of subviews that stick out of it
  // can't be hit.
  if (!inside)
    return nullptr;
  // Later subviews lie on top, so the search runs backwards and the topmost hit wins; the view
  // itself answers when no subview does.
  for (auto subview = subviews_.rbegin(); subview != subviews_.rend(); ++subview) {
    if (NSView *hit = (*subview)->hitTest(local))
      return hit;
  }
  return this;
}

void NSView::addCursorRect(NSRect rect, NSCursor *cursor) {
  cursorRects_.push_back({rect, cursor});
}

NSRect NSView::frameInSuperviewBounds() const {
  // Differs from frame_ when the view is turned: a 10 by 20 frame at (100, 100) turned by 90
  // degrees covers x from 80 to 100 and y from 100 to 110.
  return superview_ != nullptr ? convertRectToView(bounds(), superview_) : frame_;
}

void NSView::setWantsLayer(bool flag) {
  wantsLayer_ = flag;
  // The layer is made once and stays when the flag is turned off, so setFrame and setBounds keep
  // updating it.
  if (flag && !layer_) {
    layer_ = NSObject::make<CALayer>();
    layer_->setBounds(bounds());
    // A layer's position refers to its anchor point, by default its centre; moving the anchor to
    // the corner lets frame_.origin serve as the position here and in setFrame.
    layer_->setAnchorPoint(CGPointMake(0, 0));
    layer_->setPosition(frame_.origin);
  }
}

bool NSView::canBecomeKeyView() const {
  return acceptsFirstResponder() && !isHiddenOrHasHiddenAncestor();
}

bool NSView::performKeyEquivalent(NSEvent *event) {
  // The copied list holds references, so a subview that handles the key may change the hierarchy
  // during the loop. A hidden subview is skipped with everything below it, and the first one to
  // handle the key ends the search.
  const auto subviews = subviews_;
  for (auto &subview : subviews) {
    if (!subview->isHidden() && subview->performKeyEquivalent(event))
      return true;
  }
  return false;
}
