// Stands in for AppKit's NSScrollView and NSClipView: a frame around a document view seen through
// a clip view, with scrollers that take room beside it (legacy) or float over it (overlay), wheel
// scrolling with live-scroll notifications, and subviews that float over the document on one
// axis.
#pragma once

#include <AppKit/NSEvent.h>
#include <AppKit/NSScroller.h>
#include <AppKit/NSView.h>

#include <vector>

class NSColor;

// Posted by a scroll view around a scroll the user makes: before it starts, after each move and
// after it ends.
extern const CFStringRef NSScrollViewWillStartLiveScrollNotification;
extern const CFStringRef NSScrollViewDidLiveScrollNotification;
extern const CFStringRef NSScrollViewDidEndLiveScrollNotification;

class NSClipView : public NSView {
public:
  using NSView::NSView;
  bool isFlipped() const override { return true; }
  NSView *documentView() const { return subviews().empty() ? nullptr : subviews().front().get(); }
  // Moves the bounds origin to the point (document coordinates), as it stands.
  void scrollToPoint(NSPoint point) { setBoundsOrigin(point); }
  // The document view's frame, and the part of it the clip view shows.
  NSRect documentRect() const;
  NSRect documentVisibleRect() const;
};

// How far a scroll view lets the user pull its content beyond the document's edge.
enum NSScrollElasticity : NSInteger {
  NSScrollElasticityAutomatic = 0,
  NSScrollElasticityNone = 1,
  NSScrollElasticityAllowed = 2,
};

enum NSBorderType : NSUInteger {
  NSNoBorder = 0,
  NSLineBorder = 1,
  NSBezelBorder = 2,
  NSGrooveBorder = 3,
};

// Flipped, as AppKit's: the horizontal scroller lies along the bottom at the largest y.
class NSScrollView : public NSView {
public:
  explicit NSScrollView(NSRect frame = NSRect{});
  bool isFlipped() const override { return true; }

  NSClipView *contentView() const { return clipView_.get(); }
  NSView *documentView() const { return clipView_->documentView(); }
  void setDocumentView(NSView *view);
  // The scrollers, made the first time the scroll view is to have them; hidden while it has none.
  NSScroller *horizontalScroller() const { return horizontalScroller_.get(); }
  NSScroller *verticalScroller() const { return verticalScroller_.get(); }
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
  // Legacy scrollers take room beside the clip view; overlay ones float over it.
  NSScrollerStyle scrollerStyle() const { return scrollerStyle_; }
  void setScrollerStyle(NSScrollerStyle style);
  // Shows overlay scrollers for a moment; counted for tests.
  void flashScrollers() { ++flashCount_; }
  unsigned TBXFlashCount() const { return flashCount_; }
  NSScrollElasticity horizontalScrollElasticity() const { return horizontalElasticity_; }
  void setHorizontalScrollElasticity(NSScrollElasticity elasticity) {
    horizontalElasticity_ = elasticity;
  }
  NSScrollElasticity verticalScrollElasticity() const { return verticalElasticity_; }
  void setVerticalScrollElasticity(NSScrollElasticity elasticity) {
    verticalElasticity_ = elasticity;
  }
  // Points a line of a wheel that is not precise scrolls.
  CGFloat verticalLineScroll() const { return verticalLineScroll_; }
  void setVerticalLineScroll(CGFloat points) { verticalLineScroll_ = points; }
  CGFloat horizontalLineScroll() const { return horizontalLineScroll_; }
  void setHorizontalLineScroll(CGFloat points) { horizontalLineScroll_ = points; }
  // Sets the scrollers' values and knobs from where the clip view stands in the document.
  void reflectScrolledClipView(NSClipView *clipView);
  // Scroll views take part in responsive scrolling unless a subclass says otherwise.
  bool isCompatibleWithResponsiveScrolling() const override { return true; }
  // Moves the clip view by the event's deltas within the document (a line of a wheel that is not
  // precise being the line scroll), posting the live-scroll notifications around the user's
  // scroll.
  void scrollWheel(NSEvent *event) override;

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
  void placeScrollers(NSRect bounds);
  void beginLiveScroll();
  void endLiveScroll();

  NSRef<NSColor *> backgroundColor_;
  NSRef<NSScroller *> horizontalScroller_;
  NSRef<NSScroller *> verticalScroller_;
  NSScrollerStyle scrollerStyle_;
  NSScrollElasticity horizontalElasticity_ = NSScrollElasticityAutomatic;
  NSScrollElasticity verticalElasticity_ = NSScrollElasticityAutomatic;
  CGFloat verticalLineScroll_ = 10;
  CGFloat horizontalLineScroll_ = 10;
  unsigned flashCount_ = 0;
  bool liveScrolling_ = false;
  bool hasVerticalScroller_ = false;
  bool hasHorizontalScroller_ = false;
  bool drawsBackground_ = true;
  NSBorderType borderType_ = NSNoBorder;
};
