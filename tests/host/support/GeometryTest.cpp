// Tests of the Support framework's coordinates, points, rectangles and affine transforms.
#include "host/support/Coord3x3Matrix.h"
#include "host/support/CoordRect.h"
#include "host/support/GeometryText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

using namespace Zenth;

namespace {

// Sines, cosines and inverses leave small rounding errors, so results are compared within 1e-9
// instead of exactly.
void ExpectPointNear(const CoordPoint &actual, double x, double y) {
  EXPECT_NEAR(actual.x.Value(), x, 1e-9);
  EXPECT_NEAR(actual.y.Value(), y, 1e-9);
}

void ExpectRectNear(const CoordRect &actual, double x, double y, double width, double height) {
  EXPECT_NEAR(actual.x.Value(), x, 1e-9);
  EXPECT_NEAR(actual.y.Value(), y, 1e-9);
  EXPECT_NEAR(actual.width.Value(), width, 1e-9);
  EXPECT_NEAR(actual.height.Value(), height, 1e-9);
}

} // namespace

TEST(Coord, RoundsTruncatesAndSaturates) {
  // AsInt cuts towards zero, RoundToInt rounds halves away from zero, and RoundToNaturalNumber
  // also turns negative results into 0. Values out of range stop at the ends of int and NaN gives
  // 0, where a plain cast would be undefined.
  struct Case {
    double value;
    int asInt, roundToInt, natural;
  } cases[] = {
      {2.5, 2, 3, 3},
      {-2.5, -2, -3, 0},
      {2.49, 2, 2, 2},
      {-0.4, 0, 0, 0},
      {1e20, INT32_MAX, INT32_MAX, INT32_MAX},
      {-1e20, INT32_MIN, INT32_MIN, 0},
      {NAN, 0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Coord(c.value).AsInt(), c.asInt);
    EXPECT_EQ(Coord(c.value).RoundToInt(), c.roundToInt);
    EXPECT_EQ(Coord(c.value).RoundToNaturalNumber(), c.natural);
  }
  EXPECT_EQ(Coord(-7.9).AsLongLong(), -7);
  EXPECT_EQ(Coord(5.0) / Coord(2.0), Coord(2.5));
  // Division by zero gives zero, not infinity or NaN.
  EXPECT_EQ(Coord(5.0) / Coord::kZero, Coord::kZero);
}

TEST(Coord3x3Matrix, ComposesRightmostFirst) {
  Coord3x3Matrix scale = Coord3x3Matrix::CreateAffineScale(2, 3);
  Coord3x3Matrix move = Coord3x3Matrix::CreateAffineTranslation(10, 20);
  // scale * move moves first, then scales.
  ExpectPointNear((scale * move).TransformPoint({1, 1}), 22, 63);
  // The first product moves (1, 1) to (11, 21) and scales that to (22, 63). This one scales to (2,
  // 3) and then moves to (12, 23).
  ExpectPointNear((move * scale).TransformPoint({1, 1}), 12, 23);
  // The translation is where the origin ends up: (10, 20) scaled by 2 and 3.
  EXPECT_EQ((scale * move).affineTranslation(), CoordPoint(20, 60));
}

TEST(Coord3x3Matrix, RotatesWithYDownwards) {
  // A positive quarter turn takes the x axis to the y axis, which looks clockwise with y pointing
  // down.
  ExpectPointNear(Coord3x3Matrix::CreateAffineRotation(Coord::kHalfPi).TransformPoint({1, 0}), 0,
                  1);
  ExpectPointNear(
      Coord3x3Matrix::CreateAffineRotationAboutPoint(Coord::kPi, {5, 5}).TransformPoint({6, 5}), 4,
      5);
  // The offset from the centre, (1, 2), doubles to (2, 4), which added to (5, 5) gives (7, 9).
  ExpectPointNear(Coord3x3Matrix::CreateAffineScaleAboutPoint(2, 2, {5, 5}).TransformPoint({6, 7}),
                  7, 9);
}

TEST(Coord3x3Matrix, InverseUndoesRandomTransforms) {
  // The fixed seed makes each run use the same transforms, so a failure can be repeated.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> value(-5, 5);
  for (int trial = 0; trial < 200; ++trial) {
    // Adding 5.5 keeps both scales at 0.5 or more. A scale of zero would leave the matrix without
    // an inverse.
    Coord3x3Matrix matrix =
        Coord3x3Matrix::CreateAffineTranslation(value(random), value(random)) *
        Coord3x3Matrix::CreateAffineRotation(value(random)) *
        Coord3x3Matrix::CreateAffineScale(value(random) + 5.5, value(random) + 5.5);
    CoordPoint point(value(random), value(random));
    CoordPoint back = matrix.Inverse().TransformPoint(matrix.TransformPoint(point));
    ExpectPointNear(back, point.x.Value(), point.y.Value());
    Coord3x3Matrix identity = matrix * matrix.Inverse();
    EXPECT_NEAR(identity.m0.Value(), 1, 1e-9);
    EXPECT_NEAR(identity.m1.Value(), 0, 1e-9);
    EXPECT_NEAR(identity.m2.Value(), 0, 1e-9);
    EXPECT_NEAR(identity.m4.Value(), 1, 1e-9);
  }
}

TEST(Coord3x3Matrix, SingularMatrixHasNoInverse) {
  Coord3x3Matrix flat = Coord3x3Matrix::CreateAffineScale(0, 1);
  EXPECT_FALSE(flat.IsInvertible());
  // The identity stands in for the missing inverse, so IsInvertible has to be asked first to tell
  // this from the inverse of a real identity.
  EXPECT_EQ(flat.Inverse(), Coord3x3Matrix::kIdentity);
  EXPECT_NE(flat, Coord3x3Matrix::kIdentity);
}

TEST(CoordRect, IntersectsUnitesAndInsets) {
  CoordRect a(0, 0, 10, 10), b(5, 5, 10, 10), overlap;
  EXPECT_TRUE(a.CalcIntersection(b, overlap));
  EXPECT_EQ(overlap, CoordRect(5, 5, 5, 5));
  // The two share the edge x = 10. The result is false, and the earlier overlap is replaced by the
  // zero rectangle.
  EXPECT_FALSE(a.CalcIntersection(CoordRect(10, 0, 5, 5), overlap)) << "touching is no overlap";
  EXPECT_EQ(overlap, CoordRect::kZero);
  EXPECT_EQ(CoordRect::BoundingBox(a, b), CoordRect(0, 0, 15, 15));
  CoordRect grown = a;
  // The union spans x from -5 to 10 and y from 0 to 21.
  grown.Union(CoordRect(-5, 20, 1, 1));
  EXPECT_EQ(grown, CoordRect(-5, 0, 15, 21));
  CoordRect inset = a;
  // An inset takes its amount from both sides, so the size shrinks by twice as much: 10 - 4 = 6
  // and 10 - 6 = 4. Negative amounts grow the rectangle again.
  inset.Inset(2, 3);
  EXPECT_EQ(inset, CoordRect(2, 3, 6, 4));
  inset.Inset(-2, -3);
  EXPECT_EQ(inset, a);
  EXPECT_EQ(a * 2.0, CoordRect(0, 0, 20, 20));
}

TEST(CoordRect, DifferenceCoversExactlyWhatIsOutside) {
  std::mt19937 random(11);
  // With whole coordinates a unit pixel lies fully inside or fully outside a rectangle. No edge
  // goes beyond 20 + 12 = 32, so the 40 by 40 grid below covers both.
  std::uniform_int_distribution<int> coordinate(0, 20), extent(1, 12);
  for (int trial = 0; trial < 500; ++trial) {
    CoordRect a(coordinate(random), coordinate(random), extent(random), extent(random));
    CoordRect b(coordinate(random), coordinate(random), extent(random), extent(random));
    CoordRectQuickList pieces;
    a.Difference(b, pieces);
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 40; ++x) {
        CoordRect pixel(x, y, 1, 1), ignored;
        bool expected = a.CalcIntersection(pixel, ignored) && !b.CalcIntersection(pixel, ignored);
        // The pieces are counted, not just looked for, because they must neither leave a gap nor
        // overlap: a pixel in a but not in b belongs to exactly one piece.
        int covering = 0;
        for (const CoordRect &piece : pieces)
          covering += piece.CalcIntersection(pixel, ignored) ? 1 : 0;
        ASSERT_EQ(covering, expected ? 1 : 0) << "pixel " << x << "," << y;
      }
    }
  }
}

TEST(CoordRect, BoundsUnderTransformsAndRotation) {
  CoordRect rect(0, 0, 20, 10);
  // Without a given point the turn is about the centre (10, 5), so a 20 by 10 box becomes 10 by 20
  // around it. About the origin, the corner (20, 10) goes to (-10, 20).
  ExpectRectNear(rect.GetRotatedBounds(90), 5, -5, 10, 20);
  ExpectRectNear(rect.GetRotatedBounds(90, {0, 0}), -10, 0, 10, 20);
  // At 45 degrees both sides of the bounds are (20 + 10) / sqrt(2), which equals 15 * sqrt(2).
  double diagonal = std::sqrt(2.0) * 15;
  ExpectRectNear(rect.GetRotatedBounds(45), 10 - diagonal / 2, 5 - diagonal / 2, diagonal,
                 diagonal);
  // A negative scale mirrors the rectangle to x from -40 to 0; the bounds still have a positive
  // width.
  ExpectRectNear(rect.BoundingRectUnderTransformation(Coord3x3Matrix::CreateAffineScale(-2, 1)),
                 -40, 0, 40, 10);
  CoordRect target(100, 200, 40, 5);
  // This maps 20 by 10 onto 40 by 5, so it scales by 2 and 0.5 before moving to (100, 200).
  Coord3x3Matrix toTarget = rect.GetTransformationToRect(target);
  ExpectRectNear(rect.BoundingRectUnderTransformation(toTarget), 100, 200, 40, 5);
  auto corners = rect.GetCoordinates();
  ExpectPointNear(corners[2], 20, 10);
}

TEST(GeometryText, WritesRectsAndPointsAsFloats) {
  std::ostringstream text;
  // The stream's default of six significant digits shortens 1/3 to 0.333333, and whole numbers get
  // no decimal point.
  text << CoordRect(1.5, 2, 30, 0.25) << " " << CoordPoint(-1, 1.0 / 3);
  EXPECT_EQ(text.str(), "(1.5 2;  30 0.25) {-1, 0.333333}");
}
