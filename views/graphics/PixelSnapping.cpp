// Snapping of logical geometry to physical pixels under orthogonal transforms.
#include "views/graphics/PixelSnapping.h"

#include <cmath>
#include <limits>

using Zenth::Coord;
using Zenth::Coord3x3Matrix;
using Zenth::CoordPoint;
using Zenth::CoordRect;

namespace {

// One row of the table: a scale below the threshold that no earlier row took becomes the value.
struct ScaleMapping {
  float threshold;
  float value;
};

// Thresholds must ascend, because MapScaleFactor takes the first row above the scale. The infinite
// last row catches every larger finite scale: 1.25 gives 1.5, and 3 gives 2.
const ScaleMapping gScaleMapping[] = {
    {0.55f, 0.5f},
    {1.1f, 1.0f},
    {1.65f, 1.5f},
    {std::numeric_limits<float>::infinity(), 2.0f},
};

Coord RoundToNearest(Coord value) {
  return static_cast<double>(value.RoundToInt());
}

// The physical edges of a rectangle on the axes its logical axes land on.
struct PhysicalEdges {
  // Left is where the logical left edge lands, not the smaller number. A negative scale makes left
  // greater than right, so each step must cope with both orders.
  Coord left, right, top, bottom;
};

// Runs a snapping step over the rect's physical edges; the rect stays as it is when the transform
// is not orthogonal.
template <typename Step>
void SnapRect(CoordRect &rect, const Coord3x3Matrix &transform, Coord pixelScale, Step step) {
  CoordPoint scale, offset;
  // Snapping whole edges only makes sense while they stay parallel to the pixel grid.
  if (!GetOrthogonalTransformToPhysicalPixels(scale, offset, transform, pixelScale))
    return;
  PhysicalEdges edges{rect.x, rect.x + rect.width, rect.y, rect.y + rect.height};
  // Under a quarter turn left and right are positions on the physical y axis; the scale and offset
  // already account for that.
  TransformPointXWithOrthogonalTransform(edges.left, scale, offset);
  TransformPointXWithOrthogonalTransform(edges.right, scale, offset);
  TransformPointYWithOrthogonalTransform(edges.top, scale, offset);
  TransformPointYWithOrthogonalTransform(edges.bottom, scale, offset);
  step(edges);
  // Undoes the mapping with the same scale and offset, so a step that changes nothing returns the
  // rect up to rounding error, and a mirrored axis gets its usual sign back.
  UnTransformPointXWithOrthogonalTransform(edges.left, scale, offset);
  UnTransformPointXWithOrthogonalTransform(edges.right, scale, offset);
  UnTransformPointYWithOrthogonalTransform(edges.top, scale, offset);
  UnTransformPointYWithOrthogonalTransform(edges.bottom, scale, offset);
  rect = CoordRect(edges.left, edges.top, edges.right - edges.left, edges.bottom - edges.top);
}

// Only the high edge moves, away from the low one: 10 to 10.4 becomes 10 to 11, and the mirrored
// 10.4 to 10 becomes 10.4 to 9.4. Equal edges grow upwards.
void EnsureOnePixel(Coord &low, Coord &high) {
  if ((high - low).Abs() < 1.0)
    high = low > high ? low - 1.0 : low + 1.0;
}

} // namespace

void TransformPointXWithOrthogonalTransform(Coord &x, const CoordPoint &scale,
                                            const CoordPoint &offset) {
  x = x * scale.x + offset.x;
}

void TransformPointYWithOrthogonalTransform(Coord &y, const CoordPoint &scale,
                                            const CoordPoint &offset) {
  y = y * scale.y + offset.y;
}

// The scale must not be zero, as it is the divisor.
void UnTransformPointXWithOrthogonalTransform(Coord &x, const CoordPoint &scale,
                                              const CoordPoint &offset) {
  x = (x - offset.x) / scale.x;
}

void UnTransformPointYWithOrthogonalTransform(Coord &y, const CoordPoint &scale,
                                              const CoordPoint &offset) {
  y = (y - offset.y) / scale.y;
}

// The images of (1, 0) and (0, 1), which are the matrix's first two columns; the translation in m2
// and m5 plays no part.
void GetUnitVectorsInLogicalCoordinateSpace(CoordPoint &unitX, CoordPoint &unitY,
                                            const Coord3x3Matrix &transform) {
  unitX = {transform.m0, transform.m3};
  unitY = {transform.m1, transform.m4};
}

void GetUnitVectorsInPhysicalCoordinateSpace(CoordPoint &unitX, CoordPoint &unitY,
                                             const Coord3x3Matrix &transform, Coord scale) {
  GetUnitVectorsInLogicalCoordinateSpace(unitX, unitY, transform);
  unitX = unitX * scale;
  unitY = unitY * scale;
}

bool GetOrthogonalTransformToPhysicalPixels(CoordPoint &scale, CoordPoint &offset,
                                            const Coord3x3Matrix &transform, Coord pixelScale) {
  // Where the logical x axis lands: its extent along physical x and along physical y. The larger
  // one decides whether the transform is turned.
  Coord unitX = (transform.m0 * pixelScale).Abs();
  Coord unitY = (transform.m3 * pixelScale).Abs();
  bool turned = unitY > unitX;
  Coord big = turned ? unitY : unitX;
  Coord small = turned ? unitX : unitY;
  // The negated test also rejects NaN. The tolerance is relative to the larger extent, so it does
  // not depend on the zoom: 2 against 0.00001 is a ratio of 0.000005 and passes.
  if (!(big > 0.0) || small / big > 1e-5)
    return false;
  const Coord3x3Matrix &m = transform;
  if (turned) {
    // When turned, logical x runs along physical y, so m3 pairs with m5, and m1 with m2. With m1 =
    // -1, m2 = 100, m3 = 1, m5 = 0 and a pixel scale of 2, the scale is (2, -2) and the offset (0,
    // 200), so logical y 10 lands on physical x 180.
    scale = {m.m3 * pixelScale, m.m1 * pixelScale};
    offset = {m.m5 * pixelScale, m.m2 * pixelScale};
  } else {
    scale = {m.m0 * pixelScale, m.m4 * pixelScale};
    offset = {m.m2 * pixelScale, m.m5 * pixelScale};
  }
  return true;
}

void SnapPointToPhysicalPixelBoundary_Nearest(CoordPoint &point, const Coord3x3Matrix &transform,
                                              Coord pixelScale) {
  // The way back needs the inverse and a division by the pixel scale; without them the point stays
  // as it is. Unlike the rect functions this accepts any invertible transform, rotations included.
  if (!transform.IsInvertible() || !(pixelScale != 0.0))
    return;
  CoordPoint physical = transform.TransformPoint(point) * pixelScale;
  physical.RoundToIntegers();
  point = transform.Inverse().TransformPoint({physical.x / pixelScale, physical.y / pixelScale});
}

// Each edge is rounded from its own position, not from the rounded origin plus a size, so without
// the nudge or the minimum two rects meeting at 10.4 both end up at 10.
void SnapRectToPhysicalPixels_ToEnsureAbuttment(CoordRect &rect, const Coord3x3Matrix &transform,
                                                Coord pixelScale, bool nudge,
                                                bool minimumOnePixel) {
  SnapRect(rect, transform, pixelScale, [&](PhysicalEdges &edges) {
    bool mirroredX = edges.left > edges.right;
    bool mirroredY = edges.top > edges.bottom;
    // Widening comes before rounding: 10.2 to 10.4 becomes 10.2 to 11.2 and then 10 to 11, where
    // both edges would otherwise round to 10.
    if (minimumOnePixel) {
      EnsureOnePixel(edges.left, edges.right);
      EnsureOnePixel(edges.top, edges.bottom);
    }
    // Pushes the far edges away from the near ones, so that one a hair under the half pixel, such
    // as 10.49995, rounds up to 11. Mirrored edges are pushed the other way.
    if (nudge) {
      edges.right += mirroredX ? -0.0001 : 0.0001;
      edges.bottom += mirroredY ? -0.0001 : 0.0001;
    }
    edges.left = RoundToNearest(edges.left);
    edges.right = RoundToNearest(edges.right);
    edges.top = RoundToNearest(edges.top);
    edges.bottom = RoundToNearest(edges.bottom);
  });
}

void SnapRectToPhysicalPixels_Outwards(CoordRect &rect, const Coord3x3Matrix &transform,
                                       Coord pixelScale, bool widen) {
  // Measured in physical pixels and added after rounding, so 2.3 to 5.1 becomes 1.99999 to
  // 6.00001.
  Coord epsilon = widen ? 0.00001 : 0.0;
  SnapRect(rect, transform, pixelScale, [&](PhysicalEdges &edges) {
    // On a mirrored axis left is the greater edge, so outwards means up for left and down for
    // right.
    if (edges.left > edges.right) {
      edges.left = edges.left.Ceil() + epsilon;
      edges.right = edges.right.Floor() - epsilon;
    } else {
      edges.left = edges.left.Floor() - epsilon;
      edges.right = edges.right.Ceil() + epsilon;
    }
    if (edges.bottom < edges.top) {
      edges.top = edges.top.Ceil() + epsilon;
      edges.bottom = edges.bottom.Floor() - epsilon;
    } else {
      edges.top = edges.top.Floor() - epsilon;
      edges.bottom = edges.bottom.Ceil() + epsilon;
    }
  });
}

void SnapRectToPhysicalPixels_PreferSizeReduction(CoordRect &rect, const Coord3x3Matrix &transform,
                                                  Coord pixelScale, bool minimumOnePixel) {
  SnapRect(rect, transform, pixelScale, [&](PhysicalEdges &edges) {
    if (minimumOnePixel) {
      EnsureOnePixel(edges.left, edges.right);
      EnsureOnePixel(edges.top, edges.bottom);
    }
    edges.left = RoundToNearest(edges.left);
    edges.top = RoundToNearest(edges.top);
    // The far edges lose their fraction instead of being rounded: 10.4 to 20.9 becomes 10 to 20,
    // where rounding would give 21.
    edges.right = static_cast<double>(edges.right.AsLongLong());
    edges.bottom = static_cast<double>(edges.bottom.AsLongLong());
  });
}

void SnapRectToPhysicalPixels_MaintainSize(CoordRect &rect, const Coord3x3Matrix &transform,
                                           Coord pixelScale, bool minimumOnePixel) {
  SnapRect(rect, transform, pixelScale, [&](PhysicalEdges &edges) {
    // The size is rounded apart from the position. 10.4 to 13.0 and 10.6 to 13.2 are both 2.6 wide
    // and become 10 to 13 and 11 to 14; rounding each edge would make the second only 2 wide.
    Coord width = RoundToNearest((edges.right - edges.left).Abs());
    Coord height = RoundToNearest((edges.bottom - edges.top).Abs());
    if (minimumOnePixel) {
      width = Zenth::Max(width, 1.0);
      height = Zenth::Max(height, 1.0);
    }
    // The size was taken as an absolute value, so its sign is restored here, before the rounding
    // below overwrites the edges being compared.
    if (edges.left > edges.right)
      width = -width;
    if (edges.top > edges.bottom)
      height = -height;
    edges.left = RoundToNearest(edges.left);
    edges.top = RoundToNearest(edges.top);
    edges.right = edges.left + width;
    edges.bottom = edges.top + height;
  });
}

void ShrinkRectToPhysicalPixels(CoordRect &rect, const Coord3x3Matrix &transform,
                                Coord pixelScale) {
  SnapRect(rect, transform, pixelScale, [&](PhysicalEdges &edges) {
    // The reverse of the outward rounding: 2.3 to 5.1 becomes 3 to 5, and the mirrored 5.1 to 2.3
    // becomes 5 to 3.
    if (edges.left > edges.right) {
      edges.left = edges.left.Floor();
      edges.right = edges.right.Ceil();
    } else {
      edges.left = edges.left.Ceil();
      edges.right = edges.right.Floor();
    }
    if (edges.top > edges.bottom) {
      edges.top = edges.top.Floor();
      edges.bottom = edges.bottom.Ceil();
    } else {
      edges.top = edges.top.Ceil();
      edges.bottom = edges.bottom.Floor();
    }
  });
}

// Compares the scale, turn and shear terms with an absolute tolerance of 0.00001; m2 and m5 are
// left out, so transforms that differ only by a shift count as equal.
bool TransformsDiffersBeyondTranslation(const Coord3x3Matrix &a, const Coord3x3Matrix &b) {
  auto differs = [](Coord first, Coord second) { return (first - second).Abs() > 1e-5; };
  return differs(a.m0, b.m0) || differs(a.m1, b.m1) || differs(a.m3, b.m3) || differs(a.m4, b.m4);
}

// The smaller factor serves both sides, which keeps the aspect ratio: 2048 by 512 gives 0.5 and an
// image of 1024 by 256. Sides up to 1024 give 1, so nothing is enlarged.
Coord GetGradientImageScaleFactor(const CoordRect &rect) {
  Coord factorX = rect.width > 1024.0 ? Coord(1024.0) / rect.width : Coord::kOne;
  Coord factorY = rect.height > 1024.0 ? Coord(1024.0) / rect.height : Coord::kOne;
  return Zenth::Min(factorX, factorY);
}

Zenth::CoordSize GetGradientImageSize(const CoordRect &rect) {
  Coord factor = GetGradientImageScaleFactor(rect);
  return {rect.width * factor, rect.height * factor};
}

int ColorComponent_Float0through1ToInteger0through255(float component) {
  // Scaling by 256 gives the 256 results bands of nearly equal width: 0.5 becomes 128, while 1.0
  // reaches 256 and is capped at 255.
  float scaled = component * 256.0f;
  // Negated so that NaN gives 0 too and never reaches the cast, which would be undefined for it.
  if (!(scaled > 0.0f))
    return 0;
  if (scaled >= 255.0f)
    return 255;
  return static_cast<int>(scaled);
}

float MapScaleFactor(float scale) {
  for (const ScaleMapping &mapping : gScaleMapping) {
    // Strictly above, so a scale equal to a threshold falls to the next row.
    if (mapping.threshold > scale)
      return mapping.value;
  }
  // Reached only for NaN or positive infinity, which no threshold exceeds.
  return 1.0f;
}
