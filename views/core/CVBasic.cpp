// Drawn controls' hit test and resizing.
#include "views/core/CVBasic.h"

// Limits hits to the visible part of a control and passes changes of its bounds on to its
// subviews.
bool CVBasic::HitTest(const Zenth::CoordPoint &point) const {
  const Zenth::CoordRect visible = GetVisibleBounds();
  return visible.x <= point.x && point.x < visible.Right() && visible.y <= point.y &&
         point.y < visible.Bottom();
}

void CVBasic::SetExplicitBounds(const Zenth::CoordRect &bounds) {
  // Must be read before the base class stores the new bounds, or the subviews would be resized
  // from the wrong size.
  const Zenth::CoordRect old = GetExplicitBounds();
  if (HasExplicitBounds() && old == bounds)
    return;
  BaseBackedView::SetExplicitBounds(bounds);
  ResizeSubviewsWithOldSize({old.width, old.height});
}

void CVBasic::SetFrameFromPositionAndSize(const Zenth::CoordPoint &position,
                                          const Zenth::CoordPoint &size) {
  SetFrame({position.x, position.y, size.x, size.y}, Zenth::CoordRect::kZero, Zenth::Coord::kZero);
}
