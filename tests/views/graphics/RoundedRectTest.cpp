// Tests of rounded rectangles drawn through any back end: their paths as whole call lists, the
// inner rect a border leaves, the fills, stroke and gradient fills, and the outline lengths.
#include "LoggingGraphics.h"

#include "views/graphics/RoundedRect.h"

#include <gtest/gtest.h>

#include <cmath>

using Zenth::CoordRect;
using Zenth::CoordSize;

namespace {

// π as the float the length estimate uses.
constexpr double kFloatPi = 3.1415927410125732;

// Records what EmitRoundedRectPath issues on a fresh logger. The drawing tests splice this list
// into their expectations, so they check the calls around a path, while the path itself is checked
// against literal numbers in the first two tests.
std::vector<LoggedCall> RoundedRectPath(const CoordRect &rect, const CoordSize &topLeft,
                                        const CoordSize &topRight, const CoordSize &bottomRight,
                                        const CoordSize &bottomLeft) {
  LoggingGraphics graphics;
  graphics.EmitRoundedRectPath(rect, topLeft, topRight, bottomRight, bottomLeft);
  return graphics.calls;
}

std::vector<LoggedCall> RoundedRectPath(const CoordRect &rect, const CoordSize &corners) {
  return RoundedRectPath(rect, corners, corners, corners, corners);
}

// Joins call lists in the order given, so that an expected sequence can mix literal calls with
// recorded paths.
std::vector<LoggedCall> Concatenated(std::initializer_list<std::vector<LoggedCall>> parts) {
  std::vector<LoggedCall> calls;
  for (const auto &part : parts)
    calls.insert(calls.end(), part.begin(), part.end());
  return calls;
}

} // namespace

// Control points are taken per axis, 0.448 of the corner's own width and height away from the
// corner point. For the 20 x 8 corner at (100, 0) that gives x = 100 - 8.96 = 91.04 and y = 3.584;
// for the 6 x 12 corner at (100, 50) it gives x = 97.312 and y = 44.624.
TEST(RoundedRect, PathRunsClockwiseFromTheTopLeftCorner) {
  // Equal corners: control points 0.448 x 10 from each corner point.
  EXPECT_TRUE(CallsMatch(RoundedRectPath(CoordRect(5, 7, 100, 50), CoordSize(10, 10)),
                         {{"MoveToPoint", {15, 7}},
                          {"AddLineToPoint", {95, 7}},
                          {"AddCurveToPoint", {100.52, 7, 105, 11.48, 105, 17}},
                          {"AddLineToPoint", {105, 47}},
                          {"AddCurveToPoint", {105, 52.52, 100.52, 57, 95, 57}},
                          {"AddLineToPoint", {15, 57}},
                          {"AddCurveToPoint", {9.48, 57, 5, 52.52, 5, 47}},
                          {"AddLineToPoint", {5, 17}},
                          {"AddCurveToPoint", {5, 11.48, 9.48, 7, 15, 7}},
                          {"ClosePath", {}}}));

  // Every corner its own size, so that a corner taken for another shows.
  EXPECT_TRUE(CallsMatch(RoundedRectPath(CoordRect(0, 0, 100, 50), CoordSize(10, 5),
                                         CoordSize(20, 8), CoordSize(6, 12), CoordSize(4, 2)),
                         {{"MoveToPoint", {10, 0}},
                          {"AddLineToPoint", {80, 0}},
                          {"AddCurveToPoint", {91.04, 0, 100, 3.584, 100, 8}},
                          {"AddLineToPoint", {100, 38}},
                          {"AddCurveToPoint", {100, 44.624, 97.312, 50, 94, 50}},
                          {"AddLineToPoint", {4, 50}},
                          {"AddCurveToPoint", {1.792, 50, 0, 49.104, 0, 48}},
                          {"AddLineToPoint", {0, 5}},
                          {"AddCurveToPoint", {0, 2.24, 4.48, 0, 10, 0}},
                          {"ClosePath", {}}}));
}

// A square corner has no curve, but the last line back to the start is still issued before
// ClosePath. If two neighbouring corners together exceed their side, all corners are dropped for a
// plain AddRect: on the right side 15 + 10 is more than 20, although the left pair and both widths
// fit.
TEST(RoundedRect, SquareCornersAndCornersThatDoNotFit) {
  EXPECT_TRUE(CallsMatch(RoundedRectPath(CoordRect(1, 2, 10, 20), CoordSize(0, 0)),
                         {{"MoveToPoint", {1, 2}},
                          {"AddLineToPoint", {11, 2}},
                          {"AddLineToPoint", {11, 22}},
                          {"AddLineToPoint", {1, 22}},
                          {"AddLineToPoint", {1, 2}},
                          {"ClosePath", {}}}));
  // 30 + 30 > 50: the plain rect.
  EXPECT_TRUE(CallsMatch(RoundedRectPath(CoordRect(0, 0, 50, 50), CoordSize(30, 30)),
                         {{"AddRect", {0, 0, 50, 50}}}));
  // Only one pair of corners too tall for the height.
  EXPECT_TRUE(CallsMatch(RoundedRectPath(CoordRect(0, 0, 100, 20), CoordSize(5, 5),
                                         CoordSize(5, 15), CoordSize(5, 10), CoordSize(5, 5)),
                         {{"AddRect", {0, 0, 100, 20}}}));
  // A zero or negative side issues no call at all, not even AddRect.
  for (CoordRect empty : {CoordRect(0, 0, 0, 50), CoordRect(0, 0, 50, -1)})
    EXPECT_TRUE(RoundedRectPath(empty, CoordSize(5, 5)).empty());

  // A corner with a component of 0 or less is square in every drawing operation.
  LoggingGraphics graphics;
  // One component of 0 or less squares the whole corner: (0, 10), (-5, 5) and (10, -1) all count
  // as (0, 0), and the 5 x 5 corner alone keeps its curve.
  graphics.FillRoundedRect(CoordRect(0, 0, 40, 30), CoordSize(0, 10), CoordSize(-5, 5),
                           CoordSize(10, -1), CoordSize(5, 5));
  EXPECT_TRUE(
      CallsMatch(graphics.calls,
                 Concatenated({{{"BeginPath", {}}},
                               RoundedRectPath(CoordRect(0, 0, 40, 30), CoordSize(0, 0),
                                               CoordSize(0, 0), CoordSize(0, 0), CoordSize(5, 5)),
                               {{"DrawPath", {4}}}})));
}

// Each corner loses the widths of the two borders that meet there. With borders of 1, 2, 3 and 4,
// the top left 10 x 6 becomes 9 x 4, the top right 5 x 5 becomes 2 x 3, and the bottom right 2 x 3
// would be negative and turns square.
TEST(RoundedRect, InnerRectOfABorder) {
  const CoordRect outer(0, 0, 100, 50);
  // Border widths run left, top, right, bottom, while corners run clockwise from the top left. In
  // the clamped case 200 - 5 = 195 is cut to the inner rect's 90 and 40; in the widest case the
  // inner height is 50 - 60 = -10 and is kept negative in the result.
  struct Case {
    const char *name;
    RoundedRectInfo corners;
    float left, top, right, bottom;
    RoundedRectInfo expected;
  } cases[] = {
      {"no border keeps the rect",
       {outer, {10, 6}, {5, 5}, {2, -3}, {20, 30}},
       0,
       0,
       0,
       0,
       {outer, {10, 6}, {5, 5}, {0, 0}, {20, 30}}},
      {"even border shrinks the radii",
       {outer, {10, 10}, {10, 10}, {10, 10}, {10, 10}},
       2,
       2,
       2,
       2,
       {{2, 2, 96, 46}, {8, 8}, {8, 8}, {8, 8}, {8, 8}}},
      {"each side its own width",
       {outer, {10, 6}, {5, 5}, {2, 3}, {20, 30}},
       1,
       2,
       3,
       4,
       {{1, 2, 96, 44}, {9, 4}, {2, 3}, {0, 0}, {19, 26}}},
      {"corners clamped to the inner rect",
       {outer, {200, 200}, {60, 40}, {1, 1}, {200, 3}},
       5,
       5,
       5,
       5,
       // The bottom-left curve ends above the inner bottom edge: no height left, a square corner.
       {{5, 5, 90, 40}, {90, 40}, {55, 35}, {0, 0}, {0, 0}}},
      {"one side alone moves the rect",
       {outer, {10, 10}, {10, 10}, {10, 10}, {10, 10}},
       3,
       0,
       0,
       0,
       {{3, 0, 97, 50}, {7, 10}, {10, 10}, {10, 10}, {7, 10}}},
      {"a border wider than half the rect leaves no corners",
       {outer, {10, 10}, {10, 10}, {10, 10}, {10, 10}},
       30,
       30,
       30,
       30,
       {{30, 30, 40, -10}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
  };
  // The cases are taken by non-const reference because FixRadii changes the corners in place.
  for (Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Corners are normalised before the inner rect is computed: in the first case (2, -3) has to
    // become (0, 0) even though there is no border to reduce it.
    FixRadii(c.corners);
    RoundedRectInfo inner =
        RectInfoForBorderInsideEdge(c.corners, c.left, c.top, c.right, c.bottom);
    // Exact comparison works since the inputs are small whole numbers, and subtracting or clamping
    // them does not round.
    EXPECT_EQ(inner.rect, c.expected.rect);
    EXPECT_EQ(inner.topLeft, c.expected.topLeft);
    EXPECT_EQ(inner.topRight, c.expected.topRight);
    EXPECT_EQ(inner.bottomRight, c.expected.bottomRight);
    EXPECT_EQ(inner.bottomLeft, c.expected.bottomLeft);
  }
}

TEST(RoundedRect, FillInsideTheStrokeWidth) {
  LoggingGraphics graphics;
  graphics.SetStrokeWidth(2);
  // Setting the stroke width is itself logged, so the log is emptied to leave just the calls under
  // test.
  graphics.TakeCalls();
  // The fill is inset by the full stroke width, not by half of it: 100 - 2 x 2 = 96 wide, 50 - 4 =
  // 46 high, and corners of 10 - 2 = 8.
  graphics.FillInsideRoundedRect(CoordRect(0, 0, 100, 50), CoordSize(10, 10));
  EXPECT_TRUE(CallsMatch(graphics.TakeCalls(),
                         Concatenated({{{"BeginPath", {}}},
                                       RoundedRectPath(CoordRect(2, 2, 96, 46), CoordSize(8, 8)),
                                       {{"DrawPath", {4}}}})));

  // This form gives the path alone, without BeginPath or DrawPath, so that callers can combine it
  // with other outlines.
  graphics.EmitRoundedRectPathInsideBorder(CoordRect(0, 0, 100, 50), 2, 2, 2, 2, {10, 10}, {10, 10},
                                           {10, 10}, {10, 10});
  EXPECT_TRUE(
      CallsMatch(graphics.TakeCalls(), RoundedRectPath(CoordRect(2, 2, 96, 46), CoordSize(8, 8))));
  // Each corner differs, one of them square, so a field passed in the wrong position would change
  // the recorded path.
  RoundedRectInfo info{{0, 0, 30, 20}, {4, 4}, {0, 0}, {3, 2}, {1, 1}};
  IGraphicsEmitRoundedRectPath(&graphics, info);
  EXPECT_TRUE(
      CallsMatch(graphics.TakeCalls(), RoundedRectPath(info.rect, {4, 4}, {0, 0}, {3, 2}, {1, 1})));
}

// The stroke is not drawn as a line. The outer and inner outlines go into one path, which is
// filled with the stroke colour, so what gets painted is the ring between them.
TEST(RoundedRect, StrokePaintsTheRingInTheStrokeColour) {
  const igColor fill(1, 0, 0, 1), stroke(0, 0, 1, 0.5f);
  LoggingGraphics graphics;
  graphics.SetFillColor(fill);
  graphics.SetStrokeColor(stroke);
  graphics.SetStrokeWidth(2);
  graphics.TakeCalls();

  // The fill colour is changed between PushState and PopState, and the colour read back afterwards
  // must be the original one; without that bracket a stroke would alter later fills.
  graphics.StrokeInsideRoundedRect(CoordRect(0, 0, 100, 50), CoordSize(10, 10));
  EXPECT_TRUE(CallsMatch(
      graphics.TakeCalls(),
      Concatenated({{{"PushState", {}}, {"BeginPath", {}}},
                    RoundedRectPath(CoordRect(0, 0, 100, 50), {10, 10}),
                    RoundedRectPath(CoordRect(2, 2, 96, 46), {8, 8}),
                    {{"SetFillColor", {0, 0, 1, 0.5}}, {"DrawPath", {4}}, {"PopState", {}}}})));
  EXPECT_EQ(graphics.GetFillColor(), fill);

  // A border wider than half the rect: the whole rounded rect, without an inner outline.
  graphics.SetStrokeWidth(6);
  graphics.TakeCalls();
  graphics.StrokeInsideRoundedRect(CoordRect(0, 0, 40, 10), CoordSize(3, 3));
  EXPECT_TRUE(CallsMatch(
      graphics.TakeCalls(),
      Concatenated({{{"PushState", {}}, {"BeginPath", {}}},
                    RoundedRectPath(CoordRect(0, 0, 40, 10), {3, 3}),
                    {{"SetFillColor", {0, 0, 1, 0.5}}, {"DrawPath", {4}}, {"PopState", {}}}})));
  EXPECT_EQ(graphics.GetFillColor(), fill);
}

TEST(RoundedRect, GradientFillsClipToTheShapeInOneState) {
  const CoordRect rect(10, 10, 60, 40);
  // With a stroke width of 1 the 60 x 40 rect shrinks to 58 x 38 at (11, 11) and the corners from
  // 5 to 4. Both gradient forms must clip to this same path.
  const std::vector<LoggedCall> inner = RoundedRectPath(CoordRect(11, 11, 58, 38), {4, 4});
  LoggingGraphics graphics;
  graphics.SetStrokeWidth(1);
  graphics.TakeCalls();

  // Each fill has its own PushState and PopState, since a clip can only be narrowed: without the
  // pop, the second fill would be cut by the first one's clip.
  graphics.FillLinearGradientInsideRoundedRect(rect, CoordSize(5, 5));
  graphics.FillRadialGradientInsideRoundedRect(rect, CoordSize(5, 5));
  EXPECT_TRUE(CallsMatch(graphics.TakeCalls(),
                         Concatenated({{{"PushState", {}}, {"BeginPath", {}}},
                                       inner,
                                       {{"IntersectClipWithCurrentPath", {1}},
                                        {"DrawLinearGradientRect", {2, 11, 11, 58, 38}},
                                        {"PopState", {}},
                                        {"PushState", {}},
                                        {"BeginPath", {}}},
                                       inner,
                                       {{"IntersectClipWithCurrentPath", {1}},
                                        {"DrawRadialGradientRect", {2, 11, 11, 58, 38}},
                                        {"PopState", {}}}})));

  // Without a border, and followed by the stroke in the combined forms.
  graphics.FillLinearGradientRoundedRect(rect, CoordSize(5, 5));
  // Here the path follows the full rect, but with four round corners it has as many calls as the
  // inner one.
  std::vector<LoggedCall> plain = graphics.TakeCalls();
  // The five further calls are PushState, BeginPath, the clip, the gradient and PopState. The
  // gradient is therefore second from the end, and this check must stop the test before that index
  // is used.
  ASSERT_EQ(plain.size(), inner.size() + 5);
  EXPECT_TRUE(
      CallsMatch({plain[plain.size() - 2]}, {{"DrawLinearGradientRect", {2, 10, 10, 60, 40}}}));
  // The combined form has to equal the gradient fill followed by the stroke, call for call. The
  // order matters, as the stroke's ring must lie on top of the gradient.
  graphics.FillRadialGradientAndStrokeInsideRoundedRect(rect, CoordSize(5, 5));
  std::vector<LoggedCall> combined = graphics.TakeCalls();
  graphics.FillRadialGradientInsideRoundedRect(rect, CoordSize(5, 5));
  graphics.StrokeInsideRoundedRect(rect, CoordSize(5, 5));
  EXPECT_TRUE(CallsMatch(combined, graphics.TakeCalls()));
}

TEST(RoundedRect, EmptyRectDrawsNothing) {
  LoggingGraphics graphics;
  // A width of 0 is enough to make the rect empty, whatever its height.
  const CoordRect empty(5, 5, 0, 30);
  graphics.FillRoundedRect(empty, CoordSize(3, 3));
  graphics.FillInsideRoundedRect(empty, CoordSize(3, 3));
  graphics.FillLinearGradientRoundedRect(empty, CoordSize(3, 3));
  graphics.FillRadialGradientInsideRoundedRect(empty, CoordSize(3, 3));
  // Even with zero borders the empty rect gives no path, so the log stays empty over all the calls
  // above.
  graphics.EmitRoundedRectPathInsideBorder(empty, 0, 0, 0, 0, {3, 3}, {3, 3}, {3, 3}, {3, 3});
  EXPECT_TRUE(graphics.TakeCalls().empty());
  // The stroke's path is empty: nothing lies between BeginPath and DrawPath.
  graphics.StrokeInsideRoundedRect(empty, CoordSize(3, 3));
  // Unlike the fills, the stroke does not return early; its state bracket and colour change are
  // still issued. The colour is the logger's initial stroke colour, opaque black, because none was
  // set here.
  EXPECT_TRUE(CallsMatch(graphics.TakeCalls(), {{"PushState", {}},
                                                {"BeginPath", {}},
                                                {"SetFillColor", {0, 0, 0, 1}},
                                                {"DrawPath", {4}},
                                                {"PopState", {}}}));
}

// A corner's arc is estimated as a quarter of an ellipse's outline, sqrt((w² + h²) / 2) x π / 2.
// For 10 x 10 that is 5π, and for 3 x 4 it is sqrt(12.5) x π / 2.
TEST(RoundedRect, OutlineLengths) {
  EXPECT_EQ(arcLength(CoordSize(0, 0)), 0.0);
  // EXPECT_DOUBLE_EQ allows a few units in the last place, far less than the gap between the float
  // and double values of π, so the float value is needed in the expectation.
  EXPECT_DOUBLE_EQ(arcLength(CoordSize(10, 10)).Value(), 5 * kFloatPi);
  EXPECT_DOUBLE_EQ(arcLength(CoordSize(3, 4)).Value(), std::sqrt(12.5) * kFloatPi * 0.5);

  const CoordRect rect(0, 0, 100, 50);
  const CoordSize square(0, 0), round(10, 10);
  EXPECT_DOUBLE_EQ(IGraphics::RoundedRectPathLength(rect, square, square, square, square).Value(),
                   300);
  // Each 10 x 10 corner takes 10 from both of its sides and adds an arc of 5π: the straight
  // outline of 300 loses 4 x 20 = 80 and gains four arcs.
  EXPECT_DOUBLE_EQ(IGraphics::RoundedRectPathLength(rect, round, round, round, round).Value(),
                   300 - 80 + 4 * 5 * kFloatPi);
  // Inside a border of 2 the rect is 96 x 46 and the corners 8 x 8; a negative corner is square.
  EXPECT_DOUBLE_EQ(
      IGraphics::RoundedRectPathInsideBorderLength(rect, 2, 2, 2, 2, round, round, round, round)
          .Value(),
      284 - 64 + 4 * 4 * kFloatPi);
  // The inner rect's outline is 2 x (96 + 46) = 284; four corners of 8 take away 64 and add 4π
  // each. In the case here the squared corner neither shortens the sides nor adds an arc, so three
  // corners count: 60 off and 3 x 5π on.
  EXPECT_DOUBLE_EQ(IGraphics::RoundedRectPathInsideBorderLength(rect, 0, 0, 0, 0, round, round,
                                                                round, CoordSize(-1, 10))
                       .Value(),
                   300 - 60 + 3 * 5 * kFloatPi);
}
