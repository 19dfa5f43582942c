// The AppKit scroll view behind a scroll view of the tree that wants a native view: AppKit does
// the visual scrolling, elasticity and overlay scrollers, the tree keeps the model, and each
// follows the other. Its class name and that of its document view are looked up by name (the file
// plug-in's companion bundle finds drop-zone hosts by them), so they must not change.
#pragma once

#include <AppKit/NSScrollView.h>

class ScrollView;

class PTScrollViewMac : public NSScrollView {
public:
  // -initWithFrame:view: with both scrollers on.
  PTScrollViewMac(NSRect frame, ScrollView *scrollView);

  ScrollView *scrollView() const { return scrollView_; }
  void setScrollView(ScrollView *scrollView) { scrollView_ = scrollView; }
  // Set while AppKit lays the scroll view out, so that the clip view's moves then are not fed
  // back into the model.
  bool isTiling() const { return isTiling_; }

  bool isCompatibleWithResponsiveScrolling() const override { return true; }
  // The size grip AppKit may put among the subviews: the first subview of the plain view class.
  NSView *GetResizeGripView() const;
  // Only vertical scrolls it does not use go on to the enclosing scroll view.
  bool wantsForwardedScrollEventsForAxis(NSEventGestureAxis axis) const override {
    return axis == NSEventGestureAxisVertical;
  }
  void setFrame(NSRect frame) override;
  // Deferred to the native UI queue; a tile asked for while one runs is dropped.
  void tile() override;
  // Places the scrollers by the delegate's insets, sizes the document and frames the clip view as
  // the tree's content view, then takes the user's scroller style.
  void repositionSubviews();
  void scrollWheel(NSEvent *event) override;

private:
  ScrollView *scrollView_;
  bool isTiling_ = false;
};
