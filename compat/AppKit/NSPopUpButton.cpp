// Pop-up buttons: their items are a menu whose choices come back here.
#include <AppKit/NSPopUpButton.h>

#include <AppKit/AppKitText.h>

namespace {
// Keeps a menu, a selected index and the button's displayed text in step. Items added here target
// the button with a private selector, so a choice in the menu arrives in performAction, which
// selects the item and then sends the button's own action; chooseByUser does the same from a
// title. An index of -1 means no selection, and items removed directly from the menu would leave
// the index stale.
const SEL kItemChosen = "_popUpItemAction:";
}

NSPopUpButton::NSPopUpButton(NSRect frame, bool pullsDown)
    : NSButton(frame), menu_(NSObject::make<NSMenu>(CFSTR(""))), pullsDown_(pullsDown) {}

void NSPopUpButton::addItemWithTitle(CFStringRef title) {
  // The platform keeps titles unique: an item of the same title is replaced.
  if (NSMenuItem *existing = menu_->itemWithTitle(title))
    removeItemAtIndex(menu_->indexOfItem(existing));
  NSMenuItem *item = menu_->addItemWithTitle(title, kItemChosen, CFSTR(""));
  item->setTarget(this);
  // Covers the first item added, and also a replacement that has just removed the only item.
  if (selectedIndex_ < 0)
    selectItemAtIndex(0);
}

void NSPopUpButton::removeAllItems() {
  menu_->removeAllItems();
  selectedIndex_ = -1;
  setStringUnits(u"");
}

void NSPopUpButton::removeItemAtIndex(NSInteger index) {
  if (index < 0 || index >= numberOfItems())
    return;
  menu_->removeItemAtIndex(index);
  // Losing the selected item falls back to the first one, or to none. Removing an earlier item
  // moves the index: with 3 selected, removing 1 leaves 2, the same item, so the text needs no
  // change.
  if (selectedIndex_ == index)
    selectItemAtIndex(numberOfItems() > 0 ? 0 : -1);
  else if (selectedIndex_ > index)
    --selectedIndex_;
}

void NSPopUpButton::selectItemAtIndex(NSInteger index) {
  // An index out of range clears the selection and the text.
  selectedIndex_ = index >= 0 && index < numberOfItems() ? index : -1;
  NSMenuItem *item = selectedItem();
  setStringUnits(item != nullptr ? item->titleUnits() : std::u16string());
}

NSRef<CFStringRef> NSPopUpButton::titleOfSelectedItem() const {
  NSMenuItem *item = selectedItem();
  return item != nullptr ? item->title() : nullptr;
}

void NSPopUpButton::mouseDown(NSEvent *event) {
  (void)event;
  if (isEnabled())
    menu_->popUpMenuPositioningItem(selectedItem(), NSPoint{0, 0}, this);
}

void NSPopUpButton::performClick(NSObject *sender) {
  (void)sender;
  mouseDown(nullptr);
}

bool NSPopUpButton::chooseByUser(const std::u16string &title) {
  if (!isEnabled())
    return false;
  for (NSInteger index = 0; index < numberOfItems(); ++index) {
    NSMenuItem *item = itemAtIndex(index);
    if (!item->isSeparatorItem() && item->titleUnits() == title) {
      selectItemAtIndex(index);
      sendAction(action(), target());
      return true;
    }
  }
  return false;
}

bool NSPopUpButton::respondsToAction(const SEL &action) const {
  return action == kItemChosen || NSButton::respondsToAction(action);
}

void NSPopUpButton::performAction(const SEL &action, NSObject *sender) {
  if (action != kItemChosen)
    return NSButton::performAction(action, sender);
  auto *item = dynamic_cast<NSMenuItem *>(sender);
  if (item == nullptr)
    return;
  // Selecting comes first so that the action's receiver reads the new choice.
  selectItemAtIndex(menu_->indexOfItem(item));
  sendAction(this->action(), target());
}
