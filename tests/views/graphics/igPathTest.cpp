// Tests of paths held as data and of mapping them between reference rectangles.
#include "views/graphics/igPath.h"
#include "views/graphics/igMappedPath.h"

#include <gtest/gtest.h>

#include <cmath>

using Zenth::Coord;
using Zenth::Coord3x3Matrix;
using Zenth::CoordPoint;
using Zenth::CoordRect;

namespace {

// Flattens the record's coordinates in stored order, points as x then y and an arc's radius last,
// so that they can be compared with a tolerance.
std::vector<double> Data(const igPathRecord &record) {
  std::vector<double> numbers;
  for (Coord value : record.data)
    numbers.push_back(value.Value());
  return numbers;
}

// A wrong kind or value is noted and checking goes on, but a wrong count returns at once, because
// the loop indexes both vectors by the size of the first. That return leaves only this helper; the
// calling test continues.
void ExpectData(const igPathRecord &record, igPathOpKind kind, std::vector<double> expected) {
  EXPECT_EQ(record.kind, kind);
  std::vector<double> data = Data(record);
  ASSERT_EQ(data.size(), expected.size());
  for (std::size_t index = 0; index < data.size(); ++index)
    EXPECT_NEAR(data[index], expected[index], 1e-9) << "double " << index;
}

} // namespace

TEST(igPath, BuildersMakeOneRecordEach) {
  igPath path;
  path.MoveToPoint({1, 2});
  path.AddLineToPoint({3, 4});
  path.AddCurveToPoint({5, 6}, {7, 8}, {9, 10});
  path.AddArcToPoint({11, 12}, {13, 14}, 2.5f);
  path.ClosePath();
  // The arc's radius is stored as a fifth number behind its two points. 2.5 is exact as a float,
  // so the radius read back below can be compared without a tolerance.
  const auto &records = path.GetRecords();
  ASSERT_EQ(records.size(), 5u);
  ExpectData(records[0], kPathMoveTo, {1, 2});
  ExpectData(records[1], kPathLineTo, {3, 4});
  ExpectData(records[2], kPathCurveTo, {5, 6, 7, 8, 9, 10});
  ExpectData(records[3], kPathArcTo, {11, 12, 13, 14, 2.5});
  ExpectData(records[4], kPathClose, {});
  EXPECT_TRUE(path.IsValid());

  CoordPoint a, b, c;
  records[2].GetCurveArgs(a, b, c);
  EXPECT_EQ(a, CoordPoint(5, 6));
  EXPECT_EQ(b, CoordPoint(7, 8));
  EXPECT_EQ(c, CoordPoint(9, 10));
  float radius = 0;
  records[3].GetArcArgs(a, b, radius);
  EXPECT_EQ(a, CoordPoint(11, 12));
  EXPECT_EQ(b, CoordPoint(13, 14));
  EXPECT_EQ(radius, 2.5f);
}

TEST(igPath, RectsAndEllipses) {
  igPath path;
  // A rect with no width or no height adds no record at all, not even a move, so the next rect
  // added to this path starts at index 0.
  path.AddRect(CoordRect(0, 0, 10, 0));
  path.AddEllipseInRect(CoordRect(0, 0, 0, 10));
  EXPECT_TRUE(path.GetRecords().empty());

  // A negative width is kept, not normalised: the corners run from the origin along the width to x
  // = -10, then along the height to y = 5.
  path.AddRect(CoordRect(0, 0, -10, 5));
  ASSERT_EQ(path.GetRecords().size(), 5u);
  ExpectData(path.GetRecords()[0], kPathMoveTo, {0, 0});
  ExpectData(path.GetRecords()[1], kPathLineTo, {-10, 0});
  ExpectData(path.GetRecords()[2], kPathLineTo, {-10, 5});
  ExpectData(path.GetRecords()[3], kPathLineTo, {0, 5});
  ExpectData(path.GetRecords()[4], kPathClose, {});

  // Half axes 20 and 10 about (30, 20); control points 0.5522848 of them from the quarter ends.
  igPath ellipse;
  ellipse.AddEllipseInRect(CoordRect(10, 10, 40, 20));
  // ka is 11.045696 and kb 5.522848, so the first curve leaves (10, 20) through the control points
  // (10, 14.477152) and (18.954304, 10) and ends at (30, 10).
  const double ka = 0.5522848 * 20, kb = 0.5522848 * 10;
  const auto &records = ellipse.GetRecords();
  // One move and four curves: the last curve ends where the move began, and no close record
  // follows.
  ASSERT_EQ(records.size(), 5u);
  ExpectData(records[0], kPathMoveTo, {10, 20});
  ExpectData(records[1], kPathCurveTo, {10, 20 - kb, 30 - ka, 10, 30, 10});
  ExpectData(records[2], kPathCurveTo, {30 + ka, 10, 50, 20 - kb, 50, 20});
  ExpectData(records[3], kPathCurveTo, {50, 20 + kb, 30 + ka, 30, 30, 30});
  ExpectData(records[4], kPathCurveTo, {30 - ka, 30, 10, 20 + kb, 10, 20});
  EXPECT_TRUE(ellipse.IsValid());
}

TEST(igPath, Validity) {
  // An empty path and a lone move are both valid; a path with records has to begin with a move.
  EXPECT_TRUE(igPath().IsValid());
  igPath startsWithLine;
  startsWithLine.AddLineToPoint({1, 1});
  EXPECT_FALSE(startsWithLine.IsValid());
  igPath oneMove;
  oneMove.MoveToPoint({1, 1});
  EXPECT_TRUE(oneMove.IsValid());

  // A curve needs six numbers, and two points with a float make five. The constructor keeps what
  // it is given; the mismatch shows only when IsValid is asked.
  igPathRecord shortCurve(kPathCurveTo, {1, 2}, {3, 4}, 5.0f);
  EXPECT_EQ(shortCurve.data.size(), 5u);
  EXPECT_FALSE(shortCurve.IsValid());
  EXPECT_FALSE(igPathRecord(static_cast<igPathOpKind>(5)).IsValid());
  EXPECT_TRUE(igPathRecord(kPathClose).IsValid());
  igPathRecord longClose(kPathClose, {1, 1});
  EXPECT_FALSE(longClose.IsValid());
  igPathRecord arc(kPathArcTo, {1, 2}, {3, 4}, 1.0f);
  EXPECT_TRUE(arc.IsValid());
  // The count has to match exactly: a fourth pair of numbers takes the arc from five to seven, and
  // more than enough is as invalid as too few.
  arc.PushPoint({5, 6});
  EXPECT_FALSE(arc.IsValid());

  igPath path = oneMove;
  path.Append(shortCurve);
  EXPECT_FALSE(path.IsValid());
  // A malformed record survives transformation without being read past its end.
  path.ApplyTransformation(Coord3x3Matrix::CreateAffineScale(2, 2));
  // The two whole points are doubled. The fifth number has no partner, and in a curve it is no
  // radius, so it stays 5.
  ExpectData(path.GetRecords()[1], kPathCurveTo, {2, 4, 6, 8, 5});
}

TEST(igPath, TransformsMovePointsAndScaleArcRadii) {
  igPath path;
  path.MoveToPoint({1, 2});
  path.AddCurveToPoint({3, 4}, {5, 6}, {7, 8});
  path.AddArcToPoint({1, 0}, {0, 1}, 5);
  path.ClosePath();

  // The identity changes nothing at all; translations and rotations keep the radius.
  igPath same = path;
  same.ApplyTransformation(Coord3x3Matrix::kIdentity);
  for (std::size_t index = 0; index < path.GetRecords().size(); ++index)
    EXPECT_EQ(Data(same.GetRecords()[index]), Data(path.GetRecords()[index]));
  same.ApplyTransformation(Coord3x3Matrix::CreateAffineTranslation(10, -10));
  same.ApplyTransformation(Coord3x3Matrix::CreateAffineRotation(0.3));
  // Index 4 is the radius. The sine and cosine of the rotation bring rounding into the area
  // factor, hence a wider tolerance than ExpectData's.
  EXPECT_NEAR(Data(same.GetRecords()[2])[4], 5, 1e-6);

  igPath tripled = path;
  // The right-hand factor acts first: (1, 2) is scaled to (3, 6) and then moved to (4, 7). The
  // radius follows the scale alone, 5 x 3 = 15.
  tripled.ApplyTransformation(Coord3x3Matrix::CreateAffineTranslation(1, 1) *
                              Coord3x3Matrix::CreateAffineScale(3, 3));
  ExpectData(tripled.GetRecords()[0], kPathMoveTo, {4, 7});
  ExpectData(tripled.GetRecords()[1], kPathCurveTo, {10, 13, 16, 19, 22, 25});
  ExpectData(tripled.GetRecords()[2], kPathArcTo, {4, 1, 1, 4, 15});
  ExpectData(tripled.GetRecords()[3], kPathClose, {});

  // A non-uniform scale scales the radius by the root of the area factor: sqrt(2 x 8) = 4.
  igPath stretched = path;
  stretched.ApplyTransformation(Coord3x3Matrix::CreateAffineScale(2, 8));
  ExpectData(stretched.GetRecords()[2], kPathArcTo, {2, 0, 0, 8, 20});

  igPathRecord record(kPathCurveTo, {1, 1}, {2, 2}, {3, 3});
  // The index counts numbers, not points: 2 is the x of the second point, so (2, 2) becomes (7, 2)
  // and its neighbours stay.
  record.TransformPointAtIndex(Coord3x3Matrix::CreateAffineTranslation(5, 0), 2);
  ExpectData(record, kPathCurveTo, {1, 1, 7, 2, 3, 3});
}

TEST(igMappedPath, FollowsItsReferenceRect) {
  igMappedPath mapped;
  mapped.path.MoveToPoint({5, 5});
  mapped.path.AddArcToPoint({0, 0}, {10, 10}, 4);
  mapped.referenceRect = CoordRect(0, 0, 10, 10);

  // The sides double and the origin moves by 100, so 5 becomes 5 x 2 + 100 = 110 and the radius 4
  // becomes 8.
  mapped.MapToNewReferenceRect(CoordRect(100, 100, 20, 20));
  ExpectData(mapped.path.GetRecords()[0], kPathMoveTo, {110, 110});
  ExpectData(mapped.path.GetRecords()[1], kPathArcTo, {100, 100, 120, 120, 8});
  EXPECT_EQ(mapped.referenceRect, CoordRect(100, 100, 20, 20));
  // Mapping is relative to the stored rect, which the first call must have updated; with the old
  // rect still there, 110 would be mapped again, to 320.
  mapped.MapToNewReferenceRect(CoordRect(100, 100, 20, 20));
  ExpectData(mapped.path.GetRecords()[0], kPathMoveTo, {110, 110});

  // Path and rect move together, so that a later mapping still starts from the right place.
  mapped.TranslatePath({-100, -50});
  ExpectData(mapped.path.GetRecords()[0], kPathMoveTo, {10, 60});
  EXPECT_EQ(mapped.referenceRect, CoordRect(0, 50, 20, 20));
  mapped.TranslatePath({0, 0});
  EXPECT_EQ(mapped.referenceRect, CoordRect(0, 50, 20, 20));
  // A translation keeps the arc's radius.
  ExpectData(mapped.path.GetRecords()[1], kPathArcTo, {0, 50, 20, 70, 8});
}

TEST(igMappedPath, ScalesAboutTheReferenceCentre) {
  igMappedPath mapped;
  mapped.path.MoveToPoint({0, 0});
  mapped.path.AddLineToPoint({10, 5});
  mapped.referenceRect = CoordRect(0, 0, 10, 10);
  mapped.ScalePathAboutCentre(1);
  EXPECT_EQ(mapped.referenceRect, CoordRect(0, 0, 10, 10));
  // Each point doubles its distance from the centre (5, 5): (0, 0) goes to (-5, -5), and (10, 5)
  // to (15, 5), its y being the centre's own.
  mapped.ScalePathAboutCentre(2);
  EXPECT_EQ(mapped.referenceRect, CoordRect(-5, -5, 20, 20));
  ExpectData(mapped.path.GetRecords()[0], kPathMoveTo, {-5, -5});
  ExpectData(mapped.path.GetRecords()[1], kPathLineTo, {15, 5});
}
