// Menus and their items.
#include <AppKit/NSMenu.h>

#include <AppKit/AppKitText.h>
#include <AppKit/NSApplication.h>
#include <AppKit/NSView.h>
#include <AppKit/driver/TBXUserActions.h>

#include <algorithm>

// Builds a tree of menus in which each menu retains its items and an item retains its submenu,
// while the pointers back up are plain and must be reset whenever a link is cut. Titles and keys
// are held as UTF-16 units, which lets lookups compare them directly. A key event searches the
// tree in item order, and a match goes through performActionForItemAtIndex to the application,
// which delivers the action.
NSMenuItem::NSMenuItem(CFStringRef title, const SEL &action, CFStringRef keyEquivalent)
    : title_(appkit::unitsOf(title)), action_(action),
      keyEquivalent_(appkit::unitsOf(keyEquivalent)) {}

NSRef<NSMenuItem *> NSMenuItem::separatorItem() {
  NSRef<NSMenuItem *> item = NSObject::make<NSMenuItem>(CFSTR(""), SEL(), CFSTR(""));
  item->separator_ = true;
  item->enabled_ = false;
  return item;
}

NSRef<CFStringRef> NSMenuItem::title() const {
  return appkit::stringOf(title_);
}

void NSMenuItem::setTitle(CFStringRef title) {
  title_ = appkit::unitsOf(title);
}

void NSMenuItem::setKeyEquivalent(CFStringRef key) {
  keyEquivalent_ = appkit::unitsOf(key);
}

void NSMenuItem::setSubmenu(NSMenu *submenu) {
  // Detach the old submenu before its reference is replaced, as that may be the last one. Setting
  // the same submenu again also works, because the link is restored below.
  if (submenu_)
    submenu_->setSupermenu(nullptr);
  submenu_ = NSRef<NSMenu *>::retain(submenu);
  // This is null while the item is in no menu; insertItemAtIndex fills the link in later.
  if (submenu != nullptr)
    submenu->setSupermenu(menu_);
}

NSMenu::NSMenu(CFStringRef title) : title_(appkit::unitsOf(title)) {}

NSMenu::~NSMenu() {
  // Items and submenus can outlive this menu when others retain them, so their plain pointers to
  // it are cleared here.
  for (auto &item : items_) {
    item->setMenu(nullptr);
    if (item->submenu() != nullptr)
      item->submenu()->setSupermenu(nullptr);
  }
}

NSRef<CFStringRef> NSMenu::title() const {
  return appkit::stringOf(title_);
}

void NSMenu::setTitle(CFStringRef title) {
  title_ = appkit::unitsOf(title);
}

NSMenuItem *NSMenu::itemAtIndex(NSInteger index) const {
  if (index < 0 || index >= numberOfItems())
    return nullptr;
  return items_[static_cast<std::size_t>(index)].get();
}

NSMenuItem *NSMenu::itemWithTitle(CFStringRef title) const {
  const std::u16string wanted = appkit::unitsOf(title);
  for (auto &item : items_) {
    if (!item->isSeparatorItem() && item->titleUnits() == wanted)
      return item.get();
  }
  return nullptr;
}

NSInteger NSMenu::indexOfItem(const NSMenuItem *item) const {
  for (std::size_t index = 0; index < items_.size(); ++index) {
    // Compares identity, not title. The -1 for an item that is not here makes removeItem do
    // nothing.
    if (items_[index].get() == item)
      return static_cast<NSInteger>(index);
  }
  return -1;
}

void NSMenu::addItem(NSMenuItem *item) {
  insertItemAtIndex(item, numberOfItems());
}

void NSMenu::insertItemAtIndex(NSMenuItem *item, NSInteger index) {
  // An item has one menu pointer, so one that already belongs to a menu is ignored; remove it
  // there first.
  if (item == nullptr || item->menu() != nullptr)
    return;
  // In a menu of 3 items, index 10 becomes 3 and appends, and -1 becomes 0.
  index = std::clamp<NSInteger>(index, 0, numberOfItems());
  items_.insert(items_.begin() + index, NSRef<NSMenuItem *>::retain(item));
  item->setMenu(this);
  if (item->submenu() != nullptr)
    item->submenu()->setSupermenu(this);
}

NSMenuItem *NSMenu::addItemWithTitle(CFStringRef title, const SEL &action,
                                     CFStringRef keyEquivalent) {
  NSRef<NSMenuItem *> item = NSObject::make<NSMenuItem>(title, action, keyEquivalent);
  addItem(item.get());
  // The pointer stays valid after the local reference ends because the menu retains the item.
  return item.get();
}

void NSMenu::removeItem(NSMenuItem *item) {
  removeItemAtIndex(indexOfItem(item));
}

void NSMenu::removeItemAtIndex(NSInteger index) {
  if (index < 0 || index >= numberOfItems())
    return;
  // This reference keeps the item alive past the erase, so that its links can still be cleared.
  NSRef<NSMenuItem *> item = items_[static_cast<std::size_t>(index)];
  items_.erase(items_.begin() + index);
  item->setMenu(nullptr);
  if (item->submenu() != nullptr)
    item->submenu()->setSupermenu(nullptr);
}

void NSMenu::removeAllItems() {
  while (!items_.empty())
    removeItemAtIndex(numberOfItems() - 1);
}

void NSMenu::setSubmenuForItem(NSMenu *submenu, NSMenuItem *item) {
  if (item != nullptr)
    item->setSubmenu(submenu);
}

bool NSMenu::performKeyEquivalent(NSEvent *event) {
  const NSEventModifierFlags relevant = NSEventModifierFlagShift | NSEventModifierFlagControl |
                                        NSEventModifierFlagOption | NSEventModifierFlagCommand;
  // Walks a copy that retains the items, so an action that edits this menu cannot invalidate the
  // loop.
  const auto items = items_;
  for (auto &item : items) {
    // An item with a submenu is never matched by its own key; only the items below it are tried.
    if (item->hasSubmenu()) {
      if (item->submenu()->performKeyEquivalent(event))
        return true;
      continue;
    }
    if (item->isSeparatorItem() || !item->isEnabled() || item->keyEquivalent().empty())
      continue;
    std::u16string key = item->keyEquivalent();
    NSEventModifierFlags mask = item->keyEquivalentModifierMask();
    // An upper-case key equivalent stands for Shift with that key.
    if (key.size() == 1 && key[0] >= u'A' && key[0] <= u'Z') {
      // A key of "S" with Command becomes "s" with Command and Shift. The typed character is
      // lowered too, so the modifiers alone decide whether Shift was meant.
      mask |= NSEventModifierFlagShift;
      key[0] = static_cast<char16_t>(key[0] - u'A' + u'a');
    }
    std::u16string typed = event->characters();
    if (typed.size() == 1 && typed[0] >= u'A' && typed[0] <= u'Z')
      typed[0] = static_cast<char16_t>(typed[0] - u'A' + u'a');
    // Only the four modifiers above count, so Caps Lock does not prevent a match, but an extra
    // Option does.
    if (typed == key && (event->modifierFlags() & relevant) == mask) {
      performActionForItemAtIndex(indexOfItem(item.get()));
      return true;
    }
  }
  return false;
}

void NSMenu::performActionForItemAtIndex(NSInteger index) {
  NSMenuItem *item = itemAtIndex(index);
  if (item == nullptr || !item->isEnabled() || item->isSeparatorItem())
    return;
  // The action may remove the item from its menu, so it is retained until sending ends.
  NSRef<NSMenuItem *> keep = NSRef<NSMenuItem *>::retain(item);
  NSApp->sendAction(item->action(), item->target(), item);
}

namespace {

NSRef<NSMenu *> &lastPoppedUpMenu() {
  // Never destroyed: a menu must not be released during static destruction.
  static NSRef<NSMenu *> *menu = new NSRef<NSMenu *>();
  return *menu;
}

} // namespace

NSRef<NSMenu *> TBXLastPoppedUpMenu() {
  return lastPoppedUpMenu();
}

bool NSMenu::popUpMenuPositioningItem(NSMenuItem *item, NSPoint location, NSView *view) {
  (void)item;
  lastPopUpLocation_ = location;
  lastPoppedUpMenu() = NSRef<NSMenu *>::retain(this);
  // A second reference is needed because another pop-up shown during tracking would replace the
  // stored one.
  NSRef<NSMenu *> keep = NSRef<NSMenu *>::retain(this);
  return TBXUITrackMenu(this, view != nullptr ? view->window() : NSApp->keyWindow());
}

NSMenuItem *NSMenu::itemAtTitlePath(const std::string &path) const {
  const NSMenu *menu = this;
  std::size_t start = 0;
  while (menu != nullptr) {
    // For "File>Open" the first pass finds the separator at 4 and takes "File"; the next starts at
    // 5, finds no separator and takes "Open".
    const std::size_t end = path.find('>', start);
    const std::u16string title =
        appkit::unitsOfUtf8(path.substr(start, end == std::string::npos ? end : end - start));
    NSMenuItem *found = nullptr;
    for (auto &candidate : menu->items_) {
      if (!candidate->isSeparatorItem() && candidate->titleUnits() == title) {
        found = candidate.get();
        break;
      }
    }
    // The last title's item is the answer, while a missing title ends the search with null. The
    // first item with a matching title is followed, and later duplicates are not tried.
    if (found == nullptr || end == std::string::npos)
      return found;
    // An item without a submenu gives null here, which ends the loop although titles remain.
    menu = found->submenu();
    start = end + 1;
  }
  return nullptr;
}
