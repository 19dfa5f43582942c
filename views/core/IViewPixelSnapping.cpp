// Pixel snapping in a view's coordinates: each wrapper snaps to the physical pixels of the view's
// top-most view, through the view's transform to it.
#include "views/core/IView.h"

#include "views/graphics/PixelSnapping.h"

namespace {

// What the free snapping functions need besides the geometry: the way from the view's coordinates
// to its top-most view, and that view's pixel ratio.
struct PhysicalPixels {
  Zenth::Coord3x3Matrix transform;
  Zenth::Coord scale;
};

// Both values are asked for again on each call and nothing is kept here, so a wrapper works with
// the transform and ratio the view hierarchy reports at that moment.
PhysicalPixels PhysicalPixelsOf(IView &view) {
  IView *top = view.GetTopMostView();
  return {view.GetTransformToAncestorView(top), top->GetPhysicalToLogicalPixelRatio()};
}

} // namespace

// Moves the point in place. The leading :: on the call is needed: inside the class the bare name
// finds this member, which takes one argument, and hides the free function.
void IView::SnapPointToPhysicalPixelBoundary_Nearest(Zenth::CoordPoint &point) {
  PhysicalPixels pixels = PhysicalPixelsOf(*this);
  ::SnapPointToPhysicalPixelBoundary_Nearest(point, pixels.transform, pixels.scale);
}

void IView::SnapRectToPhysicalPixels_ToEnsureAbuttment(Zenth::CoordRect &rect, bool nudge,
                                                       bool minimumOnePixel) {
  PhysicalPixels pixels = PhysicalPixelsOf(*this);
  ::SnapRectToPhysicalPixels_ToEnsureAbuttment(rect, pixels.transform, pixels.scale, nudge,
                                               minimumOnePixel);
}

// Measures the height as that of a rectangle starting at the view's snapped origin. The answer is
// the return value; the argument keeps its own.
Zenth::Coord IView::SnapHeightToPhysicalPixels_ToEnsureAbuttment(Zenth::Coord &height, bool nudge,
                                                                 bool minimumOnePixel) {
  Zenth::CoordPoint origin(0, 0);
  // The top edge must lie on a pixel boundary before the rectangle is snapped, or the height would
  // also depend on where the view's origin falls within a pixel.
  SnapPointToPhysicalPixelBoundary_Nearest(origin);
  // The width is only a filler that gives the rectangle an area; its snapped value is dropped.
  Zenth::CoordRect rect(origin.x, origin.y, 1024.0, height);
  SnapRectToPhysicalPixels_ToEnsureAbuttment(rect, nudge, minimumOnePixel);
  return rect.height;
}

void IView::SnapRectToPhysicalPixels_MaintainSize(Zenth::CoordRect &rect, bool minimumOnePixel) {
  PhysicalPixels pixels = PhysicalPixelsOf(*this);
  ::SnapRectToPhysicalPixels_MaintainSize(rect, pixels.transform, pixels.scale, minimumOnePixel);
}

void IView::SnapRectToPhysicalPixels_PreferSizeReduction(Zenth::CoordRect &rect,
                                                         bool minimumOnePixel) {
  PhysicalPixels pixels = PhysicalPixelsOf(*this);
  ::SnapRectToPhysicalPixels_PreferSizeReduction(rect, pixels.transform, pixels.scale,
                                                 minimumOnePixel);
}

void IView::SnapRectToPhysicalPixels_Outwards(Zenth::CoordRect &rect, bool widen) {
  PhysicalPixels pixels = PhysicalPixelsOf(*this);
  ::SnapRectToPhysicalPixels_Outwards(rect, pixels.transform, pixels.scale, widen);
}

void IView::ShrinkRectToPhysicalPixels(Zenth::CoordRect &rect) {
  PhysicalPixels pixels = PhysicalPixelsOf(*this);
  ::ShrinkRectToPhysicalPixels(rect, pixels.transform, pixels.scale);
}
