// The document view of a native scroll view: flipped like the tree, keeping host views in the
// tree's order, and preparing no content beyond what shows.
#pragma once

#include "views/core/ViewInserting.h"

#include <AppKit/NSView.h>

class FlippedViewForScrollView : public NSView, public ViewInserting {
public:
  using NSView::NSView;

  bool isFlipped() const override { return true; }
  bool shouldInsertAbove() const override { return false; }
  void prepareContentInRect(NSRect rect) override;
  void addSortedSubview(NSView *subview) override;
  NSRef<NSView *> subviewToInsertAt() const override { return subviewToInsertAt_.load(); }
  void setSubviewToInsertAt(NSView *subview) override {
    subviewToInsertAt_ = NSWeakRef<NSView *>(subview);
  }
  // Never in front of its siblings, so it never holds its superview's insertion marker and
  // leaves as any view does.

private:
  NSWeakRef<NSView *> subviewToInsertAt_;
};
