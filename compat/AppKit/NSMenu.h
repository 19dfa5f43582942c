// Stands in for AppKit's NSMenu and NSMenuItem: items, separators, submenus, key equivalents,
// actions to a target or along the responder chain, and pop-up menus that wait for the driver's
// choice.
#pragma once

#include <AppKit/NSEvent.h>
#include <AppKit/NSResponder.h>
#include <Foundation/NSGeometry.h>

#include <string>
#include <vector>

class NSMenu;
class NSView;

class NSMenuItem : public NSObject {
public:
  NSMenuItem(CFStringRef title, const SEL &action, CFStringRef keyEquivalent);
  static NSRef<NSMenuItem *> separatorItem();

  NSRef<CFStringRef> title() const;
  void setTitle(CFStringRef title);
  const std::u16string &titleUnits() const { return title_; }
  const SEL &action() const { return action_; }
  void setAction(const SEL &action) { action_ = action; }
  NSActionTarget *target() const { return target_; }
  void setTarget(NSActionTarget *target) { target_ = target; }
  const std::u16string &keyEquivalent() const { return keyEquivalent_; }
  void setKeyEquivalent(CFStringRef key);
  // Command by default, as on the platform.
  NSEventModifierFlags keyEquivalentModifierMask() const { return keyEquivalentModifierMask_; }
  void setKeyEquivalentModifierMask(NSEventModifierFlags mask) {
    keyEquivalentModifierMask_ = mask;
  }
  NSMenu *submenu() const { return submenu_.get(); }
  void setSubmenu(NSMenu *submenu);
  bool hasSubmenu() const { return static_cast<bool>(submenu_); }
  NSMenu *menu() const { return menu_; }
  NSInteger tag() const { return tag_; }
  void setTag(NSInteger tag) { tag_ = tag; }
  bool isSeparatorItem() const { return separator_; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool flag) { enabled_ = flag; }
  NSInteger state() const { return state_; }
  void setState(NSInteger state) { state_ = state; }

  // Internal: the menu that holds the item.
  void setMenu(NSMenu *menu) { menu_ = menu; }

private:
  std::u16string title_;
  SEL action_;
  NSActionTarget *target_ = nullptr;
  std::u16string keyEquivalent_;
  NSEventModifierFlags keyEquivalentModifierMask_ = NSEventModifierFlagCommand;
  NSRef<NSMenu *> submenu_;
  NSMenu *menu_ = nullptr;
  NSInteger tag_ = 0;
  bool separator_ = false;
  bool enabled_ = true;
  NSInteger state_ = 0;
};

class NSMenu : public NSObject {
public:
  explicit NSMenu(CFStringRef title);
  ~NSMenu() override;

  NSRef<CFStringRef> title() const;
  void setTitle(CFStringRef title);
  const std::u16string &titleUnits() const { return title_; }
  const std::vector<NSRef<NSMenuItem *>> &itemArray() const { return items_; }
  NSInteger numberOfItems() const { return static_cast<NSInteger>(items_.size()); }
  NSMenuItem *itemAtIndex(NSInteger index) const;
  NSMenuItem *itemWithTitle(CFStringRef title) const;
  NSInteger indexOfItem(const NSMenuItem *item) const;
  void addItem(NSMenuItem *item);
  void insertItemAtIndex(NSMenuItem *item, NSInteger index);
  NSMenuItem *addItemWithTitle(CFStringRef title, const SEL &action, CFStringRef keyEquivalent);
  void removeItem(NSMenuItem *item);
  void removeItemAtIndex(NSInteger index);
  void removeAllItems();
  void setSubmenuForItem(NSMenu *submenu, NSMenuItem *item);
  NSMenu *supermenu() const { return supermenu_; }
  CGFloat minimumWidth() const { return minimumWidth_; }
  void setMinimumWidth(CGFloat width) { minimumWidth_ = width; }

  // The item (in this menu or a submenu) whose key equivalent the event is, performed.
  bool performKeyEquivalent(NSEvent *event);
  // Sends the item's action to its target, or along the responder chain.
  void performActionForItemAtIndex(NSInteger index);
  // Shows the menu at a point of a view and waits for the driver's choice or dismissal; true
  // when an item was chosen.
  bool popUpMenuPositioningItem(NSMenuItem *item, NSPoint location, NSView *view);
  // Where the last pop-up showed, in the coordinates of its view.
  NSPoint lastPopUpLocation() const { return lastPopUpLocation_; }

  // The item at a title path ("Insert Merge Field>Current Date"); null when there is none.
  NSMenuItem *itemAtTitlePath(const std::string &path) const;

  // Internal: the item that holds this menu as its submenu.
  void setSupermenu(NSMenu *menu) { supermenu_ = menu; }

private:
  std::u16string title_;
  std::vector<NSRef<NSMenuItem *>> items_;
  NSMenu *supermenu_ = nullptr;
  CGFloat minimumWidth_ = 0;
  NSPoint lastPopUpLocation_{0, 0};
};

// Test support: the menu shown last by popUpMenuPositioningItem (kept alive), or null.
NSRef<NSMenu *> TBXLastPoppedUpMenu();
