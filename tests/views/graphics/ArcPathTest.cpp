// Tests of circular arcs built from quarter-turn cubic segments.
#include "LoggingGraphics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Zenth::Coord;
using Zenth::CoordPoint;

namespace {

struct Arc {
  CoordPoint centre;
  double radius, start, end;
  bool increasing;
};

std::vector<LoggedCall> ArcCalls(const Arc &arc, bool wedge = false) {
  LoggingGraphics graphics;
  graphics.EmitArcPath(arc.centre, arc.radius, arc.start, arc.end, arc.increasing, wedge);
  return graphics.calls;
}

int CurveCount(const std::vector<LoggedCall> &calls) {
  int count = 0;
  for (const LoggedCall &call : calls)
    count += call.name == "AddCurveToPoint";
  return count;
}

// The angle (degrees) a segment's end point lies at, seen from the centre.
double EndAngle(const LoggedCall &curve, const CoordPoint &centre) {
  return std::atan2(curve.numbers[5] - centre.y.Value(), curve.numbers[4] - centre.x.Value()) *
         180 / M_PI;
}

} // namespace

TEST(ArcPath, TurnsAreSplitIntoQuarterSegments) {
  const CoordPoint centre(10, 20);
  // A full turn from 0 degrees: four quarters through (10, 25), (5, 20), (10, 15), back to (15, 20)
  // (y grows downwards, so increasing angles run clockwise on screen).
  std::vector<LoggedCall> full = ArcCalls({centre, 5, 0, 360, true});
  ASSERT_EQ(full.size(), 5u);
  EXPECT_TRUE(CallsMatch({full[0]}, {{"MoveToPoint", {15, 20}}}));
  const double ends[][2] = {{10, 25}, {5, 20}, {10, 15}, {15, 20}};
  for (int quarter = 0; quarter < 4; ++quarter) {
    EXPECT_NEAR(full[quarter + 1].numbers[4], ends[quarter][0], 1e-9);
    EXPECT_NEAR(full[quarter + 1].numbers[5], ends[quarter][1], 1e-9);
  }

  // From 90 to 0 degrees with increasing angles is three quarters of a turn.
  std::vector<LoggedCall> longWay = ArcCalls({centre, 5, 90, 0, true});
  EXPECT_EQ(CurveCount(longWay), 3);
  EXPECT_NEAR(EndAngle(longWay.back(), centre), 0, 1e-9);
  // The other way it is one quarter, backwards.
  std::vector<LoggedCall> shortWay = ArcCalls({centre, 5, 90, 0, false});
  ASSERT_EQ(CurveCount(shortWay), 1);
  EXPECT_TRUE(CallsMatch({shortWay[0]}, {{"MoveToPoint", {10, 25}}}));
  EXPECT_NEAR(shortWay[1].numbers[4], 15, 1e-9);
  EXPECT_NEAR(shortWay[1].numbers[5], 20, 1e-9);

  // A turn and a half of decreasing angles is six quarters; 100 degrees is a quarter and a rest.
  EXPECT_EQ(CurveCount(ArcCalls({centre, 5, 540, 0, false})), 6);
  EXPECT_EQ(CurveCount(ArcCalls({centre, 5, 30, 130, true})), 2);
}

TEST(ArcPath, ZeroSpanAndWedges) {
  const CoordPoint centre(3, 4);
  EXPECT_TRUE(CallsMatch(ArcCalls({centre, 2, 0, 0, true}), {{"MoveToPoint", {5, 4}}}));
  EXPECT_TRUE(CallsMatch(
      ArcCalls({centre, 2, 0, 0, false}, true),
      {{"MoveToPoint", {3, 4}}, {"AddLineToPoint", {5, 4}}, {"AddLineToPoint", {3, 4}}}));
  std::vector<LoggedCall> wedge = ArcCalls({centre, 2, 0, 90, true}, true);
  ASSERT_EQ(wedge.size(), 4u);
  EXPECT_TRUE(CallsMatch(
      {wedge[0], wedge[1], wedge[3]},
      {{"MoveToPoint", {3, 4}}, {"AddLineToPoint", {5, 4}}, {"AddLineToPoint", {3, 4}}}));
  EXPECT_EQ(wedge[2].name, "AddCurveToPoint");
}

// The cubic of each segment keeps to the circle: its middle lies within 0.03 % of the radius.
TEST(ArcPath, SegmentMiddlesLieOnTheCircle) {
  const CoordPoint centre(-7, 12);
  const double radius = 40;
  const Arc arcs[] = {{centre, radius, 0, 360, true},   {centre, radius, 30, 250, true},
                      {centre, radius, 300, 10, false}, {centre, radius, -45, 45, true},
                      {centre, radius, 0, 1, true},     {centre, radius, 170, 95, false}};
  for (const Arc &arc : arcs) {
    SCOPED_TRACE(::testing::Message() << arc.start << " to " << arc.end);
    std::vector<LoggedCall> calls = ArcCalls(arc);
    ASSERT_GE(calls.size(), 2u);
    double x = calls[0].numbers[0], y = calls[0].numbers[1];
    for (std::size_t index = 1; index < calls.size(); ++index) {
      const std::vector<double> &n = calls[index].numbers;
      double middleX = (x + 3 * n[0] + 3 * n[2] + n[4]) / 8;
      double middleY = (y + 3 * n[1] + 3 * n[3] + n[5]) / 8;
      double distance = std::hypot(middleX - centre.x.Value(), middleY - centre.y.Value());
      EXPECT_NEAR(distance, radius, radius * 0.0003);
      EXPECT_NEAR(std::hypot(n[4] - centre.x.Value(), n[5] - centre.y.Value()), radius, 1e-9);
      x = n[4];
      y = n[5];
    }
    EXPECT_NEAR(std::remainder(EndAngle(calls.back(), centre) - arc.end, 360), 0, 1e-9);
  }
}

TEST(ArcPath, NonFiniteInputEmitsNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  const Arc arcs[] = {{{0, 0}, 5, 0, infinity, true}, {{0, 0}, 5, -infinity, 0, false},
                      {{0, 0}, 5, nan, 90, true},     {{0, 0}, nan, 0, 90, true},
                      {{nan, 0}, 5, 0, 90, true},     {{0, infinity}, 5, 0, 90, false}};
  for (const Arc &arc : arcs) {
    EXPECT_TRUE(ArcCalls(arc).empty());
    EXPECT_TRUE(ArcCalls(arc, true).empty());
  }
}
