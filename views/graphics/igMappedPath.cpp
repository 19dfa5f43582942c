// Moving, scaling and remapping a path with its reference rectangle.
#include "views/graphics/igMappedPath.h"

using Zenth::Coord;
using Zenth::Coord3x3Matrix;
using Zenth::CoordPoint;
using Zenth::CoordRect;

void igMappedPath::TranslatePath(const CoordPoint &offset) {
  if (offset == CoordPoint::kZero)
    return;
  path.ApplyTransformation(Coord3x3Matrix::CreateAffineTranslation(offset.x, offset.y));
  referenceRect.x += offset.x;
  referenceRect.y += offset.y;
}

void igMappedPath::ScalePathAboutCentre(const Coord &factor) {
  if (factor == 1.0)
    return;
  // The centre is fixed before the size changes, since both the path and the new origin depend on
  // it. Factor 2 turns (0, 0, 10, 20) into (-5, -10, 20, 40).
  const CoordPoint centre(referenceRect.x + referenceRect.width / 2.0,
                          referenceRect.y + referenceRect.height / 2.0);
  path.ApplyTransformation(Coord3x3Matrix::CreateAffineScaleAboutPoint(factor, factor, centre));
  referenceRect.width *= factor;
  referenceRect.height *= factor;
  referenceRect.x = centre.x - referenceRect.width / 2.0;
  referenceRect.y = centre.y - referenceRect.height / 2.0;
}

void igMappedPath::MapToNewReferenceRect(const CoordRect &rect) {
  if (rect == referenceRect)
    return;
  // Read from right to left: the old origin moves to (0, 0), the size is scaled, then the new
  // origin is added. From (10, 10, 20, 20) to (100, 0, 40, 10), point (20, 20) becomes (120, 5).
  // The old width and height are divisors and must not be 0.
  path.ApplyTransformation(
      Coord3x3Matrix::CreateAffineTranslation(rect.x, rect.y) *
      Coord3x3Matrix::CreateAffineScale(rect.width / referenceRect.width,
                                        rect.height / referenceRect.height) *
      Coord3x3Matrix::CreateAffineTranslation(-referenceRect.x, -referenceRect.y));
  referenceRect = rect;
}
