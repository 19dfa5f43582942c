// Stands in for AppKit's NSBox: a titled frame around a content view, or a separator line.
#pragma once

#include <AppKit/NSView.h>

enum NSBoxType : NSUInteger {
  NSBoxPrimary = 0,
  NSBoxSecondary = 1,
  NSBoxSeparator = 2,
  NSBoxOldStyle = 3,
  NSBoxCustom = 4,
};

enum NSTitlePosition : NSUInteger {
  NSNoTitle = 0,
  NSAboveTop = 1,
  NSAtTop = 2,
  NSBelowTop = 3,
  NSAboveBottom = 4,
  NSAtBottom = 5,
  NSBelowBottom = 6,
};

class NSBox : public NSView {
public:
  explicit NSBox(NSRect frame = NSRect{});

  NSRef<CFStringRef> title() const;
  void setTitle(CFStringRef title);
  const std::u16string &titleUnits() const { return title_; }
  NSTitlePosition titlePosition() const { return titlePosition_; }
  void setTitlePosition(NSTitlePosition position);
  NSBoxType boxType() const { return boxType_; }
  void setBoxType(NSBoxType type) { boxType_ = type; }
  // The content view fills the box less 5-point margins and, with a title, 16 points at the top.
  NSView *contentView() const { return contentView_.get(); }
  void setContentView(NSView *view);
  NSRect contentRect() const;

  void setFrame(NSRect frame) override;
  bool locatePartTitled(const std::u16string &title, NSPoint *point) const override;
  void drawRect(NSRect dirtyRect) override;

private:
  void placeContentView();

  std::u16string title_ = u"Title";
  NSTitlePosition titlePosition_ = NSAtTop;
  NSBoxType boxType_ = NSBoxPrimary;
  NSRef<NSView *> contentView_;
};
