// Points, sizes and 3-D vectors of the Support framework's geometry.
#pragma once

#include "host/support/Coord.h"

namespace Zenth {

// Carries positions, extents and directions as plain groups of Coord values. Points can be added,
// subtracted, scaled and measured, while sizes and 3-D vectors hold values and compare for
// equality. A default-built value is all zeros, because Coord starts at 0.
struct CoordPoint {
  static const CoordPoint kZero;
  // The point that stands for "no location".
  static const CoordPoint kNegativeOne;

  Coord x;
  Coord y;

  constexpr CoordPoint() = default;
  constexpr CoordPoint(Coord xValue, Coord yValue) : x(xValue), y(yValue) {}

  // Rounds both coordinates to the nearest integers.
  void RoundToIntegers();
  // Distance from (0, 0): {3, 4} gives 5.
  Coord Magnitude() const;
  static Coord DistanceBetweenTwoPoints(const CoordPoint &a, const CoordPoint &b);

  friend constexpr CoordPoint operator+(CoordPoint a, CoordPoint b) {
    return {a.x + b.x, a.y + b.y};
  }
  friend constexpr CoordPoint operator-(CoordPoint a, CoordPoint b) {
    return {a.x - b.x, a.y - b.y};
  }
  friend constexpr CoordPoint operator*(CoordPoint a, Coord factor) {
    return {a.x * factor, a.y * factor};
  }
  // Compares exactly, without a tolerance, so computed points can differ by rounding alone.
  friend constexpr bool operator==(const CoordPoint &, const CoordPoint &) = default;
};

// Defined after the struct, since a constexpr constant of its own type needs the type complete.
inline constexpr CoordPoint CoordPoint::kZero{0.0, 0.0};
inline constexpr CoordPoint CoordPoint::kNegativeOne{-1.0, -1.0};

struct CoordSize {
  static const CoordSize kZero;

  Coord width;
  Coord height;

  constexpr CoordSize() = default;
  constexpr CoordSize(Coord widthValue, Coord heightValue)
      : width(widthValue), height(heightValue) {}

  friend constexpr bool operator==(const CoordSize &, const CoordSize &) = default;
};

inline constexpr CoordSize CoordSize::kZero{0.0, 0.0};

// Has no constructor, so it is filled as an aggregate in the order x, y, z.
struct Coord3DVector {
  static const Coord3DVector kZero;

  Coord x;
  Coord y;
  Coord z;

  friend constexpr bool operator==(const Coord3DVector &, const Coord3DVector &) = default;
};

inline constexpr Coord3DVector Coord3DVector::kZero{0.0, 0.0, 0.0};

} // namespace Zenth
