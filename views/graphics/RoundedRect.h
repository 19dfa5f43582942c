// Rounded rectangles as values: a rect with its own horizontal and vertical radius at each corner,
// the inner rounded rect a border leaves, and the lengths of their outlines. The IGraphics
// operations that draw them live in IGraphicsRoundedRects.cpp.
#pragma once

#include "host/support/CoordRect.h"

class IGraphics;

// A corner of size exactly (0, 0) is square.
struct RoundedRectInfo {
  Zenth::CoordRect rect;
  Zenth::CoordSize topLeft;
  Zenth::CoordSize topRight;
  Zenth::CoordSize bottomRight;
  Zenth::CoordSize bottomLeft;

  friend constexpr bool operator==(const RoundedRectInfo &, const RoundedRectInfo &) = default;
};

// A corner size with a component of 0 or less becomes (0, 0).
void FixRadius(Zenth::CoordSize &corner);
void FixRadii(RoundedRectInfo &info);

// The rounded rect inside a border of the given widths (left, top, right, bottom). Each inner
// corner keeps the points where the outer corner's curve meets the edges, clamped to the inner
// rect, so an inner radius is the outer radius less the border. An inner rect without area has
// square corners.
RoundedRectInfo RectInfoForBorderInsideEdge(const RoundedRectInfo &outer, float left, float top,
                                            float right, float bottom);

// The length of one rounded corner: a quarter of the circumference of the circle of the radii's
// root mean square.
Zenth::Coord arcLength(const Zenth::CoordSize &corner);

// Adds the cubic Bezier segment that follows the circle from the start angle to the end angle
// (radians, at most a quarter turn apart) from the current point.
void AppendArcSegmentWithCenter(IGraphics *graphics, Zenth::CoordPoint centre, Zenth::Coord radius,
                                Zenth::Coord startRadians, Zenth::Coord endRadians);

void IGraphicsEmitRoundedRectPath(IGraphics *graphics, const RoundedRectInfo &info);
