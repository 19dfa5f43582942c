// Stands in for AppKit's NSScrollView and NSClipView: a frame around a document view, with room
// for a vertical scroller, and subviews that float over the document on one axis.
#pragma once

#include <AppKit/NSEvent.h>
#include <AppKit/NSView.h>

#include <vector>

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

  // Adds a view that floats over the document: it scrolls with the document along the other axis
  // and stays in place along this one. Floating subviews live in a flipped view laid over the clip
  // view, made at the first one.
  void addFloatingSubview(NSView *view, NSEventGestureAxis axis);
  // The axis a floating subview floats on; none for any other view.
  NSEventGestureAxis floatingAxisOfSubview(const NSView *view) const;

  // Places the clip view (the bounds less 15 points for each scroller) and the floating subviews'
  // view over it.
  virtual void tile();
  void setFrame(NSRect frame) override;
  void drawRect(NSRect dirtyRect) override;

private:
  struct FloatingSubview {
    NSWeakRef<NSView *> view;
    const NSView *identity;
    NSEventGestureAxis axis;
  };

  NSRef<NSClipView *> clipView_;
  NSRef<NSView *> floatingContentView_;
  std::vector<FloatingSubview> floatingSubviews_;
  NSRef<NSColor *> backgroundColor_;
  bool hasVerticalScroller_ = false;
  bool hasHorizontalScroller_ = false;
  bool drawsBackground_ = true;
  NSBorderType borderType_ = NSNoBorder;
};
