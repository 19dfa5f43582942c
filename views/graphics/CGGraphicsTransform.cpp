// Where the Core Graphics back end draws: the target transform (F∘M∘F for a context that is not
// flipped), its installation in the context's CTM with the initial CTM and the intrinsic origin and
// scaling, the lazy saves of each state level, and the primitive bracket.
#include "views/graphics/CGGraphics.h"

#include "views/graphics/PictorAssert.h"

#include <cmath>

using Zenth::Coord;
using Zenth::Coord3x3Matrix;
using Zenth::CoordPoint;
using Zenth::CoordRect;

namespace {

// Core Graphics names the entries by column: x' = a·x + c·y + tx, so c takes m1 and b takes m3.
// Swapping the two would reverse turns and shears.
CGAffineTransform AsCGAffineTransform(const Coord3x3Matrix &matrix) {
  return CGAffineTransformMake(matrix.m0.Value(), matrix.m3.Value(), matrix.m1.Value(),
                               matrix.m4.Value(), matrix.m2.Value(), matrix.m5.Value());
}

// The inverse of AsCGAffineTransform. The bottom row is not set here and keeps what the default
// constructor gives it.
Coord3x3Matrix AsCoord3x3Matrix(const CGAffineTransform &transform) {
  Coord3x3Matrix matrix;
  matrix.m0 = transform.a;
  matrix.m1 = transform.c;
  matrix.m2 = transform.tx;
  matrix.m3 = transform.b;
  matrix.m4 = transform.d;
  matrix.m5 = transform.ty;
  return matrix;
}

// Equal up to the rounding of a rebuilt transform.
bool NearlyEqual(const CGAffineTransform &first, const CGAffineTransform &second) {
  // The tolerance grows with the value: near zero it is about 1e-12, for a translation of 999 it
  // is 1e-9. The negated comparison makes a NaN count as different.
  const double a[6] = {first.a, first.b, first.c, first.d, first.tx, first.ty};
  const double b[6] = {second.a, second.b, second.c, second.d, second.tx, second.ty};
  for (int index = 0; index < 6; ++index)
    if (!(std::abs(a[index] - b[index]) <= 1e-12 * (1 + std::abs(b[index]))))
      return false;
  return true;
}

} // namespace

// Saves the graphics state at the first change of this level and not again, so OnPoppedOut has at
// most one such save to undo. It must run before a clip or CTM change, or the change would outlive
// the level.
void CGGraphics::PseudoCGContext::SaveOnce() {
  if (saveCount_ != 0)
    return;
  CGContextSaveGState(owner_->m_cgContext);
  saveCount_ = 1;
}

// Reads the CTM from the context once and keeps it until a transform is installed.
void CGGraphics::PseudoCGContext::EnsureCurrentCGTransformKnown() {
  if (ctmKnown_)
    return;
  cachedCTM_ = AsCoord3x3Matrix(CGContextGetCTM(owner_->m_cgContext));
  ctmKnown_ = true;
}

// Brings the CTM to the target transform, followed by the intrinsic scaling and origin and then
// the initial CTM. It does nothing while the target last set is still installed.
void CGGraphics::PseudoCGContext::EnsureCurrentCGTransformMatchesCurrentAffineTransform() {
  if (transformInstalled_)
    return;
  EnsureCurrentCGTransformKnown();
  SaveOnce();
  // When the context already holds the transform (the level's previous primitive drew under
  // the same one), rebuilding it would change nothing but its rounding.
  const CGAffineTransform wanted =
      CGAffineTransformConcat(owner_->RetransformedMatrix(), owner_->initialCTM_);
  if (!NearlyEqual(AsCGAffineTransform(cachedCTM_), wanted)) {
    CGContextRef context = owner_->m_cgContext;
    // Each concatenation acts before what the CTM already holds. The inverse therefore clears the
    // CTM to the identity, the initial CTM goes in next, and the target must come last to be
    // applied to points first.
    CGContextConcatCTM(context, CGAffineTransformInvert(AsCGAffineTransform(cachedCTM_)));
    CGContextConcatCTM(context, owner_->initialCTM_);
    owner_->ConcatenateRetransformedMatrix();
  }
  // The cached CTM may no longer be the one in the context, so the next installation reads it
  // afresh.
  ctmKnown_ = false;
  transformInstalled_ = true;
}

// Records the target without touching the context. Setting the same matrix again also clears the
// flag; the comparison during installation then avoids the rebuild.
void CGGraphics::PseudoCGContext::SetAffineTransform(const Coord3x3Matrix &target) {
  targetTransform_ = target;
  transformInstalled_ = false;
}

// A Core Graphics clip can shrink but not grow, so restoring the state saved here is what removes
// it.
void CGGraphics::PseudoCGContext::ActuallyIntersectCGClipRect(const CGRect &rect) {
  SaveOnce();
  CGContextClipToRect(owner_->m_cgContext, rect);
}

// Clips to the context's current path and uses it up. The path is not part of the graphics state,
// so saving first does not lose it.
void CGGraphics::PseudoCGContext::ActuallyIntersectCGClipPath() {
  SaveOnce();
  CGContextClip(owner_->m_cgContext);
}

// Under the even-odd rule a rect nested in another drawn in the same direction is a hole; under
// the winding rule above it is not.
void CGGraphics::PseudoCGContext::ActuallyIntersectCGClipPath_WithEvenOddRule() {
  SaveOnce();
  CGContextEOClip(owner_->m_cgContext);
}

// Gives back the saves of this level. The count is not reset, so this must run once, when the
// level is discarded.
void CGGraphics::PseudoCGContext::OnPoppedOut() {
  for (long long save = 0; save < saveCount_; ++save)
    CGContextRestoreGState(owner_->m_cgContext);
}

// This and the next two methods pass the clip to the current state level, which then owns the save
// that undoes it.
void CGGraphics::ActuallyIntersectCGClipRect(const CGRect &rect) {
  state_.context.ActuallyIntersectCGClipRect(rect);
}

void CGGraphics::ActuallyIntersectCGClipPath() {
  state_.context.ActuallyIntersectCGClipPath();
}

void CGGraphics::ActuallyIntersectCGClipPath_WithEvenOddRule() {
  state_.context.ActuallyIntersectCGClipPath_WithEvenOddRule();
}

// The target transform followed by the intrinsic scaling and origin. For a target that moves by
// (5, 7), scaling 2 and origin (10, 20), the translation is (20, 34) when flipped and (20, -6)
// when not, as the origin's y then counts the other way.
CGAffineTransform CGGraphics::RetransformedMatrix() const {
  const Coord3x3Matrix &target = state_.context.GetTargetTransform();
  const double sx = intrinsicScaling_.x.Value(), sy = intrinsicScaling_.y.Value();
  const double sign = flipped_ ? 1.0 : -1.0;
  return CGAffineTransformMake(target.m0.Value() * sx, target.m3.Value() * sy,
                               target.m1.Value() * sx, target.m4.Value() * sy,
                               target.m2.Value() * sx + intrinsicOrigin_.x.Value(),
                               target.m5.Value() * sy + sign * intrinsicOrigin_.y.Value());
}

void CGGraphics::ConcatenateRetransformedMatrix() {
  CGContextConcatCTM(m_cgContext, RetransformedMatrix());
}

// Brackets may nest, and the outermost one alone installs the transform. A change of
// workingTransform_ must therefore come before the outermost start, as in DrawPDFPage; inside an
// open bracket it has no effect on the CTM.
void CGGraphics::PrimitiveOutput_Start() {
  if (m_primitiveOutputEnabled == 0) {
    state_.context.SetAffineTransform(TargetTransform());
    stateTracker_.PrimitiveAboutToRender();
    state_.context.EnsureCurrentCGTransformMatchesCurrentAffineTransform();
  }
  ++m_primitiveOutputEnabled;
}

// Rebuilds the bottom-left form when the working transform differs from the one it was made from.
// The result refers to a member, so it changes with later calls or a new working transform.
const Coord3x3Matrix &CGGraphics::TargetTransform() {
  if (flipped_)
    return workingTransform_;
  if (!bottomLeftTargetKnown_ || !(bottomLeftTargetSource_ == workingTransform_)) {
    bottomLeftTarget_ = GetOriginalTransformMatrixWithBottomLeftCoordinateSystem();
    bottomLeftTargetSource_ = workingTransform_;
    bottomLeftTargetKnown_ = true;
  }
  return bottomLeftTarget_;
}

// Just closes the bracket; the transform stays in the context, where the next primitive may find
// it still fitting.
void CGGraphics::PrimitiveOutput_End() {
  PICTOR_ASSERT(m_primitiveOutputEnabled > 0, "CGGraphics");
  --m_primitiveOutputEnabled;
}

CGRect CGGraphics::CGRectAsEffectiveLowerLeftRect(const CoordRect &rect) const {
  return CGRectAsEffectiveLowerLeftRect(rect, flipped_, static_cast<double>(height_));
}

// A rect is converted by its bottom edge, which becomes the lower-left origin: height 200, y 30
// and rect height 40 give 130.
CGRect CGGraphics::CGRectAsEffectiveLowerLeftRect(const CoordRect &rect, bool flipped,
                                                  Coord height) {
  const Coord y = flipped ? rect.y : height - (rect.y + rect.height);
  return CGRectMake(rect.x.Value(), y.Value(), rect.width.Value(), rect.height.Value());
}

CGPoint CGGraphics::CGPointAsEffectiveLowerLeftPoint(const CoordPoint &point) const {
  const CoordPoint converted = PointAsEffectiveLowerLeftPoint(point);
  return CGPointMake(converted.x.Value(), converted.y.Value());
}

// A point has no height to take off: at height 200, y 30 becomes 170.
CoordPoint CGGraphics::PointAsEffectiveLowerLeftPoint(const CoordPoint &point) const {
  return flipped_ ? point : CoordPoint(point.x, Coord(static_cast<double>(height_)) - point.y);
}

// The CTM that an identity working transform would lead to. It must stay in step with
// RetransformedMatrix, which applies the same scaling and origin.
CGAffineTransform CGGraphics::EffectiveIdentity() const {
  const double sign = flipped_ ? 1.0 : -1.0;
  const CGAffineTransform intrinsic =
      CGAffineTransformMake(intrinsicScaling_.x.Value(), 0, 0, intrinsicScaling_.y.Value(),
                            intrinsicOrigin_.x.Value(), sign * intrinsicOrigin_.y.Value());
  return CGAffineTransformConcat(intrinsic, initialCTM_);
}

CGAffineTransform CGGraphics::ForceTransformToEffectiveIdentity(CGContextRef context) const {
  return ForceTransform(context, EffectiveIdentity());
}

// A shortcut that maps the rect itself and fills it without installing a transform. It returns
// false with nothing drawn when it does not apply, and the caller must then fill the usual way.
// With scale 2 and a move of 10, a rect at x 5 of width 20 is filled at x 20 with width 40.
bool CGGraphics::FillRectAtEffectiveIdentity(const CoordRect &rect) {
  const Coord3x3Matrix &transform = workingTransform_;
  // Under a turn or a shear the rect is no longer a rect.
  if (transform.m1 != 0.0 || transform.m3 != 0.0)
    return false;
  // The mapped rect already includes the working transform, so another CTM would apply a transform
  // twice.
  if (!NearlyEqual(CGContextGetCTM(m_cgContext), EffectiveIdentity()))
    return false;
  stateTracker_.PrimitiveAboutToRender();
  CGContextFillRect(
      m_cgContext, CGRectAsEffectiveLowerLeftRect(rect.BoundingRectUnderTransformation(transform)));
  return true;
}

CGAffineTransform CGGraphics::ForceTransform(CGContextRef context, const Coord3x3Matrix &matrix) {
  return ForceTransform(context, AsCGAffineTransform(matrix));
}

// Replaces the CTM outright and returns the earlier one. No graphics state is saved, so a caller
// that needs the old CTM back passes the result to a second call.
CGAffineTransform CGGraphics::ForceTransform(CGContextRef context,
                                             const CGAffineTransform &matrix) {
  const CGAffineTransform replaced = CGContextGetCTM(context);
  CGContextConcatCTM(context, CGAffineTransformInvert(replaced));
  CGContextConcatCTM(context, matrix);
  return replaced;
}

// The bottom-left origin and its unit points up and to the right are (0, height), (0, height - 1)
// and (1, height) in top-left coordinates. Their images under the working transform determine the
// whole affine map.
void CGGraphics::MapPointsInTopLeft(CoordPoint &p0, CoordPoint &py, CoordPoint &px) const {
  const Coord height = static_cast<double>(height_);
  p0 = workingTransform_.TransformPoint({0.0, height});
  py = workingTransform_.TransformPoint({0.0, height - 1.0});
  px = workingTransform_.TransformPoint({1.0, height});
}

void CGGraphics::GetPointsInBottomLeft(CoordPoint &a, CoordPoint &b, CoordPoint &c) const {
  const Coord height = static_cast<double>(height_);
  for (CoordPoint *point : {&a, &b, &c})
    point->y = height - point->y;
}

Coord3x3Matrix CGGraphics::TranslateToBottomLeftOrigin(CoordPoint &a, CoordPoint &b,
                                                       CoordPoint &c) {
  // A copy is needed, because a becomes zero on the next line while b and c still have to be
  // shifted.
  const CoordPoint origin = a;
  a = a - origin;
  b = b - origin;
  c = c - origin;
  return Coord3x3Matrix::CreateAffineTranslation(-origin.x, -origin.y);
}

// The images of the unit vectors are the columns of the matrix: q, the image of the x unit, fills
// the first and p, that of the y unit, the second.
Coord3x3Matrix CGGraphics::GetTransformAtBottomLeftOrigin(const CoordPoint &p,
                                                          const CoordPoint &q) {
  Coord3x3Matrix matrix;
  matrix.m0 = q.x;
  matrix.m1 = p.x;
  matrix.m2 = 0.0;
  matrix.m3 = q.y;
  matrix.m4 = p.y;
  matrix.m5 = 0.0;
  return matrix;
}

// For a move by (5, 7) at height 100 the mapped points are (5, 107), (5, 106) and (6, 107), which
// become (5, -7), (5, -6) and (6, -7) in bottom-left terms. Less the origin, the last two are the
// plain unit vectors, so the result is a move by (5, -7): still 7 downwards.
Coord3x3Matrix CGGraphics::GetOriginalTransformMatrixWithBottomLeftCoordinateSystem() const {
  CoordPoint p0, py, px;
  MapPointsInTopLeft(p0, py, px);
  GetPointsInBottomLeft(p0, py, px);
  const Coord3x3Matrix toOrigin = TranslateToBottomLeftOrigin(p0, py, px);
  // py and px are now the images of the unit vectors; the inverse of toOrigin puts the origin
  // back where M sends it.
  return toOrigin.Inverse() * GetTransformAtBottomLeftOrigin(py, px);
}
