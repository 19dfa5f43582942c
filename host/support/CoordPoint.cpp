// Rounding and distances of Support framework points.
#include "host/support/CoordPoint.h"

#include <cmath>

namespace Zenth {

void CoordPoint::RoundToIntegers() {
  x = std::round(x.Value());
  y = std::round(y.Value());
}

Coord CoordPoint::Magnitude() const {
  return std::hypot(x.Value(), y.Value());
}

Coord CoordPoint::DistanceBetweenTwoPoints(const CoordPoint &a, const CoordPoint &b) {
  return (a - b).Magnitude();
}

} // namespace Zenth
