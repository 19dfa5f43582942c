// Bounding boxes, intersections, differences and transforms of Support framework rectangles.
#include "host/support/CoordRect.h"

namespace Zenth {

// Works on rectangles kept as origin and size by turning them into edges, combining the edges and
// turning the result back. Union rests on BoundingBox, Difference on CalcIntersection, and the
// rotated bounds on a matrix handed to BoundingRectUnderTransformation. Rotated bounds are upright
// boxes around the turned shape, so they can be larger than it.
void CoordRect::Union(const CoordRect &other) {
  *this = BoundingBox(*this, other);
}

// Empty rectangles are not skipped: (10, 10, 5, 5) with kZero gives (0, 0, 15, 15).
CoordRect CoordRect::BoundingBox(const CoordRect &a, const CoordRect &b) {
  Coord left = Min(a.x, b.x);
  Coord top = Min(a.y, b.y);
  Coord right = Max(a.Right(), b.Right());
  Coord bottom = Max(a.Bottom(), b.Bottom());
  return {left, top, right - left, bottom - top};
}

// Nothing stops at zero: a width of 10 inset by 6 becomes -2, which IsEmpty reports as empty.
void CoordRect::Inset(Coord dx, Coord dy) {
  x += dx;
  y += dy;
  width -= dx * 2.0;
  height -= dy * 2.0;
}

bool CoordRect::CalcIntersection(const CoordRect &other, CoordRect &intersection) const {
  Coord left = Max(x, other.x);
  Coord top = Max(y, other.y);
  Coord right = Min(Right(), other.Right());
  Coord bottom = Min(Bottom(), other.Bottom());
  // Shared edges enclose no area and count as no overlap; the negated tests also turn away NaN
  // edges.
  if (!(right > left) || !(bottom > top)) {
    intersection = kZero;
    return false;
  }
  intersection = {left, top, right - left, bottom - top};
  return true;
}

void CoordRect::Difference(const CoordRect &other, CoordRectQuickList &pieces) const {
  CoordRect overlap;
  if (!CalcIntersection(other, overlap)) {
    if (!IsEmpty())
      pieces.Append(*this);
    return;
  }
  // The side pieces span just the overlap's height, so the pieces never cover each other. (0, 0,
  // 10, 10) less (2, 3, 4, 5) leaves (0, 0, 10, 3), (0, 3, 2, 5), (6, 3, 4, 5) and (0, 8, 10, 2).
  if (overlap.y > y)
    pieces.Append({x, y, width, overlap.y - y});
  if (overlap.x > x)
    pieces.Append({x, overlap.y, overlap.x - x, overlap.height});
  if (Right() > overlap.Right())
    pieces.Append({overlap.Right(), overlap.y, Right() - overlap.Right(), overlap.height});
  if (Bottom() > overlap.Bottom())
    pieces.Append({x, overlap.Bottom(), width, Bottom() - overlap.Bottom()});
}

std::array<CoordPoint, 4> CoordRect::GetCoordinates() const {
  return {CoordPoint{x, y}, CoordPoint{Right(), y}, CoordPoint{Right(), Bottom()},
          CoordPoint{x, Bottom()}};
}

CoordRect CoordRect::GetRotatedBounds(Coord degrees) const {
  return GetRotatedBounds(degrees, {x + width * 0.5, y + height * 0.5});
}

CoordRect CoordRect::GetRotatedBounds(Coord degrees, const CoordPoint &centre) const {
  Coord radians = degrees * Coord::kPi / 180.0;
  return BoundingRectUnderTransformation(
      Coord3x3Matrix::CreateAffineRotationAboutPoint(radians, centre));
}

Coord3x3Matrix CoordRect::GetTransformationToRect(const CoordRect &target) const {
  // A zero width or height gives scale 0 through Coord's division, so that axis collapses onto the
  // target's edge.
  Coord scaleX = target.width / width;
  Coord scaleY = target.height / height;
  return Coord3x3Matrix::CreateAffineTranslation(target.x, target.y) *
         Coord3x3Matrix::CreateAffineScale(scaleX, scaleY) *
         Coord3x3Matrix::CreateAffineTranslation(-x, -y);
}

CoordRect CoordRect::BoundingRectUnderTransformation(const Coord3x3Matrix &matrix) const {
  // Scales and translations, which is what most views have, keep rectangles upright: two edges
  // carry the whole rectangle.
  if (matrix.m1 == 0.0 && matrix.m3 == 0.0) {
    Coord x1 = matrix.m0 * x + matrix.m2, x2 = matrix.m0 * Right() + matrix.m2;
    Coord y1 = matrix.m4 * y + matrix.m5, y2 = matrix.m4 * Bottom() + matrix.m5;
    // A negative scale swaps the edges: x from 0 to 10 with m0 = -2 and m2 = 5 gives 5 and -15,
    // hence left -15 and width 20.
    Coord left = Min(x1, x2), top = Min(y1, y2);
    return {left, top, Max(x1, x2) - left, Max(y1, y2) - top};
  }
  std::array<CoordPoint, 4> corners = GetCoordinates();
  CoordPoint first = matrix.TransformPoint(corners[0]);
  Coord left = first.x, right = first.x, top = first.y, bottom = first.y;
  for (std::size_t index = 1; index < corners.size(); ++index) {
    CoordPoint corner = matrix.TransformPoint(corners[index]);
    left = Min(left, corner.x);
    right = Max(right, corner.x);
    top = Min(top, corner.y);
    bottom = Max(bottom, corner.y);
  }
  return {left, top, right - left, bottom - top};
}

} // namespace Zenth
