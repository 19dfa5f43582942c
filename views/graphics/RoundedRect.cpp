// Corner arithmetic of rounded rectangles.
#include "views/graphics/RoundedRect.h"

#include "views/graphics/IGraphics.h"

#include <cmath>

using Zenth::Coord;
using Zenth::CoordRect;
using Zenth::CoordSize;

namespace {

// π as the 32-bit float the outline length has always been estimated with.
constexpr double kArcLengthPi = 3.1415927410125732;

} // namespace

// Both radii must be positive for a curve, so (5, 0) becomes (0, 0). arcLength() tests for exactly
// zero and would otherwise give that corner a length of about 5.55.
void FixRadius(CoordSize &corner) {
  if (corner.width <= 0.0 || corner.height <= 0.0)
    corner = CoordSize::kZero;
}

void FixRadii(RoundedRectInfo &info) {
  FixRadius(info.topLeft);
  FixRadius(info.topRight);
  FixRadius(info.bottomRight);
  FixRadius(info.bottomLeft);
}

RoundedRectInfo RectInfoForBorderInsideEdge(const RoundedRectInfo &outer, float left, float top,
                                            float right, float bottom) {
  // The corners start square so that the early return below needs no further work.
  RoundedRectInfo inner{outer.rect, CoordSize::kZero, CoordSize::kZero, CoordSize::kZero,
                        CoordSize::kZero};
  // Without a border the rect stays exactly as given instead of going through sums and differences
  // that could round its size.
  if (left != 0 || top != 0 || right != 0 || bottom != 0) {
    Coord innerRight = outer.rect.Right() - right;
    Coord innerBottom = outer.rect.Bottom() - bottom;
    inner.rect.x = outer.rect.x + left;
    inner.rect.y = outer.rect.y + top;
    // The sizes are taken from the moved origin, so x and y must be set first. Borders wider than
    // the rect give a negative size: width 10 with 6 on each side leaves -2.
    inner.rect.width = innerRight - inner.rect.x;
    inner.rect.height = innerBottom - inner.rect.y;
  }
  // The rect is returned with its zero or negative size as computed, so a caller has to expect
  // one.
  if (inner.rect.width <= 0.0 || inner.rect.height <= 0.0)
    return inner;

  const Coord outerX = outer.rect.x, outerY = outer.rect.y;
  const Coord outerRight = outer.rect.Right(), outerBottom = outer.rect.Bottom();
  const Coord innerX = inner.rect.x, innerY = inner.rect.y;
  const Coord innerRight = inner.rect.Right(), innerBottom = inner.rect.Bottom();
  // With a radius of 10 at x 0 and a left border of 4, the curve still ends at x 10, which makes
  // the inner radius 10 - 4 = 6. Min stops that point at the far inner edge.
  inner.topLeft = {Zenth::Min(innerRight, outerX + outer.topLeft.width) - innerX,
                   Zenth::Min(innerBottom, outerY + outer.topLeft.height) - innerY};
  // Right and bottom radii are measured back from the far edge, so Max does the clamping: for a
  // right edge of 100, a radius of 10 and a border of 4, it is 96 - 90 = 6.
  inner.topRight = {innerRight - Zenth::Max(innerX, outerRight - outer.topRight.width),
                    Zenth::Min(innerBottom, outerY + outer.topRight.height) - innerY};
  inner.bottomRight = {innerRight - Zenth::Max(innerX, outerRight - outer.bottomRight.width),
                       innerBottom - Zenth::Max(innerY, outerBottom - outer.bottomRight.height)};
  inner.bottomLeft = {Zenth::Min(innerRight, outerX + outer.bottomLeft.width) - innerX,
                      innerBottom - Zenth::Max(innerY, outerBottom - outer.bottomLeft.height)};
  // A border thicker than the radius leaves a negative component, and one such axis squares the
  // whole corner: radius 10 with left 4 and top 12 gives (6, -2), then (0, 0).
  FixRadii(inner);
  return inner;
}

Coord arcLength(const CoordSize &corner) {
  if (corner == CoordSize::kZero)
    return 0.0;
  double width = corner.width.Value(), height = corner.height.Value();
  if (width == height)
    return height * kArcLengthPi * 0.5;
  // For radii 6 and 8 the mean radius is sqrt(50), about 7.07, and the length about 11.1. Squaring
  // hides a negative sign, so corners should have been through FixRadius().
  return std::sqrt((width * width + height * height) * 0.5) * kArcLengthPi * 0.5;
}

void AppendArcSegmentWithCenter(IGraphics *graphics, Zenth::CoordPoint centre, Coord radius,
                                Coord startRadians, Coord endRadians) {
  const double a0 = startRadians.Value(), a1 = endRadians.Value();
  // The two angles must differ, because a half of 0 makes k 0 / 0. When the end lies before the
  // start, half and k are both negative and the tangents turn round with the direction.
  const double half = (a1 - a0) / 2;
  // The control points' distance along the tangents, as a fraction of the radius, for a cubic
  // that meets the circle at both ends and at the middle.
  const double k = 4 * (1 - std::cos(half)) / (3 * std::sin(half));
  const double x = centre.x.Value(), y = centre.y.Value(), r = radius.Value();
  const double cos0 = std::cos(a0), sin0 = std::sin(a0), cos1 = std::cos(a1), sin1 = std::sin(a1);
  // The first control point goes forward along the start tangent, the second back along the end
  // tangent. For radius 10 about (0, 0) from 0 to a quarter turn, k is about 0.5523 and the points
  // are (10, 5.52), (5.52, 10) and (0, 10).
  graphics->AddCurveToPoint({x + r * cos0 - k * r * sin0, y + r * sin0 + k * r * cos0},
                            {x + r * cos1 + k * r * sin1, y + r * sin1 - k * r * cos1},
                            {x + r * cos1, y + r * sin1});
}

// The radii are handed over as they stand; FixRadii() is not applied here.
void IGraphicsEmitRoundedRectPath(IGraphics *graphics, const RoundedRectInfo &info) {
  graphics->EmitRoundedRectPath(info.rect, info.topLeft, info.topRight, info.bottomRight,
                                info.bottomLeft);
}
