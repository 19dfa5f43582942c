// Stands in for AppKit's NSPopUpButton: a button that shows a menu of items and keeps the chosen
// one selected.
#pragma once

#include <AppKit/NSButton.h>
#include <AppKit/NSMenu.h>

class NSPopUpButton : public NSButton {
public:
  NSPopUpButton(NSRect frame, bool pullsDown);

  bool pullsDown() const { return pullsDown_; }
  void setPullsDown(bool flag) { pullsDown_ = flag; }
  NSMenu *menu() const { return menu_.get(); }
  void addItemWithTitle(CFStringRef title);
  void removeAllItems();
  void removeItemAtIndex(NSInteger index);
  NSInteger numberOfItems() const { return menu_->numberOfItems(); }
  NSMenuItem *itemAtIndex(NSInteger index) const { return menu_->itemAtIndex(index); }
  NSInteger indexOfSelectedItem() const { return selectedIndex_; }
  NSMenuItem *selectedItem() const { return menu_->itemAtIndex(selectedIndex_); }
  void selectItemAtIndex(NSInteger index);
  // Null when nothing is selected.
  NSRef<CFStringRef> titleOfSelectedItem() const;

  // A click shows the menu and waits for the driver's choice.
  void mouseDown(NSEvent *event) override;
  void mouseUp(NSEvent *event) override { (void)event; }
  void performClick(NSObject *sender) override;
  // The driver's choice of an item by title: selected, then the action is sent.
  bool chooseByUser(const std::u16string &title);
  void drawRect(NSRect dirtyRect) override;

  bool respondsToAction(const SEL &action) const override;
  void performAction(const SEL &action, NSObject *sender) override;

private:
  NSRef<NSMenu *> menu_;
  NSInteger selectedIndex_ = -1;
  bool pullsDown_;
};
