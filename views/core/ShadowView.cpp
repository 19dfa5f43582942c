// The shadow view: where the shadow lies after the source's geometry, the offscreen rendering of
// the source and its blur, and the events that make it start again.
#include "views/core/ShadowView.h"

#include "views/graphics/AlphaSpriteImage.h"
#include "views/graphics/GaussianBlur.h"
#include "views/graphics/IGraphics.h"
#include "views/graphics/IImage.h"

#include "host/support/Debug.h"

#include <algorithm>
#include <cmath>
#include <sstream>

using Zenth::Coord;
using Zenth::Coord3x3Matrix;
using Zenth::CoordPoint;
using Zenth::CoordRect;

namespace {

// Sources larger than 768 x 768 physical pixels are shadowed at half resolution, unless this debug
// switch asks for full resolution.
constexpr double kHalfResolutionPhysicalPixels = 589824;
constexpr unsigned kDebugSwitchFullResolutionShadows = 36;
// No shadow is made for an image larger than 4,096 x 4,096 physical pixels.
constexpr double kMaximumShadowPhysicalPixels = 16777216;

// All six entries are scaled, translation included, so the factor acts after the matrix: a point
// it maps to (10, 20) lands at (5, 10) with factor 0.5.
Coord3x3Matrix Scaled(const Coord3x3Matrix &matrix, double factor) {
  Coord3x3Matrix scaled = matrix;
  for (Coord *entry : {&scaled.m0, &scaled.m1, &scaled.m2, &scaled.m3, &scaled.m4, &scaled.m5})
    *entry = *entry * factor;
  return scaled;
}

CoordRect Scaled(const CoordRect &rect, double factor) {
  return {rect.x * factor, rect.y * factor, rect.width * factor, rect.height * factor};
}

} // namespace

// Defined here because the header only forward-declares AlphaSpriteImage, and deleting it needs
// the complete type.
void ShadowView::ShadowImageDeleter::operator()(AlphaSpriteImage *image) const {
  delete image;
}

ShadowView::ShadowView() = default;

// The source may have died first, so it is reached through the weak reference, not through
// m_source. A live source must drop its observer pointer to this view before the view is gone.
ShadowView::~ShadowView() {
  if (std::shared_ptr<IView> source = m_sourceReference.lock())
    source->UnObserveGeometryChanges(this);
}

void ShadowView::Init(IView *source) {
  if (source == nullptr)
    return;
  m_source = source;
  m_sourceReference = source->GetWeakSelf();
  m_transformation = Coord3x3Matrix::kIdentity;
  source->ObserveGeometryChanges(this);
  Rebuild();
  m_transformation.m2 = 5;
  m_transformation.m5 = 5;
}

void ShadowView::SetBlurRadius(int radius) {
  // Clamped before the comparison, so passing 0 while the radius is already 1 keeps the mask.
  radius = std::max(1, radius);
  if (radius == m_blurRadius)
    return;
  m_blurRadius = radius;
  Rebuild();
}

// The colour is not part of the mask. DrawView sets it at each draw, so a new colour needs no new
// rendering or blur.
void ShadowView::SetShadowColor(const igColor &color) {
  if (color != m_shadowColor)
    m_shadowColor = color;
}

void ShadowView::SetGenerateShadowForFullSourceViewHierarchy(bool full) {
  if (full == m_fullSourceHierarchy)
    return;
  m_fullSourceHierarchy = full;
  Rebuild();
}

void ShadowView::SetAutoUpdateShadowSpreadAndOffset(bool on, const CoordPoint &spread,
                                                    const CoordPoint &offset) {
  // Equal values return early because a rebuild drops the mask, and the next draw must then render
  // and blur the source again.
  if (on == m_autoUpdateSpreadAndOffset && spread == m_spread && offset == m_offset)
    return;
  m_autoUpdateSpreadAndOffset = on;
  m_spread = spread;
  m_offset = offset;
  Rebuild();
}

void ShadowView::SetAutoUpdateShadowViewTransformation(bool on,
                                                       const Coord3x3Matrix &transformation) {
  if (on == m_autoUpdateTransformation && transformation == m_transformation)
    return;
  m_autoUpdateTransformation = on;
  m_transformation = transformation;
  Rebuild();
}

// If the values cannot be built, the old frame stays. A kept mask is stretched to the new bounds
// when drawn.
void ShadowView::SynchronizePositioningToSourceView() {
  if (BuildUpShadowRenderValues())
    SetFrameFromShadowRenderValues();
}

void ShadowView::InvalidateShadowImage() {
  m_shadowImage.reset();
}

void ShadowView::ClearShadowImageIImage() {
  m_shadowImage.reset();
}

// The mask goes even when the values cannot be built; frame and render values then stay as last
// computed. No new mask is made here: the next DrawView does that.
void ShadowView::Rebuild() {
  m_shadowImage.reset();
  // Placing the view changes its own geometry, which must not start a rebuild inside this one.
  m_rebuilding = true;
  if (BuildUpShadowRenderValues())
    SetFrameFromShadowRenderValues();
  m_rebuilding = false;
}

// The lock ends on return, so m_source is only borrowed: it is good while something else owns the
// source. Refresh it through this call before using it.
bool ShadowView::GetSourceView() {
  std::shared_ptr<IView> source = m_sourceReference.lock();
  m_source = source.get();
  return source != nullptr;
}

bool ShadowView::SourceViewIsReadyAndValid() {
  // GetSourceView must come first: it refreshes m_source, which the last test dereferences.
  return GetSourceView() && !IsOrphaned() && m_source->GetTopMostView() == GetTopMostView();
}

Coord3x3Matrix ShadowView::GetTransformFromSourceToShadow() const {
  if (m_autoUpdateSpreadAndOffset) {
    const CoordRect bounds = m_source != nullptr ? m_source->GetBounds() : CoordRect::kZero;
    const CoordPoint centre{bounds.x + bounds.width * 0.5, bounds.y + bounds.height * 0.5};
    // The right-hand factor applies first: scale about the centre, then move. With bounds from 0
    // to 100, spread 1.1 and offset 5, the edges go to -5 and 105, then to 0 and 110.
    return Coord3x3Matrix::CreateAffineTranslation(m_offset.x, m_offset.y) *
           Coord3x3Matrix::CreateAffineScaleAboutPoint(m_spread.x, m_spread.y, centre);
  }
  if (m_autoUpdateTransformation)
    return m_transformation;
  return {0, 0, 0, 0, 0, 0};
}

// Measures how long a horizontal and a vertical step of the radius become and takes the longer.
// Radius 8 under a scale of 2 across and 1 down gives 16, while a pure rotation leaves 8. The
// translation plays no part.
float ShadowView::GetBlurRadiusUnderTransform(const Coord3x3Matrix &transform) const {
  const double radius = m_blurRadius;
  const double across = std::hypot(static_cast<double>(transform.m0) * radius,
                                   static_cast<double>(transform.m3) * radius);
  const double down = std::hypot(static_cast<double>(transform.m1) * radius,
                                 static_cast<double>(transform.m4) * radius);
  return static_cast<float>(std::max(across, down));
}

void ShadowView::GetBoundsForFullViewHierarchyRelativeToView_recursive(CoordRect &rect,
                                                                       IView *relativeTo,
                                                                       IView *root, IView *view,
                                                                       bool full) {
  // This skips the view's whole subtree, even descendants not clipped by their own parents. The
  // root is exempt, since the source is rendered without its parent's clip.
  if (view != root && view->IsClippedByParent())
    return;
  const CoordRect bounds =
      view->GetBoundingRectOfRectInTermsOfAncestor(relativeTo, view->GetBounds());
  // Replacing at the root keeps the caller's starting rectangle out of the union.
  if (view == root)
    rect = bounds;
  else
    rect.Union(bounds);
  if (!full)
    return;
  for (const std::shared_ptr<IView> &child : view->GetChildren())
    GetBoundsForFullViewHierarchyRelativeToView_recursive(rect, relativeTo, root, child.get(),
                                                          full);
}

CoordRect ShadowView::GetBoundsForFullViewHierarchyRelativeToView_private(IView *relativeTo,
                                                                          bool full) {
  CoordRect rect = CoordRect::kZero;
  if (GetSourceView())
    GetBoundsForFullViewHierarchyRelativeToView_recursive(rect, relativeTo, m_source, m_source,
                                                          full);
  return rect;
}

CoordRect ShadowView::GetEffectiveBoundsOfSourceInTermsOfView(IView *view) {
  return GetBoundsForFullViewHierarchyRelativeToView_private(view, m_fullSourceHierarchy);
}

CoordRect ShadowView::GetEffectiveBoundsOfSource_inSource() {
  return GetSourceView() ? GetEffectiveBoundsOfSourceInTermsOfView(m_source) : CoordRect::kZero;
}

// Works in device coordinates, scaled by factor, up to the image, and then converts back for the
// view's bounds. On false, m_renderValues is untouched, as it is assigned only at the end.
bool ShadowView::BuildUpShadowRenderValues() {
  if (!SourceViewIsReadyAndValid() || GetParent() == nullptr)
    return false;
  IView *top = GetTopMostView();
  const double ratio = top->GetPhysicalToLogicalPixelRatio();
  const CoordRect sourceBounds = GetEffectiveBoundsOfSource_inSource();
  Coord3x3Matrix sourceToDevice = m_source->GetTransformToAncestorView(top);

  double factor = 1;
  if (!m_fullSourceHierarchy) {
    // An 800 x 600 source under an identity transform counts 480,000 pixels at ratio 1 and keeps
    // full resolution; at ratio 2 it counts 1,920,000 and is halved. Shadows of a full hierarchy
    // keep factor 1.
    const double physicalPixels = static_cast<double>(sourceToDevice.m0 * sourceBounds.width) *
                                  static_cast<double>(sourceToDevice.m4 * sourceBounds.height) *
                                  ratio * ratio;
    if (physicalPixels > kHalfResolutionPhysicalPixels &&
        !Zenth::gDebugger.HasBit(kDebugSwitchFullResolutionShadows))
      factor = 0.5;
  }
  sourceToDevice = Scaled(sourceToDevice, factor);

  RenderValues values;
  // Measured before the shadow's own transform is joined in, so spread enlarges the shape but not
  // the blur. The half resolution is included, so the radius matches the image's pixels.
  values.deviceBlurRadius = GetBlurRadiusUnderTransform(sourceToDevice);
  const Coord3x3Matrix sourceToShadow = sourceToDevice * GetTransformFromSourceToShadow();
  const CoordRect shadow = sourceBounds.BoundingRectUnderTransformation(sourceToShadow);
  // Rounded outwards to whole pixels so that no edge is cut: a shadow from 10.3 to 20.6 gets
  // origin 10 and width 11, and its left edge falls at 0.3 in the image.
  const CoordPoint origin{shadow.x.Floor(), shadow.y.Floor()};
  const CoordRect image{origin.x, origin.y, shadow.Right().Ceil() - origin.x,
                        shadow.Bottom().Ceil() - origin.y};
  values.imageRect = {0, 0, image.width, image.height};

  const double padding =
      GetPaddingRequiredForConvolvedIImageWithCSSGausianBlur(values.deviceBlurRadius);
  // The blur reaches past the image on each side, hence the padding. Dividing by factor returns to
  // the top-most view's units: at half resolution, a 100 pixel image with padding 10 gives bounds
  // 240 wide.
  values.bounds = Scaled(CoordRect{image.x - padding, image.y - padding, image.width + 2 * padding,
                                   image.height + 2 * padding},
                         1 / factor);
  values.frame = top->GetBoundingRectOfRectInTermsOfView(GetParent(), values.bounds);
  values.sourceToImage =
      Coord3x3Matrix::CreateAffineTranslation(-origin.x, -origin.y) * sourceToShadow;
  // The image's area in the source's coordinates, through the shadow's own transform and the
  // half resolution, so that the source is rendered wherever it lands in the image.
  values.sourceRect =
      values.imageRect.BoundingRectUnderTransformation(values.sourceToImage.Inverse());
  values.tooLarge = static_cast<double>(image.width) * static_cast<double>(image.height) >
                    kMaximumShadowPhysicalPixels * ratio * ratio;
  m_renderValues = values;
  return true;
}

void ShadowView::SetFrameFromShadowRenderValues() {
  SetFrame(m_renderValues.frame, m_renderValues.bounds, Coord::kZero);
}

void ShadowView::AssureShadowImageExistsIfPossible(IGraphics *graphics) {
  const RenderValues &values = m_renderValues;
  const int width = values.imageRect.width.AsInt(), height = values.imageRect.height.AsInt();
  // A kept mask is reused, so rendering and blurring happen only on a draw after it was dropped.
  // Each failure below leaves the mask null, and the next draw tries again.
  if (m_shadowImage || values.tooLarge || width <= 0 || height <= 0 || !GetSourceView())
    return;
  std::unique_ptr<IImage> image(IImage::CreateWithSize(
      {static_cast<double>(width), static_cast<double>(height)}, true, true, Coord::kOne));
  std::unique_ptr<IGraphics> offscreen(image ? image->CreateIGraphics() : nullptr);
  // No memory for the image: no shadow this time.
  if (!offscreen)
    return;
  // sourceToImage already maps to image pixels, half resolution included, so the context must add
  // no scale of its own.
  offscreen->SetIntrinsicScaling({1, 1});
  // The alpha becomes the shadow's shape, so anything left in the buffer would show up as shadow.
  offscreen->Clear();
  offscreen->SetDrawingShadowOffscreen(true);

  // The source is rendered whole, even where its parent would cut it.
  const bool clippedByParent = m_source->IsClippedByParent();
  // This changes the live source, so every path from here must reach the line that restores the
  // flag.
  m_source->SetClippedByParent(false);
  RenderContext context(&values.sourceToImage);
  context.backEnd = GetTopMostViewBackEnd();
  context.includeHostViews = true;
  // The source is its own ancestor in both calls, so its place in the window does not enter; the
  // context's matrix alone positions it in the image.
  if (m_fullSourceHierarchy) {
    Zenth::CoordRectQuickList rects;
    rects.Append(values.sourceRect);
    m_source->UpdateRectListToAncestor(m_source, offscreen.get(), rects, context);
  } else {
    m_source->RenderToAncestor(m_source, offscreen.get(), values.sourceRect, context);
  }
  m_source->SetClippedByParent(clippedByParent);

  const bool horizontalSymmetry = m_source->HasHorizontalSymmetry();
  const bool verticalSymmetry = m_source->HasVerticalSymmetry();
  // Converted to image pixels because the blur works on the image; a zero rectangle means the
  // source has no such area.
  const CoordRect opaque =
      m_source->HasHomogeneousRect()
          ? m_source->GetHomogeneousRect().BoundingRectUnderTransformation(values.sourceToImage)
          : CoordRect::kZero;
  // The drawing context is closed before the blur reads the image. The image itself is freed on
  // return, and only the mask is kept.
  offscreen.reset();
  m_shadowImage.reset(CreateConvolvedIImageWithCSSGausianBlur(
      image.get(), values.deviceBlurRadius, opaque, horizontalSymmetry, verticalSymmetry,
      graphics != nullptr && graphics->IsDrawingPrintedPages(),
      static_cast<float>(static_cast<double>(values.sourceToImage.m0))));
}

void ShadowView::DrawView(IGraphics *graphics, const CoordRect &) {
  if (!GetSourceView())
    return;
  AssureShadowImageExistsIfPossible(graphics);
  if (!m_shadowImage)
    return;
  m_shadowImage->SetConstantColor(m_shadowColor);
  // The mask fills the whole bounds, padding included, which also stretches a half resolution mask
  // back to full size.
  graphics->DrawImage(m_explicitBounds, m_shadowImage.get());
}

// Never hit, so the shadow does not take events meant for the views around it.
bool ShadowView::HitTest(const CoordPoint &) const {
  return false;
}

bool ShadowView::HitTest(const CoordRect &, bool) const {
  return false;
}

void ShadowView::SetExplicitBounds(const CoordRect &bounds) {
  if (bounds == m_explicitBounds)
    return;
  const bool redisplay = DoesAutoRedisplayOnGeometryChange();
  // Called once before and once after the bounds change, so that both the area left and the area
  // newly covered are redrawn.
  if (redisplay)
    NeedsDisplay(true);
  const bool sizeChanged =
      bounds.width != m_explicitBounds.width || bounds.height != m_explicitBounds.height;
  m_explicitBounds = bounds;
  if (redisplay)
    NeedsDisplay(true);
  MarkVisibleBoundsChanged();
  NotifyGeometryObservers();
  if (sizeChanged)
    OnExplicitBoundsSizeChange();
}

void ShadowView::OnObservedViewGeometryChange(IView *observed) {
  // Compared with the refreshed pointer, so a dead source or another observed view starts nothing.
  if (!m_rebuilding && GetSourceView() && observed == m_source)
    Rebuild();
}

void ShadowView::AncestorStateHasChanged(IView *ancestor, AncestorChange change) {
  BaseView::AncestorStateHasChanged(ancestor, change);
  // Rescaling changes the resolution the mask needs, and attaching can bring source and shadow
  // into the same window. After detaching, the rebuild only drops the mask.
  if (!m_rebuilding &&
      (change == kAncestorTransformRescaled || change == kAncestorAttachedOrDetached))
    Rebuild();
}

std::string ShadowView::DebugStr(bool withFrame, bool brackets) const {
  std::ostringstream text;
  if (brackets)
    text << "[";
  // The base text is asked for without brackets, so that this view's pair also encloses the
  // visible flag.
  text << IView::DebugStr(withFrame, false) << " visible: " << (IsVisible() ? 1 : 0);
  if (brackets)
    text << "]";
  return text.str();
}
