// Construction, composition and inversion of affine transforms.
#include "host/support/Coord3x3Matrix.h"

#include <cmath>

namespace Zenth {

// Builds affine transforms and combines them, storing the two upper rows of a 3x3 matrix whose
// last row is taken as 0 0 1. The factories start from the identity and set the cells that differ.
// The about-a-point versions are products of those, read from right to left.
Coord3x3Matrix Coord3x3Matrix::CreateAffineScale(Coord scaleX, Coord scaleY) {
  Coord3x3Matrix matrix;
  matrix.m0 = scaleX;
  matrix.m4 = scaleY;
  return matrix;
}

// With y pointing down, a positive angle turns clockwise: a quarter turn takes (1, 0) to about (0,
// 1).
Coord3x3Matrix Coord3x3Matrix::CreateAffineRotation(Coord radians) {
  double cosine = std::cos(radians.Value());
  double sine = std::sin(radians.Value());
  Coord3x3Matrix matrix;
  matrix.m0 = cosine;
  matrix.m1 = -sine;
  matrix.m3 = sine;
  matrix.m4 = cosine;
  return matrix;
}

Coord3x3Matrix Coord3x3Matrix::CreateAffineTranslation(Coord deltaX, Coord deltaY) {
  Coord3x3Matrix matrix;
  matrix.m2 = deltaX;
  matrix.m5 = deltaY;
  return matrix;
}

// Moves the centre to the origin, scales and moves back, so the centre stays fixed: factor 2 about
// x = 10 takes 15 to 5, 10 and then 20.
Coord3x3Matrix Coord3x3Matrix::CreateAffineScaleAboutPoint(Coord scaleX, Coord scaleY,
                                                           const CoordPoint &centre) {
  return CreateAffineTranslation(centre.x, centre.y) * CreateAffineScale(scaleX, scaleY) *
         CreateAffineTranslation(-centre.x, -centre.y);
}

Coord3x3Matrix Coord3x3Matrix::CreateAffineRotationAboutPoint(Coord radians,
                                                              const CoordPoint &centre) {
  return CreateAffineTranslation(centre.x, centre.y) * CreateAffineRotation(radians) *
         CreateAffineTranslation(-centre.x, -centre.y);
}

CoordPoint Coord3x3Matrix::TransformPoint(const CoordPoint &point) const {
  return {m0 * point.x + m1 * point.y + m2, m3 * point.x + m4 * point.y + m5};
}

bool Coord3x3Matrix::IsInvertible() const {
  double determinant = (m0 * m4 - m1 * m3).Value();
  // An overflowed determinant is refused too, since dividing by infinity would flatten the result
  // to zeros or NaN.
  return determinant != 0 && std::isfinite(determinant);
}

Coord3x3Matrix Coord3x3Matrix::Inverse() const {
  if (!IsInvertible())
    return kIdentity;
  double determinant = (m0 * m4 - m1 * m3).Value();
  Coord3x3Matrix inverse;
  inverse.m0 = m4.Value() / determinant;
  inverse.m1 = -m1.Value() / determinant;
  inverse.m3 = -m3.Value() / determinant;
  inverse.m4 = m0.Value() / determinant;
  // Needs the four cells above: undoing x' = 2x + 10 gives m0 = 0.5 and m2 = -5, so 30 returns to
  // 10.
  inverse.m2 = -(inverse.m0 * m2 + inverse.m1 * m5);
  inverse.m5 = -(inverse.m3 * m2 + inverse.m4 * m5);
  return inverse;
}

Coord3x3Matrix operator*(const Coord3x3Matrix &a, const Coord3x3Matrix &b) {
  Coord3x3Matrix product;
  product.m0 = a.m0 * b.m0 + a.m1 * b.m3;
  product.m1 = a.m0 * b.m1 + a.m1 * b.m4;
  product.m2 = a.m0 * b.m2 + a.m1 * b.m5 + a.m2;
  product.m3 = a.m3 * b.m0 + a.m4 * b.m3;
  product.m4 = a.m3 * b.m1 + a.m4 * b.m4;
  product.m5 = a.m3 * b.m2 + a.m4 * b.m5 + a.m5;
  return product;
}

} // namespace Zenth
