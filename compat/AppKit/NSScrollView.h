// Stands in for AppKit's NSScrollView and NSClipView: a frame around a document view, with room
// for a vertical scroller.
#pragma once

#include <AppKit/NSView.h>

class NSColor;

class NSClipView : public NSView {
public:
  using NSView::NSView;
  bool isFlipped() const override { return true; }
  NSView *documentView() const { return subviews().empty() ? nullptr : subviews().front().get(); }
};

enum NSBorderType : NSUInteger {
  NSNoBorder = 0,
  NSLineBorder = 1,
  NSBezelBorder = 2,
  NSGrooveBorder = 3,
};

class NSScrollView : public NSView {
public:
  explicit NSScrollView(NSRect frame = NSRect{});

  NSClipView *contentView() const { return clipView_.get(); }
  NSView *documentView() const { return clipView_->documentView(); }
  void setDocumentView(NSView *view);
  bool hasVerticalScroller() const { return hasVerticalScroller_; }
  void setHasVerticalScroller(bool flag);
  bool hasHorizontalScroller() const { return hasHorizontalScroller_; }
  void setHasHorizontalScroller(bool flag);
  NSBorderType borderType() const { return borderType_; }
  void setBorderType(NSBorderType type) { borderType_ = type; }
  bool drawsBackground() const { return drawsBackground_; }
  void setDrawsBackground(bool flag) { drawsBackground_ = flag; }
  NSColor *backgroundColor() const;
  void setBackgroundColor(NSColor *color);

  // Places the clip view: the bounds less 15 points for each scroller.
  virtual void tile();
  void setFrame(NSRect frame) override;
  void drawRect(NSRect dirtyRect) override;

private:
  NSRef<NSClipView *> clipView_;
  NSRef<NSColor *> backgroundColor_;
  bool hasVerticalScroller_ = false;
  bool hasHorizontalScroller_ = false;
  bool drawsBackground_ = true;
  NSBorderType borderType_ = NSNoBorder;
};
