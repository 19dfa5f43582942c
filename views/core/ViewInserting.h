// The ordering that host views and the scroll view's document view keep among their subviews:
// ordinary subviews stay below the first in-front subview (the insertion marker), and in-front
// subviews stack above it.
#pragma once

#include <AppKit/NSView.h>

class ViewInserting {
public:
  virtual ~ViewInserting() = default;
  // Adds the subview at its place in the order (ViewInsertingImpl_addSortedSubview).
  virtual void addSortedSubview(NSView *subview) = 0;
  // This view belongs in front of its ordinary siblings.
  virtual bool shouldInsertAbove() const = 0;
  // The insertion marker among this view's subviews, held weakly; null when there is none.
  virtual NSRef<NSView *> subviewToInsertAt() const = 0;
  virtual void setSubviewToInsertAt(NSView *subview) = 0;
};

// The body of addSortedSubview: a subview that does not take part in the order, or that is the
// marker, goes on top; an in-front subview goes above the marker (becoming it when there is none);
// an ordinary one goes just below the marker, or on top when there is none.
void ViewInsertingImpl_addSortedSubview(NSView *parent, NSView *subview);

// Called before an in-front subview leaves its parent: when it is the marker, the lowest in-front
// subview left takes its place (none when none is left), so that ordinary subviews added later
// still go below every in-front one.
void ViewInsertingImpl_subviewWillLeave(NSView *parent, NSView *subview);
