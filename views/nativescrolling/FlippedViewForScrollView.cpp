// The native scroll view's document view.
#include "views/nativescrolling/FlippedViewForScrollView.h"

// Gives the base class the visible rect in place of whatever AppKit asks for, and leaves sorted
// insertion to ViewInsertingImpl_addSortedSubview.
void FlippedViewForScrollView::prepareContentInRect(NSRect rect) {
  (void)rect;
  NSView::prepareContentInRect(visibleRect());
}

void FlippedViewForScrollView::addSortedSubview(NSView *subview) {
  ViewInsertingImpl_addSortedSubview(this, subview);
}
