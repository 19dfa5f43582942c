// The constant points, sizes, rectangles and transforms of Core Graphics' geometry, and the inverse
// of a transform.
#include <CoreGraphics/CGGeometry.h>

#include <CoreGraphics/CGAffineTransform.h>

#include <cmath>
#include <limits>

const CGPoint CGPointZero = {0, 0};
const CGSize CGSizeZero = {0, 0};
const CGRect CGRectZero = {{0, 0}, {0, 0}};
const CGRect CGRectNull = {
    {std::numeric_limits<CGFloat>::infinity(), std::numeric_limits<CGFloat>::infinity()}, {0, 0}};

const CGAffineTransform CGAffineTransformIdentity = {1, 0, 0, 1, 0, 0};

CGAffineTransform CGAffineTransformInvert(CGAffineTransform t) {
  const CGFloat determinant = t.a * t.d - t.b * t.c;
  if (determinant == 0 || !std::isfinite(determinant) || !std::isfinite(t.tx) ||
      !std::isfinite(t.ty))
    return t;
  const CGFloat a = t.d / determinant, b = -t.b / determinant;
  const CGFloat c = -t.c / determinant, d = t.a / determinant;
  return CGAffineTransform{a, b, c, d, -(t.tx * a + t.ty * c), -(t.tx * b + t.ty * d)};
}
