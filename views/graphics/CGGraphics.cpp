// The Core Graphics back end's life and drawing state: construction over a context, the state
// stack with its lazy restores, colours, gradients, lines, the transform and raw pixel access.
#include "views/graphics/CGGraphics.h"

#include "views/graphics/BGRABitmapContext.h"
#include "views/graphics/PictorAssert.h"

#include <cmath>
#include <utility>

using Zenth::Coord;
using Zenth::Coord3x3Matrix;
using Zenth::CoordPoint;
using Zenth::CoordRect;

namespace {

// Two stops, black at 0 and white at 1. Each GraphicsState starts with this for both gradient
// types, but no gradient object is made for it until GradientObject is first asked.
igGradient DefaultGradient() {
  igGradient gradient;
  gradient.AddColorStop(igColor::kBlack, 0.0f);
  gradient.AddColorStop(igColor::kWhite, 1.0f);
  return gradient;
}

} // namespace

CGGraphics::GraphicsState::GraphicsState(CGGraphics *owner)
    : linearGradient(DefaultGradient()), radialGradient(DefaultGradient()), context(owner) {}

// retain takes a reference beside the caller's, so the caller still releases its own. m_cgContext
// is initialised from contextReference_, which relies on contextReference_ being declared first in
// the class.
CGGraphics::CGGraphics(CGContextRef context, void *bits, unsigned int bitmapInfo, long long width,
                       long long height, unsigned long long rowBytes, bool flipped)
    : contextReference_(NSRef<CGContextRef>::retain(context)), m_cgContext(contextReference_.get()),
      bits_(bits), bitmapInfo_(bitmapInfo), width_(width), height_(height), rowBytes_(rowBytes),
      flipped_(flipped), state_(this), stateTracker_(this, true) {
  Initialise();
}

// bits_ stays null and bitmapInfo_ 0 here, which is what makes BitAccess return null for such a
// graphics.
CGGraphics::CGGraphics(CGContextRef context, long long width, long long height, bool flipped)
    : contextReference_(NSRef<CGContextRef>::retain(context)), m_cgContext(contextReference_.get()),
      width_(width), height_(height), flipped_(flipped), state_(this), stateTracker_(this, true) {
  Initialise();
}

// The context is created here, so adopt takes over its one reference; a retain would leak it. The
// pixel memory remains the caller's and must outlive the graphics.
CGGraphics::CGGraphics(void *bits, long long width, long long height, unsigned long long rowBytes,
                       bool flipped)
    : contextReference_(
          NSRef<CGContextRef>::adopt(CreateBGRABitmapContext(bits, width, height, rowBytes))),
      m_cgContext(contextReference_.get()), bits_(bits), bitmapInfo_(kBGRABitmapInfo),
      width_(width), height_(height), rowBytes_(rowBytes), flipped_(flipped), state_(this),
      stateTracker_(this, true) {
  Initialise();
}

void CGGraphics::Initialise() {
  initialCTM_ = CGContextGetCTM(m_cgContext);
  // Core Graphics smooths edges only when antialiasing is both allowed and asked for. SetAntiAlias
  // later changes only the second flag.
  CGContextSetAllowsAntialiasing(m_cgContext, true);
  CGContextSetShouldAntialias(m_cgContext, initialAntiAlias_);
  // state_ is passed to its own setters, so the fields keep their values; the effect is that the
  // context receives the default colours and stroke width.
  SetState(state_);
}

CGGraphics::~CGGraphics() {
  // The context goes back to its caller with the saves made here undone: the outermost level's,
  // which no pop undoes, and those of any level left pushed. A view's context outlives its
  // graphics, and a save left on it would take the place of AppKit's own around the view's draw.
  state_.context.OnPoppedOut();
  // state_ is the innermost level, so after it the stack is walked from the latest push down to
  // the first. With two pushes left open, three levels are undone, in the reverse order of their
  // saves.
  for (auto level = m_graphicsStateStack.rbegin(); level != m_graphicsStateStack.rend(); ++level)
    level->context.OnPoppedOut();
}

// Covers colours, transform and stroke width only. Dash, anti-aliasing, gradients and image draw
// mode are not sent from here.
void CGGraphics::SetState(const GraphicsState &state) {
  SetFillColor(state.fillColor);
  SetStrokeColor(state.strokeColor);
  SetTextColor(state.textColor);
  state_.transform = state.transform;
  workingTransform_ = state.transform;
  SetStrokeWidth(state.strokeWidth);
}

// Re-sends the paint settings because a context restore cannot be relied on for them: a level
// saves lazily, so its save may be missing or late. Push, set the fill to red, then clip: the save
// is made with red already set, and undoing it brings red back. PopState passes state_ itself as
// to, so the setters write back the values they read.
void CGGraphics::TransitionToState(const GraphicsState &from, const GraphicsState &to) {
  SetFillColor(to.fillColor);
  SetStrokeColor(to.strokeColor);
  SetTextColor(to.textColor);
  workingTransform_ = to.transform;
  SetStrokeWidth(to.strokeWidth);
  if (from.dashActive && !to.dashActive)
    ClearLineDash();
  if (to.dashActive)
    SetLineDash(to.lineDash, to.dashPhase);
  SetAntiAlias(to.antiAlias);
}

// The copy on the stack is the outer level; state_ goes on as the inner one with the same
// settings, so nothing has to be sent to the context.
void CGGraphics::PushState() {
  stateTracker_.PushState();
  if (m_retiredStates.empty()) {
    m_graphicsStateStack.push_back(state_);
  } else {
    // A level popped earlier lends its gradients' storage to the copy.
    m_retiredStates.back() = state_;
    // The copy assignment above could reuse the vectors' capacity; the move hands that storage to
    // the stack, and the emptied shell is then dropped.
    m_graphicsStateStack.push_back(std::move(m_retiredStates.back()));
    m_retiredStates.pop_back();
  }
  // Only the save count is reset, so the matching pop undoes just this level's save while the
  // stacked copy keeps its own count. What is known of the CTM carries over, since a push leaves
  // the context alone.
  state_.context.OnPushedIn();
}

void CGGraphics::PopState() {
  // An unbalanced pop must stop here, because back() on an empty vector is undefined.
  PICTOR_ASSERT(!m_graphicsStateStack.empty(), "CGGraphics");
  // Must run before state_ is replaced, as the save count lives in the level being left, and
  // before TransitionToState, as the restore would overwrite the colours set there.
  state_.context.OnPoppedOut();
  m_retiredStates.push_back(std::move(state_));
  state_ = std::move(m_graphicsStateStack.back());
  m_graphicsStateStack.pop_back();
  // The reference stays valid through the transition because nothing there adds to
  // m_retiredStates.
  const GraphicsState &left = m_retiredStates.back();
  // The restore may have changed the CTM behind this level's back, so what it knew when it was
  // pushed is dropped and the transform is installed again at need.
  state_.context.OnPoppedIn();
  stateTracker_.PopState();
  TransitionToState(left, state_);
  // The gradient objects belong to the graphics: one made since the push for another
  // description is made again for the restored one.
  if (linearGradientObject_ && !(linearGradientBuiltFrom_ == state_.linearGradient))
    BuildGradientObject(kLinearGradient);
  if (radialGradientObject_ && !(radialGradientBuiltFrom_ == state_.radialGradient))
    BuildGradientObject(kRadialGradient);
  m_primitiveOutputEnabled = 0;
}

igColor CGGraphics::GetFillColor() {
  return state_.fillColor;
}

void CGGraphics::SetFillColor(const igColor &color) {
  state_.fillColor = color;
  CGContextSetRGBFillColor(m_cgContext, color.red, color.green, color.blue, color.alpha);
}

igColor CGGraphics::GetStrokeColor() {
  return state_.strokeColor;
}

void CGGraphics::SetStrokeColor(const igColor &color) {
  state_.strokeColor = color;
  CGContextSetRGBStrokeColor(m_cgContext, color.red, color.green, color.blue, color.alpha);
}

// Only stored; unlike the fill and stroke colours, nothing is sent to the context.
void CGGraphics::SetTextColor(const igColor &color) {
  state_.textColor = color;
}

void CGGraphics::SetImageDrawMode(int mode) {
  state_.imageDrawMode = mode;
}

// The dashes come by value, so TransitionToState can pass the state's own array while it is being
// assigned.
void CGGraphics::SetLineDash(igDashArray dashes, float phase) {
  PICTOR_ASSERT(dashes.count >= 0 && dashes.count <= igDashArray::kMaximumDashes, "CGGraphics");
  // Zero dashes means a solid line, so an active dash has at least one length.
  if (dashes.count == 0) {
    ClearLineDash();
    return;
  }
  state_.dashActive = true;
  state_.dashPhase = phase;
  state_.lineDash = dashes;
  ApplyLineDash();
}

// The fixed array is large enough only because SetLineDash checked the count before storing it.
void CGGraphics::ApplyLineDash() {
  CGFloat lengths[igDashArray::kMaximumDashes];
  for (int index = 0; index < state_.lineDash.count; ++index)
    lengths[index] = state_.lineDash.lengths[index];
  CGContextSetLineDash(m_cgContext, state_.dashPhase, lengths,
                       static_cast<size_t>(state_.lineDash.count));
}

// lineDash and dashPhase keep their old values; dashActive alone says whether they count.
void CGGraphics::ClearLineDash() {
  state_.dashActive = false;
  CGContextSetLineDash(m_cgContext, 0, nullptr, 0);
}

float CGGraphics::GetStrokeWidth() const {
  return state_.strokeWidth;
}

void CGGraphics::SetStrokeWidth(float width) {
  state_.strokeWidth = width;
  CGContextSetLineWidth(m_cgContext, width);
}

void CGGraphics::SetAntiAlias(bool on) {
  state_.antiAlias = on;
  CGContextSetShouldAntialias(m_cgContext, on);
}

// For a linear gradient the points are its start and end; for a radial one, the centre and a point
// on the rim. They are kept in the state and are not part of the gradient object. Other types are
// ignored.
void CGGraphics::SetGradient(igGradientType type, const igGradient &gradient,
                             const CoordPoint &start, const CoordPoint &end) {
  if (type == kLinearGradient) {
    // Equality with the state is not enough: a new state already holds the default gradient while
    // no object exists, so the object and the description it was built from are checked too.
    if (linearGradientObject_ && gradient == state_.linearGradient &&
        linearGradientBuiltFrom_ == gradient && start == state_.linearStartPoint &&
        end == state_.linearEndPoint)
      return;
    state_.linearGradient = gradient;
    state_.linearStartPoint = start;
    state_.linearEndPoint = end;
    state_.linearGradientIsTranslucent = !gradient.IsOpaque();
    BuildGradientObject(kLinearGradient);
  } else if (type == kRadialGradient) {
    state_.radialGradient = gradient;
    state_.radialCentrePoint = start;
    state_.radialRimPoint = end;
    state_.radialGradientIsTranslucent = !gradient.IsOpaque();
    BuildGradientObject(kRadialGradient);
  }
}

// Turns the state's colours and positions into one Core Graphics object per type, shared by all
// levels; assigning it releases the previous one. The description is recorded even when creation
// fails, so GradientObject also tests for a missing object.
void CGGraphics::BuildGradientObject(igGradientType type) {
  const bool linear = type == kLinearGradient;
  const igGradient &gradient = linear ? state_.linearGradient : state_.radialGradient;
  NSRef<CGGradientRef> &object = linear ? linearGradientObject_ : radialGradientObject_;
  const std::vector<igColor> &colors = gradient.GetColors();
  const std::vector<float> &positions = gradient.GetPositions();
  std::vector<CGFloat> components;
  components.reserve(colors.size() * 4);
  for (const igColor &color : colors)
    components.insert(components.end(), {color.red, color.green, color.blue, color.alpha});
  // Core Graphics reads one location and four components per colour, so the gradient must hold as
  // many positions as colours. Two stops give 2 locations and 8 components.
  const std::vector<CGFloat> locations(positions.begin(), positions.end());
  NSRef<CGColorSpaceRef> space = NSRef<CGColorSpaceRef>::adopt(CGColorSpaceCreateDeviceRGB());
  object = NSRef<CGGradientRef>::adopt(CGGradientCreateWithColorComponents(
      space.get(), components.data(), locations.data(), colors.size()));
  (linear ? linearGradientBuiltFrom_ : radialGradientBuiltFrom_) = gradient;
}

// The result is borrowed: it holds only until the next build of the same type, so a caller that
// keeps it longer must retain it.
CGGradientRef CGGraphics::GradientObject(igGradientType type) {
  const bool linear = type == kLinearGradient;
  const bool built = static_cast<bool>(linear ? linearGradientObject_ : radialGradientObject_);
  const igGradient &builtFrom = linear ? linearGradientBuiltFrom_ : radialGradientBuiltFrom_;
  if (!built || !(builtFrom == (linear ? state_.linearGradient : state_.radialGradient)))
    BuildGradientObject(type);
  return (linear ? linearGradientObject_ : radialGradientObject_).get();
}

// Raw elements of the working transform, without the intrinsic scaling or the rounding to 1 of
// GetEffectiveScaling.
CoordPoint CGGraphics::XGraphicsLegacy_GetEffectiveScaleFactor() const {
  return {workingTransform_.m0, workingTransform_.m4};
}

CoordPoint CGGraphics::GetEffectiveScaling() const {
  CoordPoint scaling = IGraphics::GetEffectiveScaling();
  // Each component is adjusted in place and on its own: 1.0004 becomes 1, 1.002 stays.
  for (Coord *component : {&scaling.x, &scaling.y})
    if ((*component - 1.0).Abs() < 0.001)
      *component = 1.0;
  return scaling;
}

void CGGraphics::SetIntrinsicOrigin(const CoordPoint &origin) {
  intrinsicOrigin_ = origin;
}

void CGGraphics::SetIntrinsicScaling(const CoordPoint &scaling) {
  intrinsicScaling_ = scaling;
}

CoordPoint CGGraphics::GetIntrinsicScaling() const {
  return intrinsicScaling_;
}

// The new matrix goes on the left, and swapping the factors would give another transform.
// state_.transform and workingTransform_ must change together; the context is not touched here.
void CGGraphics::ConcatenateAffineTransform(const Coord3x3Matrix &matrix) {
  state_.transform = matrix * state_.transform;
  workingTransform_ = state_.transform;
}

Coord3x3Matrix CGGraphics::GetAffineTransform() const {
  return workingTransform_;
}

void CGGraphics::SetAffineTransform(const Coord3x3Matrix &matrix) {
  state_.transform = matrix;
  workingTransform_ = matrix;
}

// No separate reference is kept; this equals SetAffineTransform.
void CGGraphics::SetAffineTransformAsReference(const Coord3x3Matrix &matrix) {
  SetAffineTransform(matrix);
}

bool CGGraphics::GetGlobalMinimalClipRect(CoordRect &rect) const {
  return stateTracker_.GetGlobalMinimalClipRect(rect);
}

// Tells the tracker of a clip without clipping the context. The rect is mapped by the transform in
// force now, so a later change of transform does not move it: at scale 2, a 10 x 10 rect at the
// origin is recorded as 20 x 20.
void CGGraphics::StartWithNativeClip(const CoordRect &rect) {
  stateTracker_.StartWithNativeClip(rect.BoundingRectUnderTransformation(workingTransform_));
}

void CGGraphics::FreePathObject(void *path) {
  // The reference the path object was handed over with ends here.
  NSRef<CGPathRef>::adopt(static_cast<CGPathRef>(path));
}

IGraphicsBitAccess *CGGraphics::BitAccess() {
  return bits_ != nullptr ? this : nullptr;
}

// The flush asks Core Graphics to finish pending drawing before the pointer is handed out. The
// pointer is the bitmap's own memory, not a copy, so writes through it show at once and unlocking
// has nothing to put back.
void *CGGraphics::LockRawBGRABits(long long &width, long long &height,
                                  unsigned long long &rowBytes) {
  if (m_cgContext != nullptr)
    CGContextFlush(m_cgContext);
  width = width_;
  height = height_;
  rowBytes = rowBytes_;
  return bits_;
}

void CGGraphics::UnLockRawBGRABits(void *) {}

bool CGGraphics::ProvidesUnswizzledRawBGRABits() {
  // Tested before the switch because kCGImageAlphaNone is also 0: a graphics given no bitmap info
  // would otherwise answer false.
  if (bitmapInfo_ == 0)
    return true;
  // Only the alpha bits decide; the byte order bits are masked off. 8194 leaves 2, alpha first and
  // premultiplied, and gives true; 8193 leaves 1, premultiplied alpha last, and gives false.
  switch (bitmapInfo_ & kCGBitmapAlphaInfoMask) {
  case kCGImageAlphaNone:
  case kCGImageAlphaPremultipliedLast:
  case kCGImageAlphaLast:
  case kCGImageAlphaNoneSkipLast:
  case kCGImageAlphaOnly:
    return false;
  default:
    return true;
  }
}
