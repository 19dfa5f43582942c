// Tests of pixel snapping and the gradient-image helpers.
#include "views/graphics/PixelSnapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Zenth::Coord3x3Matrix;
using Zenth::CoordPoint;
using Zenth::CoordRect;

namespace {

// The tolerance of 1e-9 absorbs rounding from mapping to physical pixels and back, yet is far
// finer than the 0.00001 margin that one of the outward cases has to show.
void ExpectRect(const CoordRect &rect, double x, double y, double width, double height) {
  EXPECT_NEAR(rect.x.Value(), x, 1e-9);
  EXPECT_NEAR(rect.y.Value(), y, 1e-9);
  EXPECT_NEAR(rect.width.Value(), width, 1e-9);
  EXPECT_NEAR(rect.height.Value(), height, 1e-9);
}

const Coord3x3Matrix kIdentity = Coord3x3Matrix::kIdentity;

// A drawing object with just the transform calls the gradient set-up needs.
struct TransformRecorder {
  Coord3x3Matrix transform;
  Coord3x3Matrix GetAffineTransform() const { return transform; }
  // The matrix passed in is the left operand and the accumulated one the right. Mixed scales and
  // translations do not commute, so swapping them would change where points land.
  void ConcatenateAffineTransform(const Coord3x3Matrix &matrix) { transform = matrix * transform; }
};

} // namespace

TEST(PixelSnapping, RectanglesSnapAsDocumented) {
  // At scale 2 the edges 0.3 and 10.4 lie at 0.6 and 20.8 physical pixels, round to 1 and 21, and
  // come back as 0.5 and 10.5, hence a width of 10.
  CoordRect rect(0.3, 0.3, 10.1, 10.1);
  SnapRectToPhysicalPixels_ToEnsureAbuttment(rect, kIdentity, 2, true, false);
  ExpectRect(rect, 0.5, 0.5, 10, 10);

  // The edges 0.5 and 1.5 move out to 0 and 2. With the last argument true, each edge goes a
  // further 0.00001 out, so the size grows by twice that.
  rect = CoordRect(0.5, 0.5, 1, 1);
  SnapRectToPhysicalPixels_Outwards(rect, kIdentity, 1, false);
  ExpectRect(rect, 0, 0, 2, 2);
  rect = CoordRect(0.5, 0.5, 1, 1);
  SnapRectToPhysicalPixels_Outwards(rect, kIdentity, 1, true);
  ExpectRect(rect, -0.00001, -0.00001, 2.00002, 2.00002);

  // Rounding the edges 0.4 and 10.8 separately would give 0 and 11. This variant must give a width
  // of 10 instead, the 10.4 reduced.
  rect = CoordRect(0.4, 0.4, 10.4, 10.4);
  SnapRectToPhysicalPixels_PreferSizeReduction(rect, kIdentity, 1, false);
  ExpectRect(rect, 0, 0, 10, 10);
  // The origin 0.6 rounds up to 1 and the width 10.4 becomes 10, so the rect moves but does not
  // grow.
  rect = CoordRect(0.6, 0.6, 10.4, 10.4);
  SnapRectToPhysicalPixels_MaintainSize(rect, kIdentity, 1, false);
  ExpectRect(rect, 1, 1, 10, 10);
  // Shrinking takes the near edge 0.4 up to 1 and the far edge 10.8 down to 10, which leaves 9 and
  // stays inside the original.
  rect = CoordRect(0.4, 0.4, 10.4, 10.4);
  ShrinkRectToPhysicalPixels(rect, kIdentity, 1);
  ExpectRect(rect, 1, 1, 9, 9);
}

TEST(PixelSnapping, NudgeDecidesHalfwayEdgesSoNeighboursAbut) {
  // The shared edge 2.25 is 4.5 physical pixels at scale 2, an exact tie. One rect reaches it as x
  // plus width and the other as x, and both must round it the same way or a gap or overlap
  // appears.
  CoordRect left(0, 0, 2.25, 1), right(2.25, 0, 3, 1);
  SnapRectToPhysicalPixels_ToEnsureAbuttment(left, kIdentity, 2, true, false);
  SnapRectToPhysicalPixels_ToEnsureAbuttment(right, kIdentity, 2, true, false);
  EXPECT_EQ(left.Right(), right.x);
}

TEST(PixelSnapping, OnePixelMinimumGrowsTowardsIncreasingCoordinates) {
  // Both edges of the empty rect round to 3, so without the one-pixel minimum it would vanish. The
  // pixel is added on the far side: x runs from 3 to 4 and y from 4 to 5.
  CoordRect rect(3.2, 4, 0, 0);
  SnapRectToPhysicalPixels_ToEnsureAbuttment(rect, kIdentity, 1, false, true);
  ExpectRect(rect, 3, 4, 1, 1);
  rect = CoordRect(3.2, 4, 0, 0);
  SnapRectToPhysicalPixels_MaintainSize(rect, kIdentity, 1, true);
  ExpectRect(rect, 3, 4, 1, 1);
  rect = CoordRect(3.2, 4, 0, 0);
  SnapRectToPhysicalPixels_PreferSizeReduction(rect, kIdentity, 1, true);
  ExpectRect(rect, 3, 4, 1, 1);
}

TEST(PixelSnapping, RotationsAndMirroring) {
  // Under an eighth of a turn the sides of a rect no longer run along pixel rows, so there is
  // nothing to snap to and the rect must come back exactly equal, not just close.
  Coord3x3Matrix turn45 = Coord3x3Matrix::CreateAffineRotation(Zenth::Coord::kPi / 4.0);
  const CoordRect original(0.3, 0.3, 10.1, 10.1);
  CoordRect rect = original;
  SnapRectToPhysicalPixels_ToEnsureAbuttment(rect, turn45, 1, true, true);
  EXPECT_EQ(rect, original);
  // The calls share one rect, so a change made by one of them is still there when the rect is
  // compared after the last.
  SnapRectToPhysicalPixels_Outwards(rect, turn45, 1, true);
  SnapRectToPhysicalPixels_PreferSizeReduction(rect, turn45, 1, true);
  SnapRectToPhysicalPixels_MaintainSize(rect, turn45, 1, true);
  ShrinkRectToPhysicalPixels(rect, turn45, 1);
  EXPECT_EQ(rect, original);

  // A quarter turn puts logical x on physical y: x' = -y, y' = x.
  Coord3x3Matrix turn90 = Coord3x3Matrix::CreateAffineRotation(Zenth::Coord::kHalfPi);
  // The scale is held by logical axis: logical x runs along physical y at +2, and logical y runs
  // along physical x backwards at -2.
  Zenth::CoordPoint scale, offset;
  ASSERT_TRUE(GetOrthogonalTransformToPhysicalPixels(scale, offset, turn90, 2));
  EXPECT_NEAR(scale.x.Value(), 2, 1e-12);
  EXPECT_NEAR(scale.y.Value(), -2, 1e-12);
  // Logical y from 0.3 to 10.4 becomes physical x from -10.4 to -0.3. Outwards that is -11 to 0,
  // which maps back to 0 to 11.
  rect = CoordRect(0.3, 0.3, 10.1, 10.1);
  SnapRectToPhysicalPixels_Outwards(rect, turn90, 1, false);
  ExpectRect(rect, 0, 0, 11, 11);

  // Mirroring swaps which edge is the lower one. Physical x runs from -10.8 to -0.4, shrinks to
  // -10 to -1 and returns as 1 to 10, so the width is 9 as without the mirror.
  rect = CoordRect(0.4, 0.4, 10.4, 10.4);
  ShrinkRectToPhysicalPixels(rect, Coord3x3Matrix::CreateAffineScale(-1, 1), 1);
  ExpectRect(rect, 1, 1, 9, 9);

  // Unlike a rect, a point can be snapped under any invertible rotation. The result is fractional
  // in logical units, so it is checked by mapping it to physical space, where both coordinates
  // must be whole.
  CoordPoint point(0.3, 0.8);
  SnapPointToPhysicalPixelBoundary_Nearest(point, turn45, 1);
  CoordPoint physical = turn45.TransformPoint(point);
  EXPECT_NEAR(physical.x.Value(), std::round(physical.x.Value()), 1e-9);
  EXPECT_NEAR(physical.y.Value(), std::round(physical.y.Value()), 1e-9);
  // At scale 2 the point lies at 0.6 and 1.6, which round to 1 and 2, or 0.5 and 1 in logical
  // units.
  point = CoordPoint(0.3, 0.8);
  SnapPointToPhysicalPixelBoundary_Nearest(point, kIdentity, 2);
  EXPECT_EQ(point, CoordPoint(0.5, 1));
}

TEST(PixelSnapping, DegenerateTransformsLeaveGeometryAlone) {
  Zenth::CoordPoint scale, offset;
  // A zero scale on one axis, or a device scale of 0, has no inverse, so no way back to logical
  // units exists and the function reports false.
  EXPECT_FALSE(GetOrthogonalTransformToPhysicalPixels(scale, offset,
                                                      Coord3x3Matrix::CreateAffineScale(0, 1), 1));
  EXPECT_FALSE(GetOrthogonalTransformToPhysicalPixels(scale, offset, kIdentity, 0));
  CoordPoint point(0.3, 0.3);
  SnapPointToPhysicalPixelBoundary_Nearest(point, Coord3x3Matrix::CreateAffineScale(0, 0), 1);
  EXPECT_EQ(point, CoordPoint(0.3, 0.3));
}

TEST(PixelSnapping, ValueHelpers) {
  // Translations of (5, 7) and (0, 0) count as equal, while a change of 0.0001 in one other matrix
  // entry is already a difference.
  Coord3x3Matrix a = Coord3x3Matrix::CreateAffineTranslation(5, 7), b = kIdentity;
  EXPECT_FALSE(TransformsDiffersBeyondTranslation(a, b));
  b.m1 = 0.0001;
  EXPECT_TRUE(TransformsDiffersBeyondTranslation(a, b));

  // The longer side is limited to 1024 and the other keeps the proportion: 4096 is divided by 4,
  // so 1000 becomes 250. A size within the limit stays as it is.
  Zenth::CoordSize size = GetGradientImageSize({0, 0, 4096, 1000});
  EXPECT_EQ(size, Zenth::CoordSize(1024, 250));
  EXPECT_EQ(GetGradientImageSize({0, 0, 500, 300}), Zenth::CoordSize(500, 300));

  // Half of 255 is 127.5 and rounds up to 128. Input outside 0 to 1 is clamped, and a NaN gives 0.
  struct {
    float in;
    int out;
  } components[] = {{1.0f, 255}, {0.5f, 128}, {-0.1f, 0}, {1.2f, 255}, {NAN, 0}};
  for (auto c : components)
    EXPECT_EQ(ColorComponent_Float0through1ToInteger0through255(c.in), c.out) << c.in;

  // The steps are halves from 0.5 to 2, but this is not rounding to the nearest: 0.55 goes up to 1
  // and 1.65 up to 2, while 1.6 still falls to 1.5. Infinite and undefined factors give 1.
  struct {
    float in;
    float out;
  } scales[] = {
      {0.5f, 0.5f}, {0.55f, 1.0f}, {1.0f, 1.0f}, {1.1f, 1.5f},
      {1.6f, 1.5f}, {1.65f, 2.0f}, {3.0f, 2.0f}, {std::numeric_limits<float>::infinity(), 1.0f},
      {NAN, 1.0f}};
  for (auto s : scales)
    EXPECT_EQ(MapScaleFactor(s.in), s.out) << s.in;

  Zenth::CoordPoint unitX, unitY;
  // The matrix scale and the device scale multiply: 2 x 2 = 4 along x and 3 x 2 = 6 along y.
  GetUnitVectorsInPhysicalCoordinateSpace(unitX, unitY, Coord3x3Matrix::CreateAffineScale(2, 3), 2);
  EXPECT_EQ(unitX, CoordPoint(4, 0));
  EXPECT_EQ(unitY, CoordPoint(0, 6));
}

TEST(PixelSnapping, GradientImageGraphicsFillsTheImage) {
  TransformRecorder graphics;
  // The image for 2048 x 100 is 1024 x 50, so the transform halves lengths. The rect's origin must
  // land on 0, 0 and its far corner on the image's far corner.
  TransformGradientImageGraphics(&graphics, {100, 100, 2048, 100});
  EXPECT_EQ(graphics.transform.TransformPoint({100, 100}), CoordPoint(0, 0));
  EXPECT_EQ(graphics.transform.TransformPoint({2148, 200}), CoordPoint(1024, 50));

  // The transform already present has to survive: 100 x 50 fits the limit and is not reduced, so
  // the earlier doubling alone takes the corner to (200, 100).
  TransformRecorder scaled{Coord3x3Matrix::CreateAffineScale(2, 2)};
  TransformGradientImageGraphics(&scaled, {0, 0, 100, 50});
  EXPECT_EQ(scaled.transform.TransformPoint({100, 50}), CoordPoint(200, 100));
}
