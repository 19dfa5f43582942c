// Stands in for AppKit's NSTabView and NSTabViewItem: labelled pages, one shown at a time in the
// tab view's content rectangle.
#pragma once

#include <AppKit/NSView.h>

#include <vector>

class NSTabView;

class NSTabViewItem : public NSObject {
public:
  // The identifier is kept (retained); any counted object.
  explicit NSTabViewItem(CFTypeRef identifier);
  ~NSTabViewItem() override;

  CFTypeRef identifier() const { return identifier_; }
  NSRef<CFStringRef> label() const;
  void setLabel(CFStringRef label);
  const std::u16string &labelUnits() const { return label_; }
  NSView *view() const { return view_.get(); }
  void setView(NSView *view);
  NSTabView *tabView() const { return tabView_; }

  // Internal: the tab view that holds the item.
  void setTabView(NSTabView *tabView) { tabView_ = tabView; }

private:
  CFTypeRef identifier_;
  std::u16string label_;
  NSRef<NSView *> view_;
  NSTabView *tabView_ = nullptr;
};

class NSTabViewDelegate {
public:
  virtual ~NSTabViewDelegate() = default;
  virtual bool tabViewShouldSelectTabViewItem(NSTabView *tabView, NSTabViewItem *item) {
    (void)tabView;
    (void)item;
    return true;
  }
  virtual void tabViewDidSelectTabViewItem(NSTabView *tabView, NSTabViewItem *item) {
    (void)tabView;
    (void)item;
  }
};

class NSTabView : public NSView {
public:
  explicit NSTabView(NSRect frame = NSRect{}) : NSView(frame) {}
  ~NSTabView() override;

  void addTabViewItem(NSTabViewItem *item);
  void removeTabViewItem(NSTabViewItem *item);
  const std::vector<NSRef<NSTabViewItem *>> &tabViewItems() const { return items_; }
  NSInteger numberOfTabViewItems() const { return static_cast<NSInteger>(items_.size()); }
  NSTabViewItem *tabViewItemAtIndex(NSInteger index) const;
  NSInteger indexOfTabViewItem(const NSTabViewItem *item) const;
  NSTabViewItem *selectedTabViewItem() const { return tabViewItemAtIndex(selectedIndex_); }
  void selectTabViewItemAtIndex(NSInteger index);
  void selectTabViewItem(NSTabViewItem *item) {
    selectTabViewItemAtIndex(indexOfTabViewItem(item));
  }
  NSTabViewDelegate *delegate() const { return delegate_; }
  void setDelegate(NSTabViewDelegate *delegate) { delegate_ = delegate; }

  // The pages' area: 7 points in from the sides and the bottom, 29 below the top for the tabs.
  NSRect contentRect() const;
  // Where a tab's label lies; tabs sit side by side, centred along the top.
  NSRect rectOfTabAtIndex(NSInteger index) const;

  void setFrame(NSRect frame) override;
  void mouseDown(NSEvent *event) override;
  bool locatePartTitled(const std::u16string &title, NSPoint *point) const override;
  void drawRect(NSRect dirtyRect) override;

private:
  // Ends editing in a field of the page; false when the field keeps the focus.
  bool endEditingInside(NSView *page);

  std::vector<NSRef<NSTabViewItem *>> items_;
  NSInteger selectedIndex_ = -1;
  NSTabViewDelegate *delegate_ = nullptr;
};
