// The base of the controls the library draws itself: a backed view hit where it can be seen,
// whose subviews follow a change of its bounds.
#pragma once

#include "views/core/BaseBackedView.h"

class CVBasic : public BaseBackedView {
public:
  // Whether the point lies in the visible bounds, the right and bottom edges left out.
  bool HitTest(const Zenth::CoordPoint &point) const override;
  using BaseBackedView::HitTest;
  // Lets the subviews resize from the old size; bounds equal to the current ones change nothing.
  void SetExplicitBounds(const Zenth::CoordRect &bounds) override;

protected:
  // Places the control in its parent at its own scale: the bounds take the frame's size.
  void SetFrameFromPositionAndSize(const Zenth::CoordPoint &position,
                                   const Zenth::CoordPoint &size);
};
