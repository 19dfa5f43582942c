// The insertion order shared by host views and the scroll view's document view.
#include "views/core/ViewInserting.h"

void ViewInsertingImpl_addSortedSubview(NSView *parent, NSView *subview) {
  auto *ordered = dynamic_cast<ViewInserting *>(parent);
  auto *child = dynamic_cast<ViewInserting *>(subview);
  // A parent outside the order gets nothing added.
  if (ordered == nullptr || subview == nullptr)
    return;
  const NSRef<NSView *> marker = ordered->subviewToInsertAt();
  if (child == nullptr || marker.get() == subview) {
    parent->addSubview(subview);
    return;
  }
  if (child->shouldInsertAbove()) {
    // Directly above the marker, so below in-front views added earlier: with marker M, adding A
    // and then B gives M, B, A from back to front.
    parent->addSubview(subview, NSWindowAbove, marker.get());
    if (!marker)
      ordered->setSubviewToInsertAt(subview);
    return;
  }
  if (marker)
    parent->addSubview(subview, NSWindowBelow, marker.get());
  else
    parent->addSubview(subview, NSWindowAbove, nullptr);
}

void ViewInsertingImpl_subviewWillLeave(NSView *parent, NSView *subview) {
  auto *ordered = dynamic_cast<ViewInserting *>(parent);
  if (ordered == nullptr || ordered->subviewToInsertAt().get() != subview)
    return;
  NSView *next = nullptr;
  // AppKit lists subviews from back to front, so the first match is the lowest. The leaving view
  // is still listed and must be skipped.
  for (const NSRef<NSView *> &sibling : parent->subviews()) {
    auto *candidate = dynamic_cast<ViewInserting *>(sibling.get());
    if (sibling.get() != subview && candidate != nullptr && candidate->shouldInsertAbove()) {
      next = sibling.get();
      break;
    }
  }
  ordered->setSubviewToInsertAt(next);
}
