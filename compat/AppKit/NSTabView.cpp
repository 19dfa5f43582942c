// Tab views.
#include <AppKit/NSTabView.h>

#include <AppKit/AppKitDrawing.h>
#include <AppKit/AppKitText.h>
#include <AppKit/NSFont.h>
#include <AppKit/NSTextView.h>
#include <AppKit/NSWindow.h>

#include <algorithm>
#include <cmath>

namespace {
// Shows one page at a time beside a centred row of tabs. The view holds its items in items_ and
// the shown one's place in selectedIndex_, negative when there is none. Clicks, additions and
// removals all change the page through selectTabViewItemAtIndex, which asks the delegate, ends
// editing, swaps the views and reports back. Tab places aren't stored: rectOfTabAtIndex measures
// the labels afresh for clicks and for lookups by title.
constexpr CGFloat kSide = 7;
constexpr CGFloat kTabArea = 29;
constexpr CGFloat kTabHeight = 22;
} // namespace

// A null identifier is kept as null, because CFRetain and CFRelease don't accept one.
NSTabViewItem::NSTabViewItem(CFTypeRef identifier)
    : identifier_(identifier != nullptr ? CFRetain(identifier) : nullptr) {}

NSTabViewItem::~NSTabViewItem() {
  if (identifier_ != nullptr)
    CFRelease(identifier_);
}

NSRef<CFStringRef> NSTabViewItem::label() const {
  return appkit::stringOf(label_);
}

void NSTabViewItem::setLabel(CFStringRef label) {
  label_ = appkit::unitsOf(label);
}

void NSTabViewItem::setView(NSView *view) {
  NSTabView *owner = tabView_;
  // Only the selected item's view is on screen and has to be swapped at once; for any other item
  // the view is just stored until it is selected.
  const bool shown = owner != nullptr && owner->selectedTabViewItem() == this;
  if (shown && view_)
    view_->removeFromSuperview();
  view_ = NSRef<NSView *>::retain(view);
  if (shown && view != nullptr) {
    owner->addSubview(view);
    view->setFrame(owner->contentRect());
  }
}

NSTabView::~NSTabView() {
  // An item that someone else retains can outlive the tab view, so its pointer back is cleared.
  for (auto &item : items_)
    item->setTabView(nullptr);
}

void NSTabView::addTabViewItem(NSTabViewItem *item) {
  // An item belongs to one tab view at a time; adding it again, even here, does nothing.
  if (item == nullptr || item->tabView() != nullptr)
    return;
  items_.push_back(NSRef<NSTabViewItem *>::retain(item));
  item->setTabView(this);
  // The first item is selected by itself. If the delegate refuses, nothing is selected and the
  // next addition tries index 0 again.
  if (selectedIndex_ < 0)
    selectTabViewItemAtIndex(0);
  setNeedsDisplay(true);
}

void NSTabView::removeTabViewItem(NSTabViewItem *item) {
  const NSInteger index = indexOfTabViewItem(item);
  if (index < 0)
    return;
  // Holds the item through the rest of the method, as erasing it may drop the last other
  // reference.
  NSRef<NSTabViewItem *> keep = items_[static_cast<std::size_t>(index)];
  if (index == selectedIndex_ && item->view() != nullptr)
    item->view()->removeFromSuperview();
  items_.erase(items_.begin() + index);
  item->setTabView(nullptr);
  if (index == selectedIndex_) {
    // Cleared before selecting anew: if item 0 was removed, index 0 would otherwise look already
    // selected and its successor's page would never appear.
    selectedIndex_ = -1;
    if (!items_.empty())
      selectTabViewItemAtIndex(0);
  } else if (index < selectedIndex_) {
    // The same item stays selected at its new place: with the third of three selected, removing
    // the first turns index 2 into 1.
    --selectedIndex_;
  }
}

NSTabViewItem *NSTabView::tabViewItemAtIndex(NSInteger index) const {
  if (index < 0 || index >= numberOfTabViewItems())
    return nullptr;
  return items_[static_cast<std::size_t>(index)].get();
}

NSInteger NSTabView::indexOfTabViewItem(const NSTabViewItem *item) const {
  for (std::size_t index = 0; index < items_.size(); ++index) {
    if (items_[index].get() == item)
      return static_cast<NSInteger>(index);
  }
  return -1;
}

void NSTabView::selectTabViewItemAtIndex(NSInteger index) {
  NSTabViewItem *item = tabViewItemAtIndex(index);
  if (item == nullptr || index == selectedIndex_)
    return;
  // Asked before anything changes, so a refusal leaves the page and the focus as they were.
  if (delegate_ != nullptr && !delegate_->tabViewShouldSelectTabViewItem(this, item))
    return;
  NSTabViewItem *old = selectedTabViewItem();
  // Editing inside the page that goes ends as a focus change would end it, so that the field
  // keeps what was typed; a field that refuses to give up the focus keeps its page.
  if (old != nullptr && old->view() != nullptr && !endEditingInside(old->view()))
    return;
  if (old != nullptr && old->view() != nullptr)
    old->view()->removeFromSuperview();
  // Set before the delegate is told, so that it finds the new selection in place.
  selectedIndex_ = index;
  if (NSView *page = item->view()) {
    addSubview(page);
    // Sized at every showing, because setFrame resizes only the selected page and others miss
    // changes made meanwhile.
    page->setFrame(contentRect());
  }
  setNeedsDisplay(true);
  if (delegate_ != nullptr)
    delegate_->tabViewDidSelectTabViewItem(this, item);
}

// Returns whether the page may go. Without a window, or with the focus outside the page, there is
// nothing to end and the focus is left alone.
bool NSTabView::endEditingInside(NSView *page) {
  NSWindow *owner = window();
  if (owner == nullptr)
    return true;
  NSResponder *focus = owner->firstResponder();
  NSTextView *editor = owner->fieldEditor(false, nullptr);
  // While a field is being edited the focus is on the window's field editor, so the field it edits
  // is the one to look for inside the page.
  if (editor != nullptr && focus == editor && editor->editedClient() != nullptr)
    focus = editor->editedClient();
  auto *focusedView = dynamic_cast<NSView *>(focus);
  if (focusedView == nullptr || !focusedView->isDescendantOf(page))
    return true;
  return owner->makeFirstResponder(nullptr);
}

NSRect NSTabView::contentRect() const {
  const NSRect bounds = this->bounds();
  // A view of 300 by 200 leaves a page of 286 by 164 at (7, 7): 7 points at each side and at y 0,
  // and 29 for the tabs.
  return NSMakeRect(kSide, kSide, std::max<CGFloat>(0, bounds.size.width - 2 * kSide),
                    std::max<CGFloat>(0, bounds.size.height - kSide - kTabArea));
}

// The index must be that of an existing item, since it isn't checked here. Every label is
// measured, whichever tab is wanted, because the row is centred by its total width. In 300 by 200,
// tabs of 60 and 80 start at x 80, so the second lies at x 140 and y 175.
NSRect NSTabView::rectOfTabAtIndex(NSInteger index) const {
  std::vector<CGFloat> widths;
  CGFloat total = 0;
  for (auto &item : items_) {
    const CGFloat width =
        std::ceil(
            appkit::measureText(item->labelUnits(), NSFont::systemFontOfSize(0), 0, true).width) +
        20;
    widths.push_back(width);
    total += width;
  }
  CGFloat x = std::floor((bounds().size.width - total) / 2);
  for (NSInteger position = 0; position < index; ++position)
    x += widths[static_cast<std::size_t>(position)];
  const CGFloat top = bounds().size.height - 3;
  return NSMakeRect(x, top - kTabHeight, widths[static_cast<std::size_t>(index)], kTabHeight);
}

void NSTabView::setFrame(NSRect frame) {
  NSView::setFrame(frame);
  if (NSTabViewItem *item = selectedTabViewItem(); item != nullptr && item->view() != nullptr)
    item->view()->setFrame(contentRect());
}

void NSTabView::mouseDown(NSEvent *event) {
  const NSPoint point = convertPointFromView(event->locationInWindow(), nullptr);
  for (NSInteger index = 0; index < numberOfTabViewItems(); ++index) {
    if (CGRectContainsPoint(rectOfTabAtIndex(index), point)) {
      selectTabViewItemAtIndex(index);
      return;
    }
  }
}

bool NSTabView::locatePartTitled(const std::u16string &title, NSPoint *point) const {
  for (NSInteger index = 0; index < numberOfTabViewItems(); ++index) {
    // The title must match exactly, and the first of several equal labels wins. The point is the
    // tab's middle in this view's coordinates and is left untouched when nothing matches.
    if (items_[static_cast<std::size_t>(index)]->labelUnits() == title) {
      const NSRect rect = rectOfTabAtIndex(index);
      *point = NSPoint{CGRectGetMidX(rect), CGRectGetMidY(rect)};
      return true;
    }
  }
  return false;
}
