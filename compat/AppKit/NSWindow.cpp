// Windows: geometry in screen coordinates, key status, the first responder and the keyboard.
#include <AppKit/NSWindow.h>

#include <AppKit/AppKitText.h>
#include <AppKit/NSApplication.h>
#include <AppKit/NSButton.h>
#include <AppKit/NSMainThreadChecker.h>
#include <AppKit/NSMenu.h>
#include <AppKit/NSScreen.h>
#include <AppKit/NSTextView.h>

#include <algorithm>
#include <cairo.h>
#include <cmath>

// Runs a window: its frame, content view, focus, events and delegate notices. Frames are in screen
// coordinates with y growing upwards, and the title bar takes its height from the top, so the
// content starts at the frame's origin. The caller of sendEvent names the view for mouse events,
// while keys go to key equivalents or the first responder. The window itself holds the focus when
// no other responder does. Ordering and key status go through NSApp.
const CFStringRef NSWindowDidBecomeKeyNotification = CFSTR("NSWindowDidBecomeKeyNotification");
const CFStringRef NSWindowDidResignKeyNotification = CFSTR("NSWindowDidResignKeyNotification");
const CFStringRef NSWindowWillCloseNotification = CFSTR("NSWindowWillCloseNotification");
const CFStringRef NSWindowDidResizeNotification = CFSTR("NSWindowDidResizeNotification");
const CFStringRef NSWindowDidMoveNotification = CFSTR("NSWindowDidMoveNotification");

namespace {

// Both sides must be positive before multiplying: rectangles apart on both axes, say by 10 and 5,
// would otherwise give -10 * -5 = 50.
CGFloat overlapArea(NSRect first, NSRect second) {
  const CGFloat width = std::min(CGRectGetMaxX(first), CGRectGetMaxX(second)) -
                        std::max(CGRectGetMinX(first), CGRectGetMinX(second));
  const CGFloat height = std::min(CGRectGetMaxY(first), CGRectGetMaxY(second)) -
                         std::max(CGRectGetMinY(first), CGRectGetMinY(second));
  return width > 0 && height > 0 ? width * height : 0;
}

// The views of a tree that are not hidden and have no hidden ancestor, depth first.
std::vector<NSView *> visibleViews(NSView *root) {
  std::vector<NSView *> views;
  std::vector<NSView *> pending{root};
  while (!pending.empty()) {
    NSView *view = pending.back();
    pending.pop_back();
    // Descendants of a hidden view are never pushed, so they drop out with it. A null root yields
    // an empty list.
    if (view == nullptr || view->isHidden())
      continue;
    views.push_back(view);
    // Pushed in reverse because the stack pops the last one first: subviews A and B come out as A,
    // A's descendants, then B.
    for (auto subview = view->subviews().rbegin(); subview != view->subviews().rend(); ++subview)
      pending.push_back(subview->get());
  }
  return views;
}

} // namespace

NSWindow::NSWindow(NSRect contentRect, NSWindowStyleMask style, NSBackingStoreType backing,
                   bool defer)
    : styleMask_(style), frame_(frameRectForContentRect(contentRect, style)),
      firstResponder_(this) {
  (void)backing;
  (void)defer;
  appkit::checkMainThread("-[NSWindow initWithContentRect:styleMask:backing:defer:]");
  for (auto &button : titleBarButtons_)
    button = NSObject::make<NSButton>(NSMakeRect(0, 0, 14, 16));
  titleBarButtons_[NSWindowCloseButton]->setEnabled(style & NSWindowStyleMaskClosable);
  titleBarButtons_[NSWindowMiniaturizeButton]->setEnabled(style & NSWindowStyleMaskMiniaturizable);
  titleBarButtons_[NSWindowZoomButton]->setEnabled(style & NSWindowStyleMaskResizable);
  // The temporary reference lasts until the call returns, by which time setContentView has
  // retained the view.
  setContentView(NSObject::make<NSView>(NSRect{NSPoint{0, 0}, contentRect.size}).get());
  NSApp->registerWindow(this);
}

NSWindow::~NSWindow() {
  NSApp->unregisterWindow(this);
  // Others may still hold the content view, so its pointer to this window is cleared before the
  // window goes.
  if (contentView_)
    contentView_->setWindowForContentView(nullptr);
  if (backing_ != nullptr)
    cairo_surface_destroy(backing_);
}

CGFloat NSWindow::titleBarHeightForStyleMask(NSWindowStyleMask style) {
  if (!(style & NSWindowStyleMaskTitled))
    return 0;
  return (style & NSWindowStyleMaskUtilityWindow) ? 16 : 22;
}

// Only the height changes: 400 by 300 of content in a plain titled window gives a frame of 400 by
// 322 at the same origin.
NSRect NSWindow::frameRectForContentRect(NSRect contentRect, NSWindowStyleMask style) {
  contentRect.size.height += titleBarHeightForStyleMask(style);
  return contentRect;
}

NSRect NSWindow::contentRectForFrameRect(NSRect frameRect, NSWindowStyleMask style) {
  frameRect.size.height -= titleBarHeightForStyleMask(style);
  return frameRect;
}

NSRect NSWindow::frameRectForContentRect(NSRect contentRect) const {
  return frameRectForContentRect(contentRect, styleMask_);
}

NSRect NSWindow::contentRectForFrameRect(NSRect frameRect) const {
  return contentRectForFrameRect(frameRect, styleMask_);
}

void NSWindow::setFrame(NSRect frame, bool display) {
  (void)display;
  appkit::checkMainThread("-[NSWindow setFrame:display:]");
  const NSRect old = frame_;
  frame_ = frame;
  // The content view is resized before the delegate hears of it, so windowDidResize finds the new
  // layout size in place.
  if (contentView_)
    contentView_->setFrame(NSRect{NSPoint{0, 0}, contentRectForFrameRect(frame).size});
  if (!NSEqualSizes(old.size, frame.size))
    postDelegateNotification(NSWindowDidResizeNotification);
  if (!NSEqualPoints(old.origin, frame.origin))
    postDelegateNotification(NSWindowDidMoveNotification);
}

void NSWindow::setFrameOrigin(NSPoint origin) {
  setFrame(NSRect{origin, frame_.size}, true);
}

void NSWindow::setFrameTopLeftPoint(NSPoint point) {
  // A top edge at 800 with a height of 300 puts the origin at y 500.
  setFrameOrigin(NSPoint{point.x, point.y - frame_.size.height});
}

void NSWindow::center() {
  const NSRect visible = NSScreen::mainScreen()->visibleFrame();
  const CGFloat x = std::trunc(visible.origin.x + (visible.size.width - frame_.size.width) / 2);
  const CGFloat freeHeight = visible.size.height - frame_.size.height;
  // Leaves a third of the free height above the window. With a visible area from 0 to 900 and a
  // window 300 high, 600 is free, so the top lies at 700 and the bottom at 400.
  const CGFloat top = std::trunc(CGRectGetMaxY(visible) - freeHeight / 3);
  setFrameTopLeftPoint(NSPoint{x, top});
}

NSRect NSWindow::convertRectToScreen(NSRect rect) const {
  rect.origin.x += frame_.origin.x;
  rect.origin.y += frame_.origin.y;
  return rect;
}

NSRect NSWindow::convertRectFromScreen(NSRect rect) const {
  rect.origin.x -= frame_.origin.x;
  rect.origin.y -= frame_.origin.y;
  return rect;
}

NSPoint NSWindow::convertPointToScreen(NSPoint point) const {
  return NSPoint{point.x + frame_.origin.x, point.y + frame_.origin.y};
}

NSScreen *NSWindow::screen() const {
  NSScreen *best = nullptr;
  CGFloat bestArea = 0;
  for (NSScreen *candidate : NSScreen::screens()) {
    const CGFloat area = overlapArea(frame_, candidate->frame());
    // The strict comparison keeps the earlier screen on a tie, and a window that overlaps no
    // screen gets null.
    if (area > bestArea) {
      best = candidate;
      bestArea = area;
    }
  }
  return best;
}

void NSWindow::setContentView(NSView *view) {
  if (contentView_) {
    // The focus is taken back first, while the old view still belongs to the window; otherwise
    // firstResponder_ could keep pointing into a departed tree.
    viewWillLeaveWindow(contentView_.get());
    contentView_->setWindowForContentView(nullptr);
  }
  // Retained before it is removed from its superview, which may hold the last other reference.
  contentView_ = NSRef<NSView *>::retain(view);
  if (view != nullptr) {
    view->removeFromSuperview();
    view->setFrame(NSRect{NSPoint{0, 0}, contentRectForFrameRect(frame_).size});
    view->setWindowForContentView(this);
  }
}

NSRef<CFStringRef> NSWindow::title() const {
  return appkit::stringOf(title_);
}

void NSWindow::setTitle(CFStringRef title) {
  title_ = appkit::unitsOf(title);
}

NSButton *NSWindow::standardWindowButton(NSWindowButton which) const {
  // The buttons are made for every style, but a window without a title bar doesn't hand them out.
  if (which > NSWindowZoomButton || !(styleMask_ & NSWindowStyleMaskTitled))
    return nullptr;
  return titleBarButtons_[which].get();
}

void NSWindow::makeKeyAndOrderFront(NSObject *sender) {
  orderFront(sender);
  makeKeyWindow();
}

void NSWindow::orderFront(NSObject *sender) {
  (void)sender;
  appkit::checkMainThread("-[NSWindow orderFront:]");
  visible_ = true;
  NSApp->windowOrderedFront(this);
  if (contentView_)
    contentView_->setNeedsDisplay(true);
}

void NSWindow::orderOut(NSObject *sender) {
  (void)sender;
  appkit::checkMainThread("-[NSWindow orderOut:]");
  // A window that isn't showing stops here, so NSApp isn't told twice.
  if (!visible_)
    return;
  visible_ = false;
  NSApp->windowOrderedOut(this);
}

void NSWindow::makeKeyWindow() {
  if (canBecomeKeyWindow())
    NSApp->makeKey(this);
}

bool NSWindow::isKeyWindow() const {
  return NSApp->keyWindow() == this;
}

bool NSWindow::resizeByUser(NSSize contentSize) {
  if (!(styleMask_ & NSWindowStyleMaskResizable))
    return false;
  contentSize.width = std::clamp(contentSize.width, contentMinSize_.width, contentMaxSize_.width);
  contentSize.height =
      std::clamp(contentSize.height, contentMinSize_.height, contentMaxSize_.height);
  NSRect frame = frameRectForContentRect(NSRect{frame_.origin, contentSize});
  // The delegate is asked after the clamping, so its answer is used as it stands, even outside the
  // content limits.
  if (delegate_ != nullptr)
    frame.size = delegate_->windowWillResizeToSize(this, frame.size);
  // Keeps the top edge still: a frame at y 100 and 322 high has its top at 422, so shrinking it to
  // 222 moves the origin to 200.
  frame.origin.y = CGRectGetMaxY(frame_) - frame.size.height;
  setFrame(frame, true);
  return true;
}

bool NSWindow::performClose(NSObject *sender) {
  NSButton *closeBox = standardWindowButton(NSWindowCloseButton);
  // False means the window has no usable close box. A refusal by the delegate below still returns
  // true, since the request was handled.
  if (!(styleMask_ & NSWindowStyleMaskClosable) || closeBox == nullptr || closeBox->isHidden())
    return false;
  (void)sender;
  if (delegate_ != nullptr && !delegate_->windowShouldClose(this))
    return true;
  close();
  return true;
}

void NSWindow::close() {
  appkit::checkMainThread("-[NSWindow close]");
  // Posted before ordering out, so a visible window is still showing when the delegate is called.
  postDelegateNotification(NSWindowWillCloseNotification);
  orderOut(nullptr);
}

bool NSWindow::makeFirstResponder(NSResponder *responder) {
  if (responder == firstResponder_)
    return true;
  // The current responder may refuse to give up the focus, and then nothing changes. The window
  // itself is not asked.
  if (firstResponder_ != nullptr && firstResponder_ != this &&
      !firstResponder_->resignFirstResponder())
    return false;
  if (responder == nullptr || responder == this) {
    firstResponder_ = this;
    return true;
  }
  // The old responder has already resigned by now, so the window takes the focus rather than
  // leaving it there.
  if (!responder->acceptsFirstResponder()) {
    firstResponder_ = this;
    return false;
  }
  // Set before becomeFirstResponder, so code run by that call already finds the responder in
  // place; a refusal hands the focus to the window.
  firstResponder_ = responder;
  if (!responder->becomeFirstResponder()) {
    firstResponder_ = this;
    return false;
  }
  return true;
}

NSTextView *NSWindow::fieldEditor(bool create, NSObject *forObject) {
  (void)forObject;
  // One editor is made on first demand and then reused for the whole window. Without create, the
  // result is null until then.
  if (!fieldEditor_ && create) {
    fieldEditor_ = NSObject::make<NSTextView>(NSMakeRect(0, 0, 0, 0));
    fieldEditor_->setFieldEditor(true);
    fieldEditor_->setEditorWindow(this);
  }
  return fieldEditor_.get();
}

std::vector<NSView *> NSWindow::keyViewLoop() const {
  std::vector<NSView *> loop;
  for (NSView *view : visibleViews(contentView_.get())) {
    if (view->canBecomeKeyView())
      loop.push_back(view);
  }
  // Top to bottom in window coordinates (y grows upwards), then left to right.
  std::stable_sort(loop.begin(), loop.end(), [](NSView *first, NSView *second) {
    // Views may have different superviews, so their edges are compared in window coordinates.
    // Views with equal top and left edges keep their tree order, as the sort is stable.
    const NSRect a = first->convertRectToView(first->bounds(), nullptr);
    const NSRect b = second->convertRectToView(second->bounds(), nullptr);
    if (CGRectGetMaxY(a) != CGRectGetMaxY(b))
      return CGRectGetMaxY(a) > CGRectGetMaxY(b);
    return CGRectGetMinX(a) < CGRectGetMinX(b);
  });
  return loop;
}

void NSWindow::selectKeyView(int direction, NSResponder *from) {
  const std::vector<NSView *> loop = keyViewLoop();
  if (loop.empty())
    return;
  // While the field editor has the focus, its next responder stands in for it, because that is the
  // view to look up in the loop.
  NSResponder *current = from;
  if (fieldEditor_ && current == fieldEditor_.get())
    current = fieldEditor_->nextResponder();
  const auto found = std::find(loop.begin(), loop.end(), current);
  const std::ptrdiff_t count = static_cast<std::ptrdiff_t>(loop.size());
  std::ptrdiff_t index;
  // A starting point outside the loop, such as the window, leads to the first view going forward
  // and the last going back. Otherwise the index wraps: back from 0 among 3 views gives (0 - 1 +
  // 3) % 3 = 2.
  if (found == loop.end())
    index = direction > 0 ? 0 : count - 1;
  else
    index = ((found - loop.begin()) + direction + count) % count;
  makeFirstResponder(loop[static_cast<std::size_t>(index)]);
}

void NSWindow::selectNextKeyView(NSObject *sender) {
  (void)sender;
  selectKeyView(1, firstResponder_);
}

void NSWindow::selectPreviousKeyView(NSObject *sender) {
  (void)sender;
  selectKeyView(-1, firstResponder_);
}

void NSWindow::selectKeyViewFollowingView(NSView *view) {
  selectKeyView(1, view);
}

void NSWindow::selectKeyViewPrecedingView(NSView *view) {
  selectKeyView(-1, view);
}

bool NSWindow::performButtonWithKeyEquivalent(char16_t character) {
  for (NSView *view : visibleViews(contentView_.get())) {
    auto *button = dynamic_cast<NSButton *>(view);
    // Disabled buttons are passed over, so a later enabled one with the same key can still answer.
    // The first match in tree order wins.
    if (button != nullptr && button->isEnabled() &&
        button->keyEquivalent() == std::u16string(1, character)) {
      button->performClick(nullptr);
      return true;
    }
  }
  return false;
}

void NSWindow::sendEvent(NSEvent *event, NSView *target) {
  appkit::checkMainThread("-[NSWindow sendEvent:]");
  // Set only while the event is being handled; every case leaves through the switch to the reset
  // at the end.
  NSApp->setCurrentEvent(event);
  switch (event->type()) {
  case NSEventTypeLeftMouseDown:
    if (target != nullptr) {
      // The focus moves before the view sees the click. It stays put when the field editor is
      // already working for the target, since moving it would take the focus from the editor.
      if (target->acceptsFirstResponder() && firstResponder_ != target &&
          !(fieldEditor_ && firstResponder_ == fieldEditor_.get() &&
            fieldEditor_->nextResponder() == target))
        makeFirstResponder(target);
      target->mouseDown(event);
    }
    break;
  case NSEventTypeLeftMouseUp:
    if (target != nullptr)
      target->mouseUp(event);
    break;
  case NSEventTypeRightMouseDown:
    if (target != nullptr)
      target->rightMouseDown(event);
    break;
  case NSEventTypeScrollWheel:
    if (target != nullptr)
      target->scrollWheel(event);
    break;
  case NSEventTypeKeyDown:
    // Command keys go to the content view's tree first, then to the main menu. Only if neither
    // takes the key does it reach the first responder like ordinary typing.
    if ((event->modifierFlags() & NSEventModifierFlagCommand) &&
        ((contentView_ && contentView_->performKeyEquivalent(event)) ||
         (NSApp->mainMenu() != nullptr && NSApp->mainMenu()->performKeyEquivalent(event))))
      break;
    firstResponder_->keyDown(event);
    break;
  default:
    break;
  }
  NSApp->setCurrentEvent(nullptr);
}

void NSWindow::keyDown(NSEvent *event) {
  // Only events with exactly one UTF-16 unit are considered, which also makes reading the first
  // character valid.
  if (event->characters().size() != 1)
    return;
  switch (event->characters()[0]) {
  case NSCarriageReturnCharacter:
  case NSEscapeCharacter:
    performButtonWithKeyEquivalent(event->characters()[0]);
    break;
  case NSTabCharacter:
    selectNextKeyView(this);
    break;
  case NSBackTabCharacter:
    selectPreviousKeyView(this);
    break;
  default:
    break;
  }
}

// Must run before the view is detached, because isDescendantOf needs the links to the superviews.
// If the focus lies inside the leaving tree, directly or through the field editor, it returns to
// the window.
void NSWindow::viewWillLeaveWindow(NSView *view) {
  NSResponder *focus = firstResponder_;
  if (fieldEditor_ && focus == fieldEditor_.get())
    focus = fieldEditor_->nextResponder();
  auto *focusedView = dynamic_cast<NSView *>(focus);
  if (focusedView != nullptr && focusedView->isDescendantOf(view)) {
    if (fieldEditor_ && firstResponder_ == fieldEditor_.get())
      fieldEditor_->abandonEditing();
    // Assigned directly instead of through makeFirstResponder, so the leaving view has no chance
    // to refuse.
    firstResponder_ = this;
  }
}

void NSWindow::becomeKeyWindow() {
  postDelegateNotification(NSWindowDidBecomeKeyNotification);
}

void NSWindow::resignKeyWindow() {
  postDelegateNotification(NSWindowDidResignKeyNotification);
}

bool NSWindow::markShown() {
  // The exchange returns the old value, so the result is true on the first call and false from
  // then on.
  return !std::exchange(shownBefore_, true);
}

void NSWindow::postDelegateNotification(CFStringRef name) {
  if (delegate_ == nullptr)
    return;
  // The notification lives on the stack, so a delegate must not keep the pointer after its method
  // returns.
  NSNotification notification(name, this);
  // Names are compared by pointer, not by text, so callers must pass the constants defined above.
  if (name == NSWindowDidBecomeKeyNotification)
    delegate_->windowDidBecomeKey(&notification);
  else if (name == NSWindowDidResignKeyNotification)
    delegate_->windowDidResignKey(&notification);
  else if (name == NSWindowWillCloseNotification)
    delegate_->windowWillClose(&notification);
  else if (name == NSWindowDidResizeNotification)
    delegate_->windowDidResize(&notification);
  else if (name == NSWindowDidMoveNotification)
    delegate_->windowDidMove(&notification);
}
