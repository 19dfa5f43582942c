// Affine transforms of the Support framework: x' = m0 x + m1 y + m2, y' = m3 x + m4 y + m5.
#pragma once

#include "host/support/CoordPoint.h"

namespace Zenth {

struct Coord3x3Matrix {
  static const Coord3x3Matrix kIdentity;

  Coord m0 = 1.0, m1 = 0.0, m2 = 0.0;
  Coord m3 = 0.0, m4 = 1.0, m5 = 0.0;

  static Coord3x3Matrix CreateAffineScale(Coord scaleX, Coord scaleY);
  static Coord3x3Matrix CreateAffineRotation(Coord radians);
  static Coord3x3Matrix CreateAffineTranslation(Coord deltaX, Coord deltaY);
  static Coord3x3Matrix CreateAffineScaleAboutPoint(Coord scaleX, Coord scaleY,
                                                    const CoordPoint &centre);
  static Coord3x3Matrix CreateAffineRotationAboutPoint(Coord radians, const CoordPoint &centre);

  CoordPoint affineTranslation() const { return {m2, m5}; }
  CoordPoint TransformPoint(const CoordPoint &point) const;
  bool IsInvertible() const;
  // The inverse transform; a singular matrix has none and answers the identity.
  Coord3x3Matrix Inverse() const;

  // Composition: (a * b) applies b first, then a.
  friend Coord3x3Matrix operator*(const Coord3x3Matrix &a, const Coord3x3Matrix &b);
  friend constexpr bool operator==(const Coord3x3Matrix &, const Coord3x3Matrix &) = default;
};

inline constexpr Coord3x3Matrix Coord3x3Matrix::kIdentity{};

} // namespace Zenth
