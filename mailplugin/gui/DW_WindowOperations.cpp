// What the controller asks of a built dialog window: showing and modal runs, title, position and
// size, the resizing behaviour and placement of the controls, and each kind of control's value.
#include <WebKit/WebKit.h>

#include <cmath>

#include "mailplugin/gui/DW_LayoutMetrics.h"
#include "mailplugin/gui/DW_LayoutNavigation.h"
#include "mailplugin/gui/DW_WindowSupport.h"
#include "mailplugin/gui/DW_Window_Mac.h"
#include "mailplugin/gui/DynamicWindow.h"
#include "mailplugin/text/StringHelpers.h"
#include "mailplugin/text/stringlist.h"
#include "mailplugin/text/ucstringCFString.h"

using dw_window::cfString;
using dw_window::nodeRect;
using dw_window::textOf;

namespace {

// Turns the node's layout flags into an AppKit autoresizing mask, one choice for each axis.
// Expanding wins over moving: a node that is both gets a flexible width and no flexible left
// margin. A node that does neither gets a flexible far margin, so it stays at its left or top. The
// vertical half takes min Y as the top edge, as in a superview whose y grows downwards.
NSAutoresizingMaskOptions maskOf(const DWLayoutObject &node) {
  NSAutoresizingMaskOptions mask = 0;
  mask |= node.expandableRight() ? NSViewWidthSizable
          : node.moveableRight() ? NSViewMinXMargin
                                 : NSViewMaxXMargin;
  mask |= node.expandableDown() ? NSViewHeightSizable
          : node.moveableDown() ? NSViewMinYMargin
                                : NSViewMaxYMargin;
  return mask;
}

// Gives null both for an object of another class and for a null object, so callers can pass the
// result of control() straight in and test only once.
template <typename Class> Class *as(NSObject *object) {
  return dynamic_cast<Class *>(object);
}

// The web view made for a web view node (createWebView), or null. Told by the node's type rather
// than by the object's class, whose description lives in WebKit: a window that shows no web view
// never loads it.
WebView *webViewOf(DWLayoutIterator node, NSObject *control) {
  return node->type() == dwloWebView ? static_cast<WebView *>(control) : nullptr;
}

} // namespace

// Showing, hiding and modal runs.

void DynamicCocoaWindow_Mailvane_Plus::showWindow(bool modal) {
  // Clears the state left by an earlier run, so that a window hidden before can be shown again
  // with the closing flag down.
  isRunningModal_ = false;
  windowShown_ = false;
  windowClosing_ = false;
  // Keeps a reference to the menu that is current now. This happens before the window check, so it
  // is done even when there is no window to show.
  if (needsEditMenu_)
    tabrixMainMenu_ = NSRef<NSMenu *>::retain(NSApp->mainMenu());
  if (!window_)
    return;
  // Holds this object while a handler inside the run may let the controller go.
  NSRef<DynamicCocoaWindow_Mailvane_Plus *> keep =
      NSRef<DynamicCocoaWindow_Mailvane_Plus *>::retain(this);
  // The flag is raised before the run because runModalForWindow returns only when the modal run
  // ends, and hideWindow, called from a handler inside the run, tests the flag to know that there
  // is a run to abort.
  if (modal) {
    isRunningModal_ = true;
    NSApp->runModalForWindow(window_.get());
    isRunningModal_ = false;
  } else {
    window_->makeKeyAndOrderFront(nullptr);
  }
}

// Ends whichever kind of modality is active, session or blocking run, before closing the window.
// The closing flag goes up first, so that whatever runs during these steps already finds it set.
// With no window the flags are still brought up to date.
void DynamicCocoaWindow_Mailvane_Plus::hideWindow() {
  windowClosing_ = true;
  endModalSession();
  if (isRunningModal_) {
    NSApp->abortModal();
    isRunningModal_ = false;
  }
  if (window_)
    window_->close();
  windowShown_ = false;
}

// Starts a session only when neither a modal run nor another session is active, so a second call
// does not nest. The flag is raised even when no session was started, which is why the two methods
// below test the session pointer as well.
void DynamicCocoaWindow_Mailvane_Plus::beginModalSession() {
  if (!isRunningModal_ && !isRunningModalSession_ && window_)
    modalSession_ = NSApp->beginModalSessionForWindow(window_.get());
  isRunningModalSession_ = true;
}

// Handles the events waiting for the session and returns, unlike the blocking run in showWindow.
// The caller has to call it repeatedly between begin and end for the window to stay responsive.
void DynamicCocoaWindow_Mailvane_Plus::runModalSession() {
  if (isRunningModalSession_ && modalSession_ != nullptr)
    NSApp->runModalSession(modalSession_);
}

// Can be called at any time, and hideWindow relies on that. Clearing the pointer keeps a second
// call from ending the same session twice.
void DynamicCocoaWindow_Mailvane_Plus::endModalSession() {
  if (isRunningModalSession_ && modalSession_ != nullptr)
    NSApp->endModalSession(modalSession_);
  modalSession_ = nullptr;
  isRunningModalSession_ = false;
}

void DynamicCocoaWindow_Mailvane_Plus::saveValues(DWLayoutIterator node) {
  // The nodes already hold what the user entered: the event entries store it as it happens.
  (void)node;
}

// Title, position and size.

void DynamicCocoaWindow_Mailvane_Plus::setWindowTitle(CFStringRef title) {
  if (window_ && title != nullptr)
    window_->setTitle(title);
}

// Takes left and top with y counted downwards from the top of the screen, where -1 means centred
// on that axis. The position is limited first to the screen and then to its visible part, and
// turned into AppKit's upward y only at the end. On a 1440 by 900 screen at the origin, a 600 by
// 400 window given -1, -1 gets left 720 - 300 = 420 and top 450 - 200 = 250.
void DynamicCocoaWindow_Mailvane_Plus::setWindowPositionLeft(long left, long top) {
  if (!window_)
    return;
  const NSRect frame = window_->frame();
  const long width = static_cast<long>(frame.size.width);
  const long height = static_cast<long>(frame.size.height);
  // The probe point selects the screen whose frame is used for all the sums below. A coordinate of
  // -1 is not a real position, so 100 stands in for it, which normally falls on the screen at the
  // origin.
  const NSPoint probe = NSMakePoint(left == -1 ? 100 : left, top == -1 ? 100 : top);
  NSRect screenFrame = CGRectZero;
  NSRect visible = CGRectZero;
  for (NSScreen *screen : NSScreen::screens()) {
    if (CGRectContainsPoint(screen->frame(), probe)) {
      screenFrame = screen->frame();
      visible = screen->visibleFrame();
      break;
    }
  }
  const long screenWidth = static_cast<long>(screenFrame.size.width);
  const long screenHeight = static_cast<long>(screenFrame.size.height);
  const long screenX = static_cast<long>(screenFrame.origin.x);
  const long screenY = static_cast<long>(screenFrame.origin.y);
  if (left == -1)
    left = (screenWidth / 2 - width / 2) + screenX;
  if (top == -1)
    top = (screenHeight / 2 - height / 2) + screenY;
  if (left > screenX + (screenWidth - width))
    left = screenX + (screenWidth - width);
  if (top > screenY + (screenHeight - height))
    top = screenY + (screenHeight - height);
  // The visible edges leave out the menu bar and the Dock. With a screen height of 900 and a
  // visible area starting at y 70 and 805 high, the lowest bottom edge is 900 - 70 = 830 and the
  // smallest top is 900 - 70 - 805 = 25.
  const long visibleRight = static_cast<long>(visible.origin.x + visible.size.width);
  const long visibleBottom = static_cast<long>(screenFrame.size.height - visible.origin.y);
  if (left + width > visibleRight)
    left = visibleRight - width;
  if (top + height > visibleBottom)
    top = visibleBottom - height;
  // The left and top limits come last, so they win when the window is larger than the visible
  // area: its top left corner stays in view and the excess runs off at the right and bottom.
  left = std::max(left, static_cast<long>(visible.origin.x));
  top = std::max(
      top, static_cast<long>(screenFrame.size.height - visible.origin.y - visible.size.height));
  window_->setFrameOrigin(NSMakePoint(-1, -1));
  // AppKit measures y from the bottom, so a top of 250 on a screen 900 high becomes a top left
  // point at y 650.
  window_->setFrameTopLeftPoint(
      NSMakePoint(static_cast<CGFloat>(left), static_cast<CGFloat>(screenHeight - top)));
}

long DynamicCocoaWindow_Mailvane_Plus::getWindowPositionLeft() {
  if (!window_)
    return 0;
  // Only the origin of the converted rectangle is used, so its size of 10 by 10 has no effect on
  // the result.
  return static_cast<long>(window_->convertRectToScreen(NSMakeRect(0, 0, 10, 10)).origin.x);
}

// The reverse of the flip in setWindowPositionLeft. A window 400 high at y 250 has its top edge at
// 650, and on a screen 900 high that gives 900 - 650 = 250. A window that is on no screen has no
// height to subtract from, so the result is then the negated AppKit y.
long DynamicCocoaWindow_Mailvane_Plus::getWindowPositionTop() {
  if (!window_)
    return 0;
  NSScreen *screen = window_->screen();
  const CGFloat screenHeight = screen != nullptr ? screen->frame().size.height : 0;
  const NSRect topEdge =
      window_->convertRectToScreen(NSMakeRect(0, window_->frame().size.height, 10, 10));
  return static_cast<long>(screenHeight - topEdge.origin.y);
}

// Width and height are those of the whole frame, title bar included, while setWindowSize takes a
// content size. With a content height of 300 and a title bar of 22 the height reported is 322, and
// passing that back to setWindowSize would make the content 22 taller.
long DynamicCocoaWindow_Mailvane_Plus::getWindowWidth() {
  return window_ ? static_cast<long>(window_->frame().size.width) : 0;
}

long DynamicCocoaWindow_Mailvane_Plus::getWindowHeight() {
  return window_ ? static_cast<long>(window_->frame().size.height) : 0;
}

// Sets the size of the content area, not of the frame. A width or height of zero or less leaves
// that dimension alone: with content of 400 by 300, a size of 500 by 0 becomes a change of 100 by
// 0 for setRelativeWindowSize.
void DynamicCocoaWindow_Mailvane_Plus::setWindowSize(CGSize size) {
  if (!window_)
    return;
  const NSRect content = window_->contentRectForFrameRect(window_->frame());
  CGSize change = CGSizeMake(0, 0);
  if (size.width > 0)
    change.width = size.width - content.size.width;
  if (size.height > 0)
    change.height = size.height - content.size.height;
  setRelativeWindowSize(change);
}

// Adds the change to the content size, so negative values shrink the window. The frame is then
// derived from the content, which keeps the title bar out of the sums. AppKit's y grows upwards,
// so keeping the top edge means moving the origin: a frame at y 200 that grows from 322 to 372
// ends up at y 200 + 322 - 372 = 150.
void DynamicCocoaWindow_Mailvane_Plus::setRelativeWindowSize(CGSize size) {
  if (!window_)
    return;
  const NSRect frame = window_->frame();
  NSRect content = window_->contentRectForFrameRect(frame);
  content.size.width += size.width;
  content.size.height += size.height;
  NSRect newFrame = window_->frameRectForContentRect(content);
  // Keeps the top edge where it is.
  newFrame.origin.y = frame.origin.y + frame.size.height - newFrame.size.height;
  newFrame.origin.x = frame.origin.x;
  // The limits first, so that the new frame is not held to the old ones.
  window_->setContentMinSize(content.size);
  // The new content size becomes the minimum, so the user can enlarge the window but not shrink it
  // below this size. A direction in which the layout does not resize gets the same value as its
  // maximum and is thereby fixed. Without a layout both directions are fixed.
  const bool right = layout_ != nullptr && layout_->resizableRight();
  const bool down = layout_ != nullptr && layout_->resizableDown();
  window_->setContentMaxSize(
      NSMakeSize(right ? 2000 : content.size.width, down ? 2000 : content.size.height));
  window_->setFrame(newFrame, true);
}

// Resizing behaviour and placement of the controls.

void DynamicCocoaWindow_Mailvane_Plus::setMaskOnView(NSView *view, NSAutoresizingMaskOptions mask,
                                                     bool resizesSubviews) {
  if (view == nullptr)
    return;
  view->setAutoresizingMask(mask);
  // False leaves the view's present setting as it is and does not switch subview resizing off.
  if (resizesSubviews)
    view->setAutoresizesSubviews(true);
}

// Applies the mask of one node and goes down through tab pages and boxes, so a call for the root
// box covers the controls nested in it. Which object takes the mask depends on the control: some
// are wrapped in a scroll view or a box kept under the node's ID plus an offset.
void DynamicCocoaWindow_Mailvane_Plus::setResizingMask(DWLayoutIterator node) {
  const NSAutoresizingMaskOptions mask = maskOf(*node);
  const long objectID = node->objectID();
  switch (node->type()) {
  case dwloButton:
  case dwloSmallButton:
  case dwloCheckBox:
  case dwloRadioButton:
    if (auto *button = as<NSControl>(control(objectID))) {
      button->setAutoresizingMask(mask);
      // For these button kinds the node's enabled state is carried over along with the mask.
      button->setEnabled(node->enabled());
    }
    return;
  case dwloLabel:
  case dwloComboBox:
  case dwloProgressBar:
  case dwloSeparator:
  case dwloPicture:
  case dwloSlider:
  case dwloWebView:
  case dwloCameraView:
    setMaskOnView(as<NSView>(control(objectID)), mask, false);
    return;
  case dwloEdit:
    // The scroll view is what sits in the layout, so it takes the node's mask. The text view
    // inside it just fills the scroll view in both directions, whatever the node's flags say.
    if (node->hasFeature(dwFeatureEditMultiLine)) {
      setMaskOnView(as<NSView>(control(objectID + kMultiLineEditScrollKeyOffset)), mask, false);
      setMaskOnView(as<NSView>(control(objectID)), NSViewWidthSizable | NSViewHeightSizable, false);
    } else {
      setMaskOnView(as<NSView>(control(objectID)), mask, false);
    }
    return;
  case dwloListBox:
    // Same split as for a multi-line edit: the outer scroll view follows the layout and the table
    // fills it.
    setMaskOnView(as<NSView>(control(objectID + kListBoxScrollKeyOffset)), mask, false);
    setMaskOnView(as<NSView>(control(objectID)), NSViewWidthSizable | NSViewHeightSizable, false);
    return;
  case dwloRadioGroup:
    // The mask goes to the box around the radio buttons, and subview resizing is switched on so
    // that the content of the box can follow it.
    setMaskOnView(as<NSView>(control(objectID + kRadioGroupBoxKeyOffset)), mask, true);
    return;
  case dwloTabControl: {
    // A tab control without pages is left as it is, and the tab view itself gets no mask either.
    if (!dw_layout::hasChildren(node))
      return;
    auto *tabView = as<NSTabView>(control(objectID));
    NSInteger index = 0;
    for (DWLayoutIterator page : dw_layout::Children(node)) {
      // Each page is brought to the front before the masks of its view and children are set. This
      // changes the selection, which is why the right page has to be selected again after the
      // loop.
      if (tabView != nullptr)
        tabView->selectTabViewItemAtIndex(index);
      if (auto *item = as<NSTabViewItem>(control(page->objectID())))
        setMaskOnView(item->view(), maskOf(*page), true);
      for (DWLayoutIterator child : dw_layout::Children(page))
        setResizingMask(child);
      ++index;
    }
    if (tabView != nullptr) {
      // The node's value counts pages from 1 while the tab view counts from 0: value 3 selects
      // index 2, and a value of 0 or less selects the first page.
      tabView->selectTabViewItemAtIndex(node->value() >= 1 ? node->value() - 1 : 0);
      setMaskOnView(tabView, mask, true);
    }
    return;
  }
  case dwloHBox:
  case dwloVBox:
    if (!dw_layout::hasChildren(node))
      return;
    // Only a box with a border is treated as a view of its own. A plain box just arranges its
    // children, so the work for it is the descent below.
    if (node->hasFeature(dwFeatureBoxBorder))
      setMaskOnView(as<NSView>(control(objectID)), mask, true);
    for (DWLayoutIterator child : dw_layout::Children(node))
      setResizingMask(child);
    return;
  default:
    return;
  }
}

// Finds the view whose frame stands for the node and how much larger that frame is than the node's
// rectangle. positionLayoutObject adds these margins and getLayoutObjectBounds takes them off
// again, so a margin changed here stays consistent in both. Null means that the node has no view
// to place.
NSView *DynamicCocoaWindow_Mailvane_Plus::placedViewOf(DWLayoutIterator node,
                                                       NSRect *grownBy) const {
  // grownBy holds how far the frame reaches past the node's rectangle: left, top, right, bottom.
  *grownBy = CGRectZero;
  const long objectID = node->objectID();
  auto set = [&](CGFloat left, CGFloat top, CGFloat right, CGFloat bottom) {
    *grownBy = NSMakeRect(left, top, right, bottom);
  };
  switch (node->type()) {
  case dwloTabControl:
  case dwloButton:
    set(6, 6, 6, 6);
    return as<NSView>(control(objectID));
  case dwloSmallButton:
    // Grown by 2, then moved 1 left and up.
    set(3, 3, 1, 1);
    return as<NSView>(control(objectID));
  case dwloEdit:
    // A multi-line edit is placed by its scroll view, which matches the node's rectangle exactly.
    // Only the single-line field reaches 2 past it above and below.
    if (node->hasFeature(dwFeatureEditMultiLine))
      return as<NSView>(control(objectID + kMultiLineEditScrollKeyOffset));
    set(0, 2, 0, 2);
    return as<NSView>(control(objectID));
  case dwloComboBox:
    if (node->hasFeature(dwFeatureComboBoxEditable))
      set(0, 2, 0, 2);
    else
      set(3, 3, 3, 3);
    return as<NSView>(control(objectID));
  case dwloRadioGroup:
    return as<NSView>(control(objectID + kRadioGroupBoxKeyOffset));
  case dwloListBox:
    return as<NSView>(control(objectID + kListBoxScrollKeyOffset));
  case dwloHBox:
  case dwloVBox:
    // A box without a border has no view, so its callers skip it.
    if (!node->hasFeature(dwFeatureBoxBorder))
      return nullptr;
    // A tab page's key holds its tab item: the page's view is what moves.
    if (auto *item = as<NSTabViewItem>(control(objectID)))
      return item->view();
    return as<NSView>(control(objectID));
  case dwloLabel:
  case dwloCheckBox:
  case dwloRadioButton:
  case dwloProgressBar:
  case dwloSeparator:
  case dwloPicture:
  case dwloSlider:
  case dwloWebView:
  case dwloCameraView:
    return as<NSView>(control(objectID));
  default:
    return nullptr;
  }
}

void DynamicCocoaWindow_Mailvane_Plus::positionLayoutObject(DWLayoutIterator node) {
  NSRect grownBy;
  NSView *view = placedViewOf(node, &grownBy);
  if (view == nullptr)
    return;
  NSRect rect = nodeRect(*node);
  // A tab page's view covers the page area around its content, so the rectangle is widened by the
  // tab spacing. With left 10, top 5, right 10 and bottom 8, a rectangle at 30, 40 of 200 by 100
  // becomes one at 20, 45 of 220 by 108.
  if (node->isBox() && node->hasFeature(dwFeatureBoxTabPage)) {
    int32_t pageLeft = 0, pageTop = 0, pageRight = 0, pageBottom = 0;
    getLayoutObjectSpacing(dwSpaceTabTopLeft, &pageLeft, &pageTop);
    getLayoutObjectSpacing(dwSpaceTabBottomRight, &pageRight, &pageBottom);
    rect.origin.x -= pageLeft;
    rect.origin.y += pageTop;
    rect.size.width += pageLeft + pageRight;
    rect.size.height += pageBottom;
  }
  // Moves the origin out by the left and top margins and enlarges the size by both margins of each
  // axis. A button node at 20, 20 of 80 by 20 with margins of 6 gets a frame at 14, 14 of 92 by
  // 32.
  rect.origin.x -= grownBy.origin.x;
  rect.origin.y -= grownBy.origin.y;
  rect.size.width += grownBy.origin.x + grownBy.size.width;
  rect.size.height += grownBy.origin.y + grownBy.size.height;
  view->setFrame(rect);
}

// Reports the node's rectangle by taking the margins of placedViewOf off the view's frame. The
// result is in the superview's coordinates, or on request has its origin on the screen with y
// counted downwards. When there is no view it returns false and leaves the bounds zero.
bool DynamicCocoaWindow_Mailvane_Plus::getLayoutObjectBounds(DWLayoutIterator node, CGRect *bounds,
                                                             bool convertingToGlobal) {
  if (bounds == nullptr)
    return false;
  *bounds = CGRectZero;
  NSRect grownBy;
  // A radio group is measured by the buttons themselves and not by the box around them.
  // placedViewOf is not called in that case, so the margins have to be zeroed below before they
  // are used.
  NSView *view = node->type() == dwloRadioGroup ? as<NSView>(control(node->objectID()))
                                                : placedViewOf(node, &grownBy);
  if (node->type() == dwloRadioGroup)
    grownBy = CGRectZero;
  if (view == nullptr)
    return false;
  NSRect frame = view->frame();
  frame.origin.x += grownBy.origin.x;
  frame.origin.y += grownBy.origin.y;
  frame.size.width -= grownBy.origin.x + grownBy.size.width;
  frame.size.height -= grownBy.origin.y + grownBy.size.height;
  *bounds = frame;
  // Only the origin is replaced; the size stays as computed above. The conversion goes from view
  // to window to screen, and adding the height turns the bottom edge into the top edge. With a
  // bottom at 600, a height of 20 and a screen 900 high, y becomes 620 and then 900 - 620 = 280.
  // If no screen contains the point, y stays in AppKit's upward direction.
  if (convertingToGlobal && window_) {
    NSRect inWindow = view->convertRectToView(view->bounds(), nullptr);
    NSRect onScreen = window_->convertRectToScreen(inWindow);
    bounds->origin.x = onScreen.origin.x;
    bounds->origin.y = onScreen.origin.y + bounds->size.height;
    for (NSScreen *screen : NSScreen::screens()) {
      if (CGRectContainsPoint(screen->frame(), bounds->origin)) {
        bounds->origin.y = screen->frame().size.height - bounds->origin.y;
        break;
      }
    }
  }
  return true;
}

void DynamicCocoaWindow_Mailvane_Plus::setControlEnabled(DWLayoutIterator node, bool enabled) {
  NSObject *object = control(node->objectID());
  // A tab view is not an NSControl, so its own class supplies the enabled state. Any other view is
  // only redrawn.
  if (auto *asControl = as<NSControl>(object))
    asControl->setEnabled(enabled);
  else if (auto *tabView = as<CustomTabView_Mailvane_Plus>(object))
    tabView->setEnabled(enabled);
  if (auto *view = as<NSView>(object))
    view->setNeedsDisplay(true);
}

void DynamicCocoaWindow_Mailvane_Plus::setControlVisible(DWLayoutIterator node, bool visible) {
  if (auto *view = as<NSView>(control(node->objectID())))
    view->setHidden(!visible);
}

void DynamicCocoaWindow_Mailvane_Plus::setKeyboardFocusToControl(DWLayoutIterator node) {
  auto *view = as<NSView>(control(node->objectID()));
  if (view != nullptr && window_)
    window_->makeFirstResponder(view);
}

// Tabs are counted from 1 here, so tab 1 selects index 0. The number is not checked, so the caller
// must keep it between 1 and the number of pages.
void DynamicCocoaWindow_Mailvane_Plus::showTab(long tab, DWLayoutIterator tabControl) {
  if (auto *tabView = as<NSTabView>(control(tabControl->objectID())))
    tabView->selectTabViewItemAtIndex(tab - 1);
}

// Control values.

void DynamicCocoaWindow_Mailvane_Plus::updateButtonLabel(DWLayoutIterator node) {
  auto *button = as<NSButton>(control(node->objectID()));
  NSRef<CFStringRef> text = cfString(node->text());
  // When no string could be made from the node's text, the button keeps its old title.
  if (button != nullptr && text) {
    button->setTitle(text.get());
    button->setNeedsDisplay(true);
  }
}

void DynamicCocoaWindow_Mailvane_Plus::updateLabelText(DWLayoutIterator node) {
  auto *label = as<NSTextField>(control(node->objectID()));
  NSRef<CFStringRef> text = cfString(node->text());
  if (label != nullptr && text) {
    label->setStringValue(text.get());
    label->setNeedsDisplay(true);
  }
}

// Copies from the control to the node. A multi-line edit keeps its text as lines in the node's
// items, a single-line field in the node's text. The items are cleared first because the helper
// appends, and the old lines would otherwise remain in front.
void DynamicCocoaWindow_Mailvane_Plus::copyEditText(DWLayoutIterator node) {
  NSObject *object = control(node->objectID());
  if (node->hasFeature(dwFeatureEditMultiLine)) {
    if (auto *text = as<NSTextView>(object)) {
      node->mutableItems().clear();
      stringlistAppendLines(&node->mutableItems(), textOf(text->string().get()), false);
    }
  } else if (auto *field = as<NSTextField>(object)) {
    node->mutableText() = textOf(field->stringValue().get());
  }
}

// The opposite of copyEditText: the lines in the items are joined into one string for a text view,
// and a single-line field takes the node's text.
void DynamicCocoaWindow_Mailvane_Plus::updateEditText(DWLayoutIterator node) {
  NSObject *object = control(node->objectID());
  if (node->hasFeature(dwFeatureEditMultiLine)) {
    auto *text = as<NSTextView>(object);
    NSRef<CFStringRef> string =
        cfString(stringlistJoinWithLineEnding(node->items(), StringLineEndingType(1)));
    if (text != nullptr && string) {
      text->setString(string.get());
      text->setNeedsDisplay(true);
    }
  } else if (auto *field = as<NSTextField>(object)) {
    if (NSRef<CFStringRef> string = cfString(node->text())) {
      field->setStringValue(string.get());
      field->setNeedsDisplay(true);
    }
  }
}

// Inserts at the insertion point, replacing any selection, and then copies the result back so that
// the node matches the control.
void DynamicCocoaWindow_Mailvane_Plus::insertText(CFStringRef text, DWLayoutIterator edit) {
  if (text == nullptr)
    return;
  NSObject *object = control(edit->objectID());
  if (edit->hasFeature(dwFeatureEditMultiLine)) {
    if (auto *view = as<NSTextView>(object)) {
      view->insertString(text);
      copyEditText(edit);
      view->setNeedsDisplay(true);
    }
  } else if (auto *field = as<NSTextField>(object)) {
    // A text field has an editor only while it is being edited. Otherwise nothing is inserted, and
    // the node just takes over the field's present text.
    if (NSTextView *editor = field->currentEditor())
      editor->insertString(text);
    edit->mutableText() = textOf(field->stringValue().get());
    field->setNeedsDisplay(true);
  }
}

// Goes by the class of the control and not by the node's features. Only the control is emptied;
// the text or items stored in the node are not changed here.
void DynamicCocoaWindow_Mailvane_Plus::clearEditText(DWLayoutIterator node) {
  NSObject *object = control(node->objectID());
  if (auto *text = as<NSTextView>(object)) {
    text->setString(CFSTR(""));
    text->setNeedsDisplay(true);
  } else if (auto *field = as<NSTextField>(object)) {
    field->setStringValue(CFSTR(""));
    field->setNeedsDisplay(true);
  }
}

bool DynamicCocoaWindow_Mailvane_Plus::isCheckBoxChecked(DWLayoutIterator node) {
  auto *button = as<NSButton>(control(node->objectID()));
  // Only the on state counts as checked. The mixed state and a control that is not a button both
  // give false.
  return button != nullptr && button->state() == NSOnState;
}

void DynamicCocoaWindow_Mailvane_Plus::updateCheckBoxChecked(DWLayoutIterator node) {
  if (auto *button = as<NSButton>(control(node->objectID()))) {
    button->setState(node->value() != 0 ? NSOnState : NSOffState);
    button->setNeedsDisplay(true);
  }
}

// The value is the index of the selected row, counted from 0. NSMatrix itself reports -1 when
// nothing is selected, so -1 stands both for that and for a node without a matrix.
long DynamicCocoaWindow_Mailvane_Plus::getRadioGroupValue(DWLayoutIterator node) {
  auto *matrix = as<NSMatrix>(control(node->objectID()));
  return matrix != nullptr ? matrix->selectedRow() : -1;
}

void DynamicCocoaWindow_Mailvane_Plus::updateRadioGroupValue(DWLayoutIterator node) {
  if (auto *matrix = as<NSMatrix>(control(node->objectID()))) {
    matrix->selectCellAtRowColumn(node->value(), 0);
    matrix->setNeedsDisplay(true);
  }
}

bool DynamicCocoaWindow_Mailvane_Plus::isRadioButtonChecked(DWLayoutIterator node) {
  return isCheckBoxChecked(node);
}

// The controller's items are the object IDs of its buttons written as decimal numbers, and its
// value is an index into them. With items 101, 102, 103 and value 1, button 102 is switched on and
// the other two off. A value outside the list selects ID 0, which switches off the buttons with
// any other ID.
void DynamicCocoaWindow_Mailvane_Plus::setRadioButtons(DWLayoutIterator radioController) {
  const ucstringlist &items = radioController->items();
  if (items.empty())
    return;
  const int32_t value = radioController->value();
  const long selectedID =
      value >= 0 && size_t(value) < items.size() ? stringToInteger(items[size_t(value)], 10) : 0;
  for (const ucstring &item : items) {
    const long buttonID = stringToInteger(item, 10);
    if (auto *button = as<NSButton>(control(buttonID))) {
      button->setState(buttonID == selectedID ? NSOnState : NSOffState);
      button->setNeedsDisplay(true);
    }
  }
}

// The two kinds of combo box are read in opposite directions. In a pop-up the selected index
// decides and the text is looked up from it, empty when nothing is selected. In an editable box
// the typed text decides and the index is searched for in the items.
void DynamicCocoaWindow_Mailvane_Plus::getComboBoxValue(DWLayoutIterator node) {
  NSObject *object = control(node->objectID());
  if (auto *popUp = as<NSPopUpButton>(object)) {
    node->setValue(static_cast<int32_t>(popUp->indexOfSelectedItem()));
    const int32_t index = node->value();
    node->mutableText() = index >= 0 && size_t(index) < node->items().size()
                              ? node->items()[size_t(index)]
                              : ucstring();
  } else if (auto *comboBox = as<NSComboBox>(object)) {
    node->mutableText() = textOf(comboBox->stringValue().get());
    node->setValue(stringlistIndexOfString(node->items(), node->text(), false));
  }
}

void DynamicCocoaWindow_Mailvane_Plus::updateComboBoxSelection(DWLayoutIterator node) {
  NSObject *object = control(node->objectID());
  if (auto *popUp = as<NSPopUpButton>(object)) {
    // An index of -1 clears the selection of a pop-up.
    popUp->selectItemAtIndex(node->value());
    popUp->setNeedsDisplay(true);
  } else if (auto *comboBox = as<NSComboBox>(object)) {
    const int32_t index = node->value();
    const ucstringlist &items = node->items();
    // Text in the node takes precedence over its index, because an editable box may show something
    // that is not in the list. With neither text nor a valid index the box keeps what it shows.
    if (!node->text().empty()) {
      if (NSRef<CFStringRef> text = cfString(node->text()))
        comboBox->setStringValue(text.get());
    } else if (index >= 0 && size_t(index) < items.size()) {
      if (NSRef<CFStringRef> text = cfString(items[size_t(index)]))
        comboBox->setStringValue(text.get());
    }
    comboBox->setNeedsDisplay(true);
  }
}

// Takes over only the text and leaves the node's value alone, unlike getComboBoxValue.
void DynamicCocoaWindow_Mailvane_Plus::copyComboBoxText(DWLayoutIterator node) {
  NSObject *object = control(node->objectID());
  if (auto *popUp = as<NSPopUpButton>(object))
    node->mutableText() = textOf(popUp->titleOfSelectedItem().get());
  else if (auto *comboBox = as<NSComboBox>(object))
    node->mutableText() = textOf(comboBox->stringValue().get());
}

// Applies to editable boxes only; a pop-up shows one of its items and is changed through
// updateComboBoxSelection.
void DynamicCocoaWindow_Mailvane_Plus::updateComboBoxText(DWLayoutIterator node) {
  auto *comboBox = as<NSComboBox>(control(node->objectID()));
  NSRef<CFStringRef> text = cfString(node->text());
  if (comboBox != nullptr && text) {
    comboBox->setStringValue(text.get());
    comboBox->setNeedsDisplay(true);
  }
}

// A pop-up owns its menu items, while an editable box takes its rows from the list in its info
// object. A change to that list is followed by reset() and then reloadData(), here as in the add
// and remove methods below, so that the box does not go on showing old rows. The node's own items
// are not touched.
void DynamicCocoaWindow_Mailvane_Plus::clearComboBox(DWLayoutIterator node) {
  NSObject *object = control(node->objectID());
  if (auto *popUp = as<NSPopUpButton>(object)) {
    popUp->removeAllItems();
  } else if (auto *comboBox = as<NSComboBox>(object)) {
    ComboBoxInfo_Mailvane_Plus *info = infoOf(comboBox);
    if (info == nullptr)
      return;
    comboBox->setStringValue(CFSTR(""));
    info->items().clear();
    info->reset();
    comboBox->reloadData();
  }
}

void DynamicCocoaWindow_Mailvane_Plus::addTextToComboBox(CFStringRef text, DWLayoutIterator node) {
  if (text == nullptr)
    return;
  NSObject *object = control(node->objectID());
  if (auto *popUp = as<NSPopUpButton>(object)) {
    // NSPopUpButton removes an existing item of the same title before it adds the new one, so a
    // repeated text moves to the end of a pop-up. The list of an editable box below keeps
    // duplicates.
    popUp->addItemWithTitle(text);
  } else if (auto *comboBox = as<NSComboBox>(object)) {
    ComboBoxInfo_Mailvane_Plus *info = infoOf(comboBox);
    if (info == nullptr)
      return;
    // The list holds its own reference, so the caller may release the text after the call.
    info->items().push_back(NSRef<CFStringRef>::retain(text));
    info->reset();
    comboBox->reloadData();
  }
}

void DynamicCocoaWindow_Mailvane_Plus::addItemsToComboBox(const ucstringlist &items,
                                                          DWLayoutIterator node) {
  for (const ucstring &item : items) {
    if (NSRef<CFStringRef> text = cfString(item))
      addTextToComboBox(text.get(), node);
  }
}

void DynamicCocoaWindow_Mailvane_Plus::removeItemFromComboBox(long index, DWLayoutIterator node) {
  NSObject *object = control(node->objectID());
  if (auto *popUp = as<NSPopUpButton>(object)) {
    // An index outside the menu is ignored, as it is for the editable box below. The node's items
    // stay as they are, so a caller that indexes them has to remove the entry there too.
    if (index >= 0 && index < popUp->numberOfItems())
      popUp->removeItemAtIndex(index);
  } else if (auto *comboBox = as<NSComboBox>(object)) {
    ComboBoxInfo_Mailvane_Plus *info = infoOf(comboBox);
    if (info == nullptr || index < 0 || size_t(index) >= info->items().size())
      return;
    info->items().erase(info->items().begin() + index);
    info->reset();
    comboBox->reloadData();
  }
}

void DynamicCocoaWindow_Mailvane_Plus::reloadListBox(DWLayoutIterator node) {
  if (auto *table = as<NSTableView>(control(node->objectID())))
    table->reloadData();
}

long DynamicCocoaWindow_Mailvane_Plus::getListBoxSelectedItemCount(DWLayoutIterator node) {
  auto *table = as<NSTableView>(control(node->objectID()));
  return table != nullptr ? table->numberOfSelectedRows() : 0;
}

// Gives the texts of the selected rows in row order, and an empty array when there is no table or
// no selection. The texts come from the node's items, so these must be in step with the table's
// rows.
NSRef<CFArrayRef> DynamicCocoaWindow_Mailvane_Plus::getListBoxSelectedItems(DWLayoutIterator node) {
  CFMutableArrayRef texts = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  if (auto *table = as<NSTableView>(control(node->objectID()))) {
    const ucstringlist &items = node->items();
    for (NSInteger row = 0; row < table->numberOfRows(); ++row) {
      if (!table->isRowSelected(row))
        continue;
      NSRef<CFStringRef> text =
          cfString(size_t(row) < items.size() ? items[size_t(row)] : ucstring());
      // A selected row without a usable text still adds an empty string, so the array has as many
      // entries as there are selected rows.
      CFArrayAppendValue(texts, text ? text.get() : CFSTR(""));
    }
  }
  // The create call already returned an owned reference, so it is adopted and not retained again,
  // which would leak the array.
  return NSRef<CFArrayRef>::adopt(texts);
}

long DynamicCocoaWindow_Mailvane_Plus::getListBoxSelection(DWLayoutIterator node,
                                                           long fromLastSelection) {
  // To walk through a multiple selection, pass each result back in. With rows 2 and 5 selected, -1
  // gives 2, 2 gives 5, and 5 gives -1, which ends the walk.
  auto *table = as<NSTableView>(control(node->objectID()));
  if (table == nullptr)
    return -1;
  // After a row, the next selected row; from -1, the first.
  for (NSInteger row = std::max<long>(fromLastSelection + 1, 0); row < table->numberOfRows();
       ++row) {
    if (table->isRowSelected(row))
      return row;
  }
  return -1;
}

void DynamicCocoaWindow_Mailvane_Plus::setListBoxSelection(DWLayoutIterator node) {
  auto *table = as<NSTableView>(control(node->objectID()));
  if (table == nullptr)
    return;
  // A negative value clears the selection. Otherwise the single row replaces the present
  // selection, since the false below means not extending it.
  if (node->value() < 0) {
    table->deselectAll(nullptr);
  } else {
    NSRef<NSIndexSet *> rows = NSIndexSet::indexSetWithIndex(NSUInteger(node->value()));
    table->selectRowIndexes(rows.get(), false);
  }
  table->setNeedsDisplay(true);
}

void DynamicCocoaWindow_Mailvane_Plus::removeSelectedItemsFromListBox(DWLayoutIterator node) {
  auto *table = as<NSTableView>(control(node->objectID()));
  if (table == nullptr)
    return;
  ucstringlist &items = node->mutableItems();
  // Runs from the last row to the first so that erasing an item does not shift those still to be
  // checked. With rows 1 and 3 selected, 3 goes first and 1 is still at its place; the other way
  // round, the item of row 3 would have moved to 2. The table is reloaded only afterwards, because
  // the loop still reads its selection by the old row numbers.
  for (NSInteger row = table->numberOfRows() - 1; row >= 0; --row) {
    if (table->isRowSelected(row) && size_t(row) < items.size())
      items.erase(items.begin() + row);
  }
  table->reloadData();
  table->setNeedsDisplay(true);
}

// An indeterminate bar has no meaningful position and gives 0. Otherwise the fraction is cut off,
// so 42.7 is stored as 42.
void DynamicCocoaWindow_Mailvane_Plus::getProgressBarValue(DWLayoutIterator node) {
  if (auto *bar = as<NSProgressIndicator>(control(node->objectID())))
    node->setValue(bar->isIndeterminate() ? 0 : static_cast<int32_t>(bar->doubleValue()));
}

void DynamicCocoaWindow_Mailvane_Plus::setProgressBarValue(DWLayoutIterator node) {
  auto *bar = as<NSProgressIndicator>(control(node->objectID()));
  if (bar == nullptr)
    return;
  dw_window::showProgressValue(bar, node->value());
  bar->setNeedsDisplay(true);
}

void DynamicCocoaWindow_Mailvane_Plus::updateWebViewURL(DWLayoutIterator node) {
  auto *web = webViewOf(node, control(node->objectID()));
  NSRef<CFStringRef> url = cfString(node->text());
  // Setting the main frame's URL starts loading the page. When no string could be made from the
  // node's text, the present page stays.
  if (web != nullptr && url) {
    web->setMainFrameURL(url.get());
    web->setNeedsDisplay(true);
  }
}

void DynamicCocoaWindow_Mailvane_Plus::updateWebViewContent(DWLayoutIterator node) {
  auto *web = webViewOf(node, control(node->objectID()));
  if (web == nullptr)
    return;
  // The content to show is held as lines in the node's items, whereas updateWebViewURL takes the
  // address from the node's text.
  dw_window::loadWebViewLines(web, node->items());
  web->setNeedsDisplay(true);
}

void DynamicCocoaWindow_Mailvane_Plus::printWebView(DWLayoutIterator node) {
  auto *web = webViewOf(node, control(node->objectID()));
  if (web == nullptr)
    return;
  // Prints the main frame's document view, which is the whole page, and not the web view, which
  // shows only the part scrolled into sight. The operation runs to its end before the method
  // returns.
  NSRef<NSPrintOperation *> operation = NSPrintOperation::printOperationWithView(
      web->mainFrame()->documentView(), NSPrintInfo::sharedPrintInfo());
  if (operation)
    operation->runOperation();
}
