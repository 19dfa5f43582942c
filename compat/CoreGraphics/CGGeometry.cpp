// The constant points, sizes, rectangles and transforms of Core Graphics' geometry, and the inverse
// of a transform.
#include <CoreGraphics/CGGeometry.h>

#include <CoreGraphics/CGAffineTransform.h>

#include <algorithm>
#include <cmath>
#include <limits>

// Defines the shared geometry constants and the rectangle and transform operations too long for
// the header. Union and intersection deal with null rectangles first, then make sizes
// non-negative, and only then compare edges.
const CGPoint CGPointZero = {0, 0};
const CGSize CGSizeZero = {0, 0};
const CGRect CGRectZero = {{0, 0}, {0, 0}};
// CGRectIsNull looks only at the origin, so the size plays no part in recognising this value.
const CGRect CGRectNull = {
    {std::numeric_limits<CGFloat>::infinity(), std::numeric_limits<CGFloat>::infinity()}, {0, 0}};

const CGAffineTransform CGAffineTransformIdentity = {1, 0, 0, 1, 0, 0};

namespace {

// Keeps the covered area while making both sizes non-negative: x 10 with width -4 becomes x 6 with
// width 4.
CGRect standardised(CGRect rect) {
  if (rect.size.width < 0) {
    rect.origin.x += rect.size.width;
    rect.size.width = -rect.size.width;
  }
  if (rect.size.height < 0) {
    rect.origin.y += rect.size.height;
    rect.size.height = -rect.size.height;
  }
  return rect;
}

} // namespace

bool CGRectIsEmpty(CGRect rect) {
  return CGRectIsNull(rect) || rect.size.width == 0 || rect.size.height == 0;
}

CGRect CGRectIntersection(CGRect first, CGRect second) {
  if (CGRectIsNull(first) || CGRectIsNull(second))
    return CGRectNull;
  first = standardised(first);
  second = standardised(second);
  const CGFloat left = std::max(first.origin.x, second.origin.x);
  const CGFloat top = std::max(first.origin.y, second.origin.y);
  const CGFloat right = std::min(CGRectGetMaxX(first), CGRectGetMaxX(second));
  const CGFloat bottom = std::min(CGRectGetMaxY(first), CGRectGetMaxY(second));
  // The comparison is strict, so rectangles that merely touch give an empty one, not CGRectNull: 0
  // to 10 and 10 to 20 meet at x 10 with width 0.
  if (right < left || bottom < top)
    return CGRectNull;
  return CGRectMake(left, top, right - left, bottom - top);
}

CGRect CGRectUnion(CGRect first, CGRect second) {
  if (CGRectIsNull(first))
    return standardised(second);
  if (CGRectIsNull(second))
    return standardised(first);
  first = standardised(first);
  second = standardised(second);
  const CGFloat left = std::min(first.origin.x, second.origin.x);
  const CGFloat top = std::min(first.origin.y, second.origin.y);
  return CGRectMake(left, top, std::max(CGRectGetMaxX(first), CGRectGetMaxX(second)) - left,
                    std::max(CGRectGetMaxY(first), CGRectGetMaxY(second)) - top);
}

CGAffineTransform CGAffineTransformInvert(CGAffineTransform t) {
  const CGFloat determinant = t.a * t.d - t.b * t.c;
  // A transform that has no inverse comes back unchanged, so callers cannot tell failure from the
  // result alone.
  if (determinant == 0 || !std::isfinite(determinant) || !std::isfinite(t.tx) ||
      !std::isfinite(t.ty))
    return t;
  const CGFloat a = t.d / determinant, b = -t.b / determinant;
  const CGFloat c = -t.c / determinant, d = t.a / determinant;
  // The translation is undone through the inverted matrix: scale 2 with tx 10 inverts to scale 0.5
  // with tx -5, taking 16 back to 3.
  return CGAffineTransform{a, b, c, d, -(t.tx * a + t.ty * c), -(t.tx * b + t.ty * d)};
}
