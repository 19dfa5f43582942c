// Rounded rectangles and circular arcs drawn through any back end, with the path operations of
// IGraphics alone.
#include "views/graphics/IGraphics.h"
#include "views/graphics/RoundedRect.h"

#include <cmath>

using Zenth::Coord;
using Zenth::CoordPoint;
using Zenth::CoordRect;
using Zenth::CoordSize;

namespace {

// Each rounded corner is one cubic whose control points lie this fraction of the radius from the
// corner point, along the two edges.
constexpr double kCornerControlFactor = 0.448;

// Shared first step of the inside-border path, fill, gradient and length methods, so that they
// agree on one outline for the same arguments. FixRadii sees only the outer shape, so the radii
// are settled against the full rectangle before the border widths are taken off; swapping the two
// steps would derive the inner corners from radii not yet adjusted. StrokeInsideRoundedRect
// repeats the steps itself because it also needs the outer shape.
RoundedRectInfo InnerRoundedRect(const CoordRect &rect, float left, float top, float right,
                                 float bottom, const CoordSize &topLeft, const CoordSize &topRight,
                                 const CoordSize &bottomRight, const CoordSize &bottomLeft) {
  RoundedRectInfo outer{rect, topLeft, topRight, bottomRight, bottomLeft};
  FixRadii(outer);
  return RectInfoForBorderInsideEdge(outer, left, top, right, bottom);
}

} // namespace

// Appends one closed outline to the current path without beginning or drawing it, so several can
// be combined. It starts on the top edge just past the top left corner and goes along the top,
// right, bottom and left edges, in order of increasing x first. With a 100 by 50 rectangle at the
// origin and corners of 10 by 10, it moves to (10, 0), draws a line to (90, 0), then a curve to
// (100, 10) with control points (95.52, 0) and (100, 4.48).
void IGraphics::EmitRoundedRectPath(const CoordRect &rect, const CoordSize &topLeft,
                                    const CoordSize &topRight, const CoordSize &bottomRight,
                                    const CoordSize &bottomLeft) {
  const Coord x = rect.x, y = rect.y, w = rect.width, h = rect.height;
  // An empty or negative size adds nothing to the path, not even a move.
  if (w <= 0.0 || h <= 0.0)
    return;
  // Radii are not scaled down here: if the two corners sharing any one side are longer than it,
  // all four corners turn square. Two corners 20 wide on a width of 30 give a plain rectangle,
  // while on a width of 40 they just fit and the line between them has no length.
  if (w < topLeft.width + topRight.width || w < bottomLeft.width + bottomRight.width ||
      h < topLeft.height + bottomLeft.height || h < topRight.height + bottomRight.height) {
    AddRect(rect);
    return;
  }
  const Coord X = rect.Right(), Y = rect.Bottom();
  const double k = kCornerControlFactor;
  MoveToPoint(x + topLeft.width, y);
  AddLineToPoint(X - topRight.width, y);
  // A square corner needs no curve, since the edge line has already reached the corner point and
  // the next one leaves from there. Only a corner with both sizes zero is skipped; with one size
  // zero the curve runs straight along the edge.
  if (topRight != CoordSize::kZero)
    AddCurveToPoint({X - k * topRight.width, y}, {X, y + k * topRight.height},
                    {X, y + topRight.height});
  AddLineToPoint(X, Y - bottomRight.height);
  if (bottomRight != CoordSize::kZero)
    AddCurveToPoint({X, Y - k * bottomRight.height}, {X - k * bottomRight.width, Y},
                    {X - bottomRight.width, Y});
  AddLineToPoint(x + bottomLeft.width, Y);
  if (bottomLeft != CoordSize::kZero)
    AddCurveToPoint({x + k * bottomLeft.width, Y}, {x, Y - k * bottomLeft.height},
                    {x, Y - bottomLeft.height});
  AddLineToPoint(x, y + topLeft.height);
  if (topLeft != CoordSize::kZero)
    AddCurveToPoint({x, y + k * topLeft.height}, {x + k * topLeft.width, y},
                    {x + topLeft.width, y});
  // The last curve, or the last line when the top left corner is square, has already returned to
  // the starting point; closing makes the outline join there instead of leaving two loose ends.
  ClosePath();
}

// Appends the outline that remains inside borders of the given widths, leaving BeginPath and the
// drawing to the caller. When the borders use up the rectangle, the path stays as it was.
void IGraphics::EmitRoundedRectPathInsideBorder(const CoordRect &rect, float left, float top,
                                                float right, float bottom, const CoordSize &topLeft,
                                                const CoordSize &topRight,
                                                const CoordSize &bottomRight,
                                                const CoordSize &bottomLeft) {
  RoundedRectInfo inner =
      InnerRoundedRect(rect, left, top, right, bottom, topLeft, topRight, bottomRight, bottomLeft);
  if (!inner.rect.IsEmpty())
    IGraphicsEmitRoundedRectPath(this, inner);
}

// Appends an arc made of cubic pieces of at most a quarter turn, as a new subpath. Angle 0 lies
// towards larger x and 90 towards larger y. The increasing flag picks the way round, so the same
// two angles can give the short or the long arc. A value that is not finite leaves the path
// untouched.
void IGraphics::EmitArcPath(const CoordPoint &centre, const Coord &radius,
                            const Coord &startDegrees, const Coord &endDegrees, bool increasing,
                            bool wedge) {
  // The quarter-turn loops below would never end for an infinite angle.
  for (Coord value : {centre.x, centre.y, radius, startDegrees, endDegrees})
    if (!std::isfinite(value.Value()))
      return;
  Coord a = startDegrees * Coord::kPi / 180.0;
  Coord b = endDegrees * Coord::kPi / 180.0;
  // Worked out before the loops below shift either angle by whole turns; such a shift would not
  // move the point anyway.
  const CoordPoint start(centre.x + radius * std::cos(a.Value()),
                         centre.y + radius * std::sin(a.Value()));
  // A wedge begins at the centre and draws the first radius; a plain arc moves straight to its
  // first point, so no line links it to what the path held before.
  if (wedge) {
    MoveToPoint(centre);
    AddLineToPoint(start);
  } else {
    MoveToPoint(start);
  }
  // The end is raised by whole turns until it is not below the start: from 350 to 10 degrees the
  // end becomes 370 and the sweep 20. Equal angles give no sweep, and a sweep of more than one
  // turn, such as 0 to 720, is not shortened.
  if (increasing) {
    while (a > b)
      b += Coord::kTwoPi;
    // Whole quarters are taken while more than a quarter remains, leaving a last piece of up to a
    // quarter for the test after the loop. From 0 to 200 degrees this gives 0 to 90, 90 to 180,
    // then 180 to 200.
    for (; b - a > Coord::kHalfPi; a += Coord::kHalfPi)
      AppendArcSegmentWithCenter(this, centre, radius, a, a + Coord::kHalfPi);
    if (b - a > 0.0)
      AppendArcSegmentWithCenter(this, centre, radius, a, b);
  } else {
    // The mirror case raises the start instead of lowering the end: from 10 to 350 degrees the
    // start becomes 370 and the arc runs back over 20 degrees. The pieces are passed with the
    // larger angle first, which makes them run backwards.
    while (b > a)
      a += Coord::kTwoPi;
    for (; a - b > Coord::kHalfPi; a -= Coord::kHalfPi)
      AppendArcSegmentWithCenter(this, centre, radius, a, a - Coord::kHalfPi);
    if (a - b > 0.0)
      AppendArcSegmentWithCenter(this, centre, radius, a, b);
  }
  // The second radius is an ordinary line, not a ClosePath, so the subpath is left open although
  // its ends meet at the centre.
  if (wedge)
    AddLineToPoint(centre);
}

// Fills what is left inside borders of the given widths, with a path of its own and the current
// fill colour. The shorter overloads end here, passing zero widths or the stroke width. A single
// outline does not cross itself, so the even-odd rule simply fills its inside.
void IGraphics::FillInsideRoundedRect(const CoordRect &rect, float left, float top, float right,
                                      float bottom, const CoordSize &topLeft,
                                      const CoordSize &topRight, const CoordSize &bottomRight,
                                      const CoordSize &bottomLeft) {
  RoundedRectInfo inner =
      InnerRoundedRect(rect, left, top, right, bottom, topLeft, topRight, bottomRight, bottomLeft);
  if (inner.rect.IsEmpty())
    return;
  BeginPath();
  IGraphicsEmitRoundedRectPath(this, inner);
  DrawPath(kDrawModeFillEvenOdd);
}

void IGraphics::FillLinearGradientInsideRoundedRect(const CoordRect &rect, float left, float top,
                                                    float right, float bottom,
                                                    const CoordSize &topLeft,
                                                    const CoordSize &topRight,
                                                    const CoordSize &bottomRight,
                                                    const CoordSize &bottomLeft) {
  // The braces set the corner order that FillGradientInsideRoundedRect reads by index: top left,
  // top right, bottom right, bottom left.
  FillGradientInsideRoundedRect(kLinearGradient, rect, left, top, right, bottom,
                                {topLeft, topRight, bottomRight, bottomLeft});
}

void IGraphics::FillRadialGradientInsideRoundedRect(const CoordRect &rect, float left, float top,
                                                    float right, float bottom,
                                                    const CoordSize &topLeft,
                                                    const CoordSize &topRight,
                                                    const CoordSize &bottomRight,
                                                    const CoordSize &bottomLeft) {
  FillGradientInsideRoundedRect(kRadialGradient, rect, left, top, right, bottom,
                                {topLeft, topRight, bottomRight, bottomLeft});
}

// Draws the gradient over the inner rectangle with the rounded outline as the clip, since the
// gradient calls take a rectangle and not a path. Any type other than radial is drawn as linear.
void IGraphics::FillGradientInsideRoundedRect(igGradientType type, const CoordRect &rect,
                                              float left, float top, float right, float bottom,
                                              const std::array<CoordSize, 4> &corners) {
  RoundedRectInfo inner = InnerRoundedRect(rect, left, top, right, bottom, corners[0], corners[1],
                                           corners[2], corners[3]);
  if (inner.rect.IsEmpty())
    return;
  // The clip set below must not outlast this call, so the state is saved first and restored after
  // the gradient. The early return above comes before the push, which keeps the two balanced.
  PushState();
  BeginPath();
  IGraphicsEmitRoundedRectPath(this, inner);
  IntersectClipWithCurrentPath(true);
  if (type == kRadialGradient)
    DrawRadialGradientRect(kDrawModeFillNonZero, inner.rect);
  else
    DrawLinearGradientRect(kDrawModeFillNonZero, inner.rect);
  PopState();
}

// Paints the border as a filled ring between the outer and inner outlines, not as a stroked line,
// which lets each side have its own width and keeps the border within the rectangle.
void IGraphics::StrokeInsideRoundedRect(const CoordRect &rect, float left, float top, float right,
                                        float bottom, const CoordSize &topLeft,
                                        const CoordSize &topRight, const CoordSize &bottomRight,
                                        const CoordSize &bottomLeft) {
  // The outer shape is drawn with the same adjusted radii from which the inner one is derived, so
  // the two outlines match at the corners.
  RoundedRectInfo outer{rect, topLeft, topRight, bottomRight, bottomLeft};
  FixRadii(outer);
  RoundedRectInfo inner = RectInfoForBorderInsideEdge(outer, left, top, right, bottom);
  PushState();
  BeginPath();
  IGraphicsEmitRoundedRectPath(this, outer);
  // When the borders leave no inside, only the outer outline is in the path and the whole shape is
  // painted in the stroke colour.
  if (!inner.rect.IsEmpty())
    IGraphicsEmitRoundedRectPath(this, inner);
  // The even-odd fill of the two outlines is the border ring.
  SetFillColor(GetStrokeColor());
  DrawPath(kDrawModeFillEvenOdd);
  // Gives the caller back the fill colour that was replaced by the stroke colour.
  PopState();
}

// With zero border widths the inside-border fill covers the whole shape, and the radii still go
// through FixRadii.
void IGraphics::FillRoundedRect(const CoordRect &rect, const CoordSize &topLeft,
                                const CoordSize &topRight, const CoordSize &bottomRight,
                                const CoordSize &bottomLeft) {
  FillInsideRoundedRect(rect, 0, 0, 0, 0, topLeft, topRight, bottomRight, bottomLeft);
}

void IGraphics::FillRoundedRect(const CoordRect &rect, const CoordSize &corners) {
  FillRoundedRect(rect, corners, corners, corners, corners);
}

void IGraphics::FillLinearGradientRoundedRect(const CoordRect &rect, const CoordSize &topLeft,
                                              const CoordSize &topRight,
                                              const CoordSize &bottomRight,
                                              const CoordSize &bottomLeft) {
  FillLinearGradientInsideRoundedRect(rect, 0, 0, 0, 0, topLeft, topRight, bottomRight, bottomLeft);
}

void IGraphics::FillLinearGradientRoundedRect(const CoordRect &rect, const CoordSize &corners) {
  FillLinearGradientRoundedRect(rect, corners, corners, corners, corners);
}

void IGraphics::FillRadialGradientRoundedRect(const CoordRect &rect, const CoordSize &topLeft,
                                              const CoordSize &topRight,
                                              const CoordSize &bottomRight,
                                              const CoordSize &bottomLeft) {
  FillRadialGradientInsideRoundedRect(rect, 0, 0, 0, 0, topLeft, topRight, bottomRight, bottomLeft);
}

void IGraphics::FillRadialGradientRoundedRect(const CoordRect &rect, const CoordSize &corners) {
  FillRadialGradientRoundedRect(rect, corners, corners, corners, corners);
}

// Takes the current stroke width as the border on all four sides, so the stroke width must be set
// before the call. The fill ends where the ring of the matching StrokeInsideRoundedRect begins.
void IGraphics::FillInsideRoundedRect(const CoordRect &rect, const CoordSize &topLeft,
                                      const CoordSize &topRight, const CoordSize &bottomRight,
                                      const CoordSize &bottomLeft) {
  const float border = GetStrokeWidth();
  FillInsideRoundedRect(rect, border, border, border, border, topLeft, topRight, bottomRight,
                        bottomLeft);
}

void IGraphics::FillInsideRoundedRect(const CoordRect &rect, const CoordSize &corners) {
  FillInsideRoundedRect(rect, corners, corners, corners, corners);
}

void IGraphics::FillLinearGradientInsideRoundedRect(const CoordRect &rect, const CoordSize &topLeft,
                                                    const CoordSize &topRight,
                                                    const CoordSize &bottomRight,
                                                    const CoordSize &bottomLeft) {
  const float border = GetStrokeWidth();
  FillLinearGradientInsideRoundedRect(rect, border, border, border, border, topLeft, topRight,
                                      bottomRight, bottomLeft);
}

void IGraphics::FillLinearGradientInsideRoundedRect(const CoordRect &rect,
                                                    const CoordSize &corners) {
  FillLinearGradientInsideRoundedRect(rect, corners, corners, corners, corners);
}

void IGraphics::FillRadialGradientInsideRoundedRect(const CoordRect &rect, const CoordSize &topLeft,
                                                    const CoordSize &topRight,
                                                    const CoordSize &bottomRight,
                                                    const CoordSize &bottomLeft) {
  const float border = GetStrokeWidth();
  FillRadialGradientInsideRoundedRect(rect, border, border, border, border, topLeft, topRight,
                                      bottomRight, bottomLeft);
}

void IGraphics::FillRadialGradientInsideRoundedRect(const CoordRect &rect,
                                                    const CoordSize &corners) {
  FillRadialGradientInsideRoundedRect(rect, corners, corners, corners, corners);
}

// Uses the current stroke width for every side: a width of 2 on a 100 by 50 rectangle paints a
// ring around an inside of 96 by 46.
void IGraphics::StrokeInsideRoundedRect(const CoordRect &rect, const CoordSize &topLeft,
                                        const CoordSize &topRight, const CoordSize &bottomRight,
                                        const CoordSize &bottomLeft) {
  const float border = GetStrokeWidth();
  StrokeInsideRoundedRect(rect, border, border, border, border, topLeft, topRight, bottomRight,
                          bottomLeft);
}

void IGraphics::StrokeInsideRoundedRect(const CoordRect &rect, const CoordSize &corners) {
  StrokeInsideRoundedRect(rect, corners, corners, corners, corners);
}

// Fill and border share the same inner outline, as both read the same stroke width, so they meet
// without the fill lying under the border. If the border uses up the rectangle, the fill draws
// nothing and the stroke paints the whole shape.
void IGraphics::FillAndStrokeInsideRoundedRect(const CoordRect &rect, const CoordSize &topLeft,
                                               const CoordSize &topRight,
                                               const CoordSize &bottomRight,
                                               const CoordSize &bottomLeft) {
  FillInsideRoundedRect(rect, topLeft, topRight, bottomRight, bottomLeft);
  StrokeInsideRoundedRect(rect, topLeft, topRight, bottomRight, bottomLeft);
}

void IGraphics::FillAndStrokeInsideRoundedRect(const CoordRect &rect, const CoordSize &corners) {
  FillAndStrokeInsideRoundedRect(rect, corners, corners, corners, corners);
}

// The gradient is laid over the rectangle inside the border, not the full one, so a change of
// stroke width also changes the area it is drawn across.
void IGraphics::FillLinearGradientAndStrokeInsideRoundedRect(const CoordRect &rect,
                                                             const CoordSize &topLeft,
                                                             const CoordSize &topRight,
                                                             const CoordSize &bottomRight,
                                                             const CoordSize &bottomLeft) {
  FillLinearGradientInsideRoundedRect(rect, topLeft, topRight, bottomRight, bottomLeft);
  StrokeInsideRoundedRect(rect, topLeft, topRight, bottomRight, bottomLeft);
}

void IGraphics::FillLinearGradientAndStrokeInsideRoundedRect(const CoordRect &rect,
                                                             const CoordSize &corners) {
  FillLinearGradientAndStrokeInsideRoundedRect(rect, corners, corners, corners, corners);
}

void IGraphics::FillRadialGradientAndStrokeInsideRoundedRect(const CoordRect &rect,
                                                             const CoordSize &topLeft,
                                                             const CoordSize &topRight,
                                                             const CoordSize &bottomRight,
                                                             const CoordSize &bottomLeft) {
  FillRadialGradientInsideRoundedRect(rect, topLeft, topRight, bottomRight, bottomLeft);
  StrokeInsideRoundedRect(rect, topLeft, topRight, bottomRight, bottomLeft);
}

void IGraphics::FillRadialGradientAndStrokeInsideRoundedRect(const CoordRect &rect,
                                                             const CoordSize &corners) {
  FillRadialGradientAndStrokeInsideRoundedRect(rect, corners, corners, corners, corners);
}

// Starts from the perimeter of the square-cornered rectangle and, for each corner, swaps the two
// edge pieces it cuts off for the length of its arc. For 100 by 50 with corners of 10 by 10, that
// is 300 less 80, plus four arc lengths. The radii are used as given, so they should already fit
// the rectangle.
Coord IGraphics::RoundedRectPathLength(const CoordRect &rect, const CoordSize &topLeft,
                                       const CoordSize &topRight, const CoordSize &bottomRight,
                                       const CoordSize &bottomLeft) {
  const CoordSize corners[] = {topLeft, topRight, bottomRight, bottomLeft};
  Coord length = 2.0 * rect.width + 2.0 * rect.height;
  for (const CoordSize &corner : corners)
    length = length - corner.width - corner.height + arcLength(corner);
  return length;
}

// Measures the inner outline, with radii already adjusted and reduced for the border, by passing
// it to RoundedRectPathLength as a shape of its own.
Coord IGraphics::RoundedRectPathInsideBorderLength(const CoordRect &rect, float left, float top,
                                                   float right, float bottom,
                                                   const CoordSize &topLeft,
                                                   const CoordSize &topRight,
                                                   const CoordSize &bottomRight,
                                                   const CoordSize &bottomLeft) {
  RoundedRectInfo inner =
      InnerRoundedRect(rect, left, top, right, bottom, topLeft, topRight, bottomRight, bottomLeft);
  return RoundedRectPathLength(inner.rect, inner.topLeft, inner.topRight, inner.bottomRight,
                               inner.bottomLeft);
}
