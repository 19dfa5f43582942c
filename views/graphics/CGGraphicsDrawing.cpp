// What the Core Graphics back end draws and clips: rect clips through the state tracker and raw
// onto the context, polygon and path clips, paths, rectangles, polygons, lines and gradients (on
// printed pages translucent ones through an image).
#include "views/graphics/CGGraphics.h"

#include "views/graphics/IImage.h"
#include "views/graphics/PictorAssert.h"
#include "views/graphics/PixelSnapping.h"

#include <cmath>
#include <memory>

using Zenth::Coord;
using Zenth::Coord3x3Matrix;
using Zenth::CoordPoint;
using Zenth::CoordRect;
using Zenth::CoordSize;

// The clip goes to the state tracker, not to the context. A copy of the rect is snapped outwards
// first, so a pixel that the rect covers only in part stays inside the clip. The working transform
// goes along because the rect is still in the caller's coordinates.
void CGGraphics::IntersectClipRect(const CoordRect &rect) {
  CoordRect snapped = rect;
  SnapRectToPhysicalPixels_Outwards(snapped, true);
  stateTracker_.IntersectClipRectUnderTransform(snapped, workingTransform_);
}

// Clips the context itself at once and leaves the state tracker out of it. Edges go to the nearest
// pixel here, not outwards as in IntersectClipRect.
void CGGraphics::IntersectClipRect_Raw(const CoordRect &rect) {
  // Whole physical pixels, so that the native clip's edges are sharp.
  const Coord pixel = GetLogicalPixelSize();
  // Each edge is rounded by itself and the size is taken from the rounded edges, so two rects that
  // share an edge still meet after rounding. With 2 pixels to a unit, an edge at 10.3 becomes
  // 20.6, rounds to 21 and lands at 10.5.
  const Coord left = Coord((rect.x * pixel).RoundToInt()) / pixel;
  const Coord top = Coord((rect.y * pixel).RoundToInt()) / pixel;
  const Coord right = Coord((rect.Right() * pixel).RoundToInt()) / pixel;
  const Coord bottom = Coord((rect.Bottom() * pixel).RoundToInt()) / pixel;
  const CGAffineTransform previous = ForceTransformToEffectiveIdentity(m_cgContext);
  ActuallyIntersectCGClipRect(
      CGRectAsEffectiveLowerLeftRect(CoordRect(left, top, right - left, bottom - top)));
  // Core Graphics keeps the clip in device space, so putting the old transform back does not move
  // it.
  ForceTransform(m_cgContext, previous);
}

void CGGraphics::IntersectClipPolygon(const CoordPoint *pPoints, unsigned long long numPoints) {
  // Core Graphics maps points by the CTM as they are added to a path, so the effective identity
  // must be in force before the first one.
  const CGAffineTransform previous = ForceTransformToEffectiveIdentity(m_cgContext);
  PICTOR_ASSERT(pPoints != nullptr, "CGGraphics");
  // The caller must pass at least three points. The last one is read first, through an unsigned
  // count minus one.
  PICTOR_ASSERT(numPoints >= 3, "CGGraphics");
  // A context has one current path, and CGContextBeginPath below would discard one still being
  // built.
  PICTOR_ASSERT(CGContextIsPathEmpty(m_cgContext), "CGGraphics");
  // The points go to the effective identity mapped by the target transform here.
  const Coord3x3Matrix target = TargetTransform();
  auto mapped = [&](const CoordPoint &point) {
    const CoordPoint device = target.TransformPoint(PointAsEffectiveLowerLeftPoint(point));
    return CGPointMake(device.x.Value(), device.y.Value());
  };
  CGContextBeginPath(m_cgContext);
  // Starting at the last point and adding a line to every point closes the outline without a close
  // call: for three points it moves to 2, then draws to 0, 1 and 2.
  const CGPoint last = mapped(pPoints[numPoints - 1]);
  CGContextMoveToPoint(m_cgContext, last.x, last.y);
  for (unsigned long long index = 0; index < numPoints; ++index) {
    const CGPoint point = mapped(pPoints[index]);
    CGContextAddLineToPoint(m_cgContext, point.x, point.y);
  }
  ActuallyIntersectCGClipPath();
  ForceTransform(m_cgContext, previous);
}

// Opens an output bracket that stays open while the path is built. DrawPath or
// IntersectClipWithCurrentPath must end it, as they clear the flag and close the bracket. The
// methods that add to the path open brackets of their own inside this one.
void CGGraphics::BeginPath() {
  PICTOR_ASSERT(!m_pathOperationInProgress, "CGGraphics");
  m_pathOperationInProgress = true;
  PrimitiveOutput_Start();
  CGContextBeginPath(m_cgContext);
}

void CGGraphics::MoveToPoint(const CoordPoint &point) {
  const CGPoint converted = CGPointAsEffectiveLowerLeftPoint(point);
  PrimitiveOutput_Start();
  CGContextMoveToPoint(m_cgContext, converted.x, converted.y);
  PrimitiveOutput_End();
  // Tells ClosePath that there is a subpath to close.
  subpathOpen_ = true;
}

void CGGraphics::AddLineToPoint(const CoordPoint &point) {
  const CGPoint converted = CGPointAsEffectiveLowerLeftPoint(point);
  PrimitiveOutput_Start();
  CGContextAddLineToPoint(m_cgContext, converted.x, converted.y);
  PrimitiveOutput_End();
  subpathOpen_ = true;
}

void CGGraphics::AddCurveToPoint(const CoordPoint &control1, const CoordPoint &control2,
                                 const CoordPoint &end) {
  const CGPoint first = CGPointAsEffectiveLowerLeftPoint(control1);
  const CGPoint second = CGPointAsEffectiveLowerLeftPoint(control2);
  const CGPoint last = CGPointAsEffectiveLowerLeftPoint(end);
  PrimitiveOutput_Start();
  CGContextAddCurveToPoint(m_cgContext, first.x, first.y, second.x, second.y, last.x, last.y);
  PrimitiveOutput_End();
  subpathOpen_ = true;
}

// The arc touches the line from the current point to point1 and the line from point1 to point2, so
// the path needs a current point already. The radius is passed on unconverted, since flipping the
// y axis does not change lengths.
void CGGraphics::AddArcToPoint(const CoordPoint &point1, const CoordPoint &point2, float radius) {
  const CGPoint first = CGPointAsEffectiveLowerLeftPoint(point1);
  const CGPoint second = CGPointAsEffectiveLowerLeftPoint(point2);
  PrimitiveOutput_Start();
  CGContextAddArcToPoint(m_cgContext, first.x, first.y, second.x, second.y, radius);
  PrimitiveOutput_End();
  subpathOpen_ = true;
}

// A rect is a closed subpath in itself, so subpathOpen_ is left as it was. The same holds for
// AddEllipseInRect.
void CGGraphics::AddRect(const CoordRect &rect) {
  const CGRect converted = CGRectAsEffectiveLowerLeftRect(rect);
  PrimitiveOutput_Start();
  CGContextAddRect(m_cgContext, converted);
  PrimitiveOutput_End();
}

void CGGraphics::AddEllipseInRect(const CoordRect &rect) {
  const CGRect converted = CGRectAsEffectiveLowerLeftRect(rect);
  PrimitiveOutput_Start();
  CGContextAddEllipseInRect(m_cgContext, converted);
  PrimitiveOutput_End();
}

// Does nothing unless a move, line, curve or arc came since the last close, so a repeated call is
// harmless.
void CGGraphics::ClosePath() {
  if (!subpathOpen_)
    return;
  CGContextClosePath(m_cgContext);
  subpathOpen_ = false;
}

void CGGraphics::DrawPath(int mode) {
  // Indexed by the mode's stroke, non-zero and even-odd bits; a non-zero fill wins over an
  // even-odd one, and a fill by both rules does not stroke.
  static const CGPathDrawingMode kDrawingModes[8] = {
      kCGPathFill,   kCGPathStroke,       kCGPathFill, kCGPathFillStroke,
      kCGPathEOFill, kCGPathEOFillStroke, kCGPathFill, kCGPathFill};
  // The mask keeps the index within the table's eight entries. Stroke with non-zero fill is 1 + 2
  // = 3, giving kCGPathFillStroke; stroke with even-odd fill is 1 + 4 = 5, giving
  // kCGPathEOFillStroke.
  if ((mode & 7) != 0)
    CGContextDrawPath(m_cgContext, kDrawingModes[mode & 7]);
  else
    CGContextBeginPath(m_cgContext); // the path ends drawn or not
  // Either branch leaves the context's path empty, which the assertions in DrawPoly, StrokeLine
  // and IntersectClipPolygon rely on.
  subpathOpen_ = false;
  PICTOR_ASSERT(m_pathOperationInProgress, "CGGraphics");
  m_pathOperationInProgress = false;
  PrimitiveOutput_End();
}

// Ends the path begun by BeginPath by clipping to it instead of painting it. An empty path leaves
// the clip unchanged.
void CGGraphics::IntersectClipWithCurrentPath(bool evenOdd) {
  PICTOR_ASSERT(m_pathOperationInProgress, "CGGraphics");
  m_pathOperationInProgress = false;
  PrimitiveOutput_End();
  if (!CGContextIsPathEmpty(m_cgContext)) {
    // CGContextCopyPath gives coordinates in the current user space, so the copy is made under the
    // effective identity, the space in which CreateClippingSpriteFor reads a region's path.
    const CGAffineTransform previous = ForceTransformToEffectiveIdentity(m_cgContext);
    stateTracker_.NonStandardClipRegionUnderTransform(
        const_cast<CGPath *>(CGContextCopyPath(m_cgContext)), workingTransform_);
    // The context still holds its own path, and changing the CTM does not move points already
    // added, so the native clip below can use it.
    ForceTransform(m_cgContext, previous);
    if (evenOdd)
      ActuallyIntersectCGClipPath_WithEvenOddRule();
    else
      ActuallyIntersectCGClipPath();
  }
  subpathOpen_ = false;
}

void CGGraphics::DrawRect(int mode, const CoordRect &rect) {
  // A fill alone under a transform that keeps the axes needs no transform of the context: a
  // view's fills then cost no CTM change, and its level no save and no restore.
  if (mode & (kDrawModeFillNonZero | kDrawModeFillEvenOdd) && !(mode & kDrawModeStroke) &&
      FillRectAtEffectiveIdentity(rect))
    return;
  const CGRect converted = CGRectAsEffectiveLowerLeftRect(rect);
  PrimitiveOutput_Start();
  // Both fill rules cover the same area for a single rect, so either bit leads to the same call.
  if (mode & (kDrawModeFillNonZero | kDrawModeFillEvenOdd))
    CGContextFillRect(m_cgContext, converted);
  // The stroke comes last because it straddles the edge, and a later fill would cover its inner
  // half.
  if (mode & kDrawModeStroke)
    CGContextStrokeRect(m_cgContext, converted);
  PrimitiveOutput_End();
}

void CGGraphics::DrawPoly(int mode, const CoordPoint *points, unsigned long count) {
  PrimitiveOutput_Start();
  if (count < 2) {
    // The bracket is already open here, so the early return has to close it.
    PrimitiveOutput_End();
    return;
  }
  // No path is begun here, so points left over in the context would be painted with the polygon.
  PICTOR_ASSERT(CGContextIsPathEmpty(m_cgContext), "CGGraphics");
  // Run once for the fill and again for the stroke, because painting a path empties it. It closes
  // the outline as IntersectClipPolygon does.
  auto addPolygon = [&] {
    const CGPoint last = CGPointAsEffectiveLowerLeftPoint(points[count - 1]);
    CGContextMoveToPoint(m_cgContext, last.x, last.y);
    for (unsigned long index = 0; index < count; ++index) {
      const CGPoint point = CGPointAsEffectiveLowerLeftPoint(points[index]);
      CGContextAddLineToPoint(m_cgContext, point.x, point.y);
    }
  };
  const bool fills = mode & kDrawModeFillNonZero, strokes = mode & kDrawModeStroke;
  if (fills) {
    // Filled and stroked, the fill is drawn without anti-aliasing so that it does not show a
    // seam under the stroke.
    const bool antiAlias = state_.antiAlias;
    if (strokes)
      SetAntiAlias(false);
    addPolygon();
    CGContextFillPath(m_cgContext);
    if (strokes)
      SetAntiAlias(antiAlias);
  }
  if (strokes) {
    addPolygon();
    CGContextStrokePath(m_cgContext);
  }
  PrimitiveOutput_End();
}

void CGGraphics::StrokeLine(const CoordPoint &from, const CoordPoint &to) {
  PrimitiveOutput_Start();
  PICTOR_ASSERT(CGContextIsPathEmpty(m_cgContext), "CGGraphics");
  const CGPoint start = CGPointAsEffectiveLowerLeftPoint(from);
  const CGPoint end = CGPointAsEffectiveLowerLeftPoint(to);
  CGContextBeginPath(m_cgContext);
  CGContextMoveToPoint(m_cgContext, start.x, start.y);
  CGContextAddLineToPoint(m_cgContext, end.x, end.y);
  CGContextStrokePath(m_cgContext);
  PrimitiveOutput_End();
}

// Renders the gradient into an image of its own and draws that into the rect. False means that no
// image or graphics could be made and nothing was drawn, so the caller can still draw the gradient
// directly.
bool CGGraphics::DrawGradientThroughImage(igGradientType type, const CoordRect &rect) {
  const CoordSize size = GetGradientImageSize(rect);
  const std::unique_ptr<IImage> image(IImage::CreateWithSize(size, false, false, 1.0));
  const std::unique_ptr<IGraphics> graphics(image ? image->CreateIGraphics() : nullptr);
  if (graphics == nullptr)
    return false;
  TransformGradientImageGraphics(graphics.get(), rect);
  // The image's graphics has its own state, so the gradient and its points are copied over. They
  // and the rect are passed in this graphics' coordinates, after the transform has been set up
  // above. Only the fill is asked for; the stroke stays with the caller.
  if (type == kLinearGradient) {
    graphics->SetGradient(type, state_.linearGradient, state_.linearStartPoint,
                          state_.linearEndPoint);
    graphics->DrawLinearGradientRect(kDrawModeFillNonZero, rect);
  } else {
    graphics->SetGradient(type, state_.radialGradient, state_.radialCentrePoint,
                          state_.radialRimPoint);
    graphics->DrawRadialGradientRect(kDrawModeFillNonZero, rect);
  }
  DrawImageFromRect_private(rect, image.get(), CoordRect(0.0, 0.0, size.width, size.height));
  return true;
}

// Once the image has been drawn, the mode is cut down to its stroke bit, which skips the direct
// fill but keeps the outline. If the image fails, the mode is untouched and the fill below runs.
void CGGraphics::DrawLinearGradientRect(int mode, const CoordRect &rect) {
  // A translucent gradient on a printed page is drawn as an image of it.
  if ((mode & (kDrawModeFillNonZero | kDrawModeFillEvenOdd)) && IsDrawingPrintedPages() &&
      state_.linearGradientIsTranslucent && DrawGradientThroughImage(kLinearGradient, rect))
    mode &= kDrawModeStroke;
  if (mode & (kDrawModeFillNonZero | kDrawModeFillEvenOdd)) {
    CGGradientRef gradient = GradientObject(kLinearGradient);
    PrimitiveOutput_Start();
    // The gradient is clipped to the rect for its own drawing only.
    CGContextSaveGState(m_cgContext);
    // The draw options extend the end colours without limit, so without this clip the gradient
    // would fill the whole current clip area.
    CGContextClipToRect(m_cgContext, CGRectAsEffectiveLowerLeftRect(rect));
    CGContextDrawLinearGradient(
        m_cgContext, gradient, CGPointAsEffectiveLowerLeftPoint(state_.linearStartPoint),
        CGPointAsEffectiveLowerLeftPoint(state_.linearEndPoint),
        kCGGradientDrawsBeforeStartLocation | kCGGradientDrawsAfterEndLocation);
    CGContextRestoreGState(m_cgContext);
    PrimitiveOutput_End();
  }
  // The outline is drawn after the saved state is restored; under the gradient's clip its outer
  // half would be cut off.
  if (mode & kDrawModeStroke)
    DrawRect(kDrawModeStroke, rect);
}

// Takes the same route through an image, or directly, as DrawLinearGradientRect.
void CGGraphics::DrawRadialGradientRect(int mode, const CoordRect &rect) {
  if ((mode & (kDrawModeFillNonZero | kDrawModeFillEvenOdd)) && IsDrawingPrintedPages() &&
      state_.radialGradientIsTranslucent && DrawGradientThroughImage(kRadialGradient, rect))
    mode &= kDrawModeStroke;
  if (mode & (kDrawModeFillNonZero | kDrawModeFillEvenOdd)) {
    CGGradientRef gradient = GradientObject(kRadialGradient);
    const CGPoint centre = CGPointAsEffectiveLowerLeftPoint(state_.radialCentrePoint);
    const CGPoint rim = CGPointAsEffectiveLowerLeftPoint(state_.radialRimPoint);
    PrimitiveOutput_Start();
    CGContextSaveGState(m_cgContext);
    CGContextClipToRect(m_cgContext, CGRectAsEffectiveLowerLeftRect(rect));
    // Both circles share the centre, the inner one with radius 0 and the outer one reaching the
    // rim point. A centre at (10, 10) and a rim at (13, 14) give hypot(3, 4) = 5. Beyond that the
    // last colour fills the rest of the rect.
    CGContextDrawRadialGradient(
        m_cgContext, gradient, centre, 0, centre, std::hypot(rim.x - centre.x, rim.y - centre.y),
        kCGGradientDrawsBeforeStartLocation | kCGGradientDrawsAfterEndLocation);
    CGContextRestoreGState(m_cgContext);
    PrimitiveOutput_End();
  }
  if (mode & kDrawModeStroke)
    DrawRect(kDrawModeStroke, rect);
}

// Makes the graphics' area transparent. It opens no output bracket, so the context's transform and
// clip apply as they stand at the call.
void CGGraphics::Clear() {
  CGContextClearRect(m_cgContext,
                     CGRectAsEffectiveLowerLeftRect(CoordRect(0.0, 0.0, static_cast<double>(width_),
                                                              static_cast<double>(height_))));
}
