// The drawing half of a base view: the pass that draws a subtree into a graphics for a list of
// update rectangles, the image cache of a view with a host view, printing of views, and images
// made from views.
#include "views/core/BaseView.h"

#include "views/core/ITopLevelViewBackEnd.h"
#include "views/core/ScopedRenderingUpdater.h"
#include "views/graphics/CGImagePT.h"
#include "views/graphics/IGraphics.h"

#include <algorithm>
#include <memory>

namespace {

// An image made from views has at most 32,767 pixels a side, and when it would have more than
// 8,192 x 8,192 pixels in all, at most 8,192 a side.
constexpr long long kImageFromViewsMaximumSide = 32767;
constexpr long long kImageFromViewsMaximumPixels = 8192LL * 8192;
constexpr long long kImageFromViewsMaximumSideWhenLarge = 8192;

// Whether the view's user flags meet the pass's excluded flags; the inverting switch turns the
// answer round, so that only the flagged views draw.
bool IsExcludedByUserFlags(const IView &view, const ViewRenderContext &context) {
  bool flagged = (context.excludedUserFlags & view.GetUserFlags()) != 0;
  return flagged != context.invertExclusion;
}

// Sets the graphics' render context for the length of a pass and puts the earlier one back, so
// that no graphics keeps pointing at the record of a pass that has ended.
class ScopedRenderContext {
public:
  ScopedRenderContext(IGraphics *graphics, ViewRenderContext &context)
      : graphics_(graphics), previous_(graphics->GetRenderContext()) {
    graphics_->SetRenderContext(&context);
  }
  ~ScopedRenderContext() { graphics_->SetRenderContext(previous_); }
  ScopedRenderContext(const ScopedRenderContext &) = delete;
  ScopedRenderContext &operator=(const ScopedRenderContext &) = delete;

private:
  IGraphics *graphics_;
  ViewRenderContext *previous_;
};

} // namespace

void BaseView::RenderToAncestor(IView *ancestor, IGraphics *graphics, const Zenth::CoordRect &rect,
                                RenderContext &context) {
  RenderToIGraphicsUsingTransform(graphics, GetTransformToView(ancestor), rect, context);
}

void BaseView::RenderToIGraphicsUsingTransform(IGraphics *graphics,
                                               const Zenth::Coord3x3Matrix &toAncestor,
                                               const Zenth::CoordRect &rect,
                                               RenderContext &context) const {
  graphics->PushState();
  graphics->ConcatenateAffineTransform(context.transform ? *context.transform * toAncestor
                                                         : toAncestor);
  Zenth::CoordRect inView = rect.BoundingRectUnderTransformation(toAncestor.Inverse());
  // Drawing is not a change of the view; DrawView is simply not declared const.
  const_cast<BaseView *>(this)->DrawView(graphics, inView);
  graphics->PopState();
}

void BaseView::UpdateRectListToAncestor(IView *ancestor, IGraphics *graphics,
                                        const Zenth::CoordRectQuickList &rects) {
  RenderContext context;
  context.backEnd = GetTopMostViewBackEnd();
  UpdateRectListToAncestor(ancestor, graphics, rects, context);
}

void BaseView::UpdateRectListToAncestor(IView *ancestor, IGraphics *graphics,
                                        const Zenth::CoordRectQuickList &rects,
                                        RenderContext &context) {
  ScopedRenderingUpdater updater(context.backEnd, graphics);
  if (rects.IsEmpty() || !IsVisible())
    return;
  if (!PassEntersHostViewOf(graphics, context))
    return;
  bool excluded = IsExcludedByUserFlags(*this, context);
  ScopedRenderContext current(graphics, context);
  for (const Zenth::CoordRect &rect : rects) {
    graphics->PushState();
    // A printed page is laid out by the printing code, which clips it itself.
    if (!graphics->IsDrawingPrintedPages())
      graphics->IntersectClipRect(this == ancestor && context.transform
                                      ? rect.BoundingRectUnderTransformation(*context.transform)
                                      : rect);
    RenderForUpdateRect(ancestor, graphics, rect, context,
                        DecideRendering(ancestor, graphics, rect, context, excluded));
    graphics->PopState();
  }
}

void BaseView::UpdateRectListToAncestor_secondary(IView *ancestor, IGraphics *graphics,
                                                  const Zenth::CoordRect &rect,
                                                  RenderContext &context) {
  graphics->SetRenderContext(&context);
  PreUpdateRectListToAncestor(ancestor, graphics, rect, context);
  if (!IsVisible())
    return;
  if (!PassEntersHostViewOf(graphics, context))
    return;
  bool excluded = IsExcludedByUserFlags(*this, context);
  RenderDecision decision = DecideRendering(ancestor, graphics, rect, context, excluded);
  // The clip to the parent matters only to what is drawn here or below; most views of a large
  // tree meet no update rectangle and skip it.
  bool clippedToParent = this != ancestor && !excluded && IsClippedByParent() && m_parent &&
                         (decision.draws || decision.visitsChildren) &&
                         m_parent->HasExplicitBounds();
  if (clippedToParent) {
    graphics->PushState();
    Zenth::Coord3x3Matrix parentToTarget = m_parent->GetTransformToView(ancestor);
    if (context.transform)
      parentToTarget = *context.transform * parentToTarget;
    graphics->IntersectClipRect(
        m_parent->GetExplicitBounds().BoundingRectUnderTransformation(parentToTarget));
  }
  RenderForUpdateRect(ancestor, graphics, rect, context, decision);
  if (clippedToParent)
    graphics->PopState();
}

void BaseView::PreUpdateRectListToAncestor(IView *, IGraphics *, const Zenth::CoordRect &,
                                           RenderContext &) {}

bool BaseView::PassEntersHostViewOf(const IGraphics *graphics, RenderContext &context) {
  if (graphics->IsDrawingPrintedPages() || context.includeHostViews || !m_nativeView)
    return true;
  // A second host view draws its own subtree when AppKit asks it to.
  if (context.imageCacheOwner)
    return false;
  context.imageCacheOwner = this;
  return true;
}

BaseView::RenderDecision BaseView::DecideRendering(IView *ancestor, const IGraphics *graphics,
                                                   const Zenth::CoordRect &rect,
                                                   const RenderContext &context,
                                                   bool excluded) const {
  RenderDecision decision;
  decision.drawsContent = DoesDrawContent() && !excluded;
  decision.meets = MeetsUpdateRect(ancestor, graphics, rect, context);
  decision.draws = decision.meets && decision.drawsContent && !ShouldSkipDrawView(context);
  // An excluded view's children decide for themselves.
  decision.visitsChildren = !HasFlags(kFlagRendersChildrenItself) && !m_children.empty() &&
                            (excluded || m_childrenRenderingPolicy == 2 ||
                             (m_childrenRenderingPolicy == 0 && decision.meets) ||
                             (m_childrenRenderingPolicy == 1 && decision.draws));
  return decision;
}

void BaseView::RenderForUpdateRect(IView *ancestor, IGraphics *graphics,
                                   const Zenth::CoordRect &rect, RenderContext &context,
                                   const RenderDecision &decision) {
  if (decision.draws)
    RenderToAncestor(ancestor, graphics, rect, context);
  context.childrenRenderingPolicy = m_childrenRenderingPolicy;
  if (decision.visitsChildren)
    RenderChildren(ancestor, graphics, rect, context);
  if (decision.drawsContent)
    ViewDidRender();
}

bool BaseView::MeetsUpdateRect(IView *ancestor, const IGraphics *graphics,
                               const Zenth::CoordRect &rect, const RenderContext &context) const {
  if (context.invertExclusion || context.forceDrawing)
    return true;
  // A view rendered into its owner's cached image is drawn whole, whatever the rectangle.
  if (!graphics->IsDrawingPrintedPages() && context.imageCacheOwner &&
      static_cast<const BaseView *>(context.imageCacheOwner)->ShouldRenderToImageCache())
    return true;
  if (!IsVisible())
    return false;
  Zenth::CoordRect overlap;
  return GetDisplayRect().CalcIntersection(
      ancestor->GetBoundingRectOfRectInTermsOfDescendent(this, rect), overlap);
}

void BaseView::RenderChildren(IView *ancestor, IGraphics *graphics, const Zenth::CoordRect &rect,
                              RenderContext &context) {
  const RenderContext saved = context;
  const std::uint32_t excludedBelow =
      context.excludedUserFlags | GetDescendentsExcludedFromRenderByUserFlags();
  // By index: drawing must not change the tree, but a view that does so anyway must not leave
  // this loop on a dangling iterator. Each child starts from this view's record, so that one
  // child's host view does not become its siblings' image-cache owner.
  for (std::size_t index = 0; index < m_children.size(); ++index) {
    context = saved;
    context.excludedUserFlags = excludedBelow;
    // Every node of the tree is a base view: IView leaves the tree's slots to BaseView.
    static_cast<BaseView *>(m_children[index].get())
        ->UpdateRectListToAncestor_secondary(ancestor, graphics, rect, context);
  }
  context = saved;
}

bool BaseView::ShouldRenderToImageCache() const {
  if (m_imageCacheDisabled || !m_nativeView)
    return false;
  return !GetImageCacheKey().empty();
}

bool BaseView::HasImageCache() const {
  const ITopLevelViewBackEnd *backEnd = GetTopMostViewBackEnd();
  return backEnd && backEnd->GetImage(GetImageCacheKey()) != nullptr;
}

void BaseView::ClearImageCache() const {
  if (const ITopLevelViewBackEnd *backEnd = GetTopMostViewBackEnd())
    backEnd->RemoveImage(GetImageCacheKey());
}

void BaseView::PrintView(IGraphics *graphics) {
  Zenth::CoordRect rect;
  if (HasExplicitBounds()) {
    rect = GetExplicitBounds();
  } else {
    const IView *top = GetTopMostView();
    rect = top->GetBoundingRectOfRectInTermsOfDescendent(this, top->GetFrame());
  }
  PrintViewRelativeToAncestor(graphics, this, rect);
}

void BaseView::PrintViewRelativeToAncestor(IGraphics *graphics, IView *ancestor,
                                           const Zenth::CoordRect &rect) {
  RenderContext context;
  context.backEnd = GetTopMostViewBackEnd();
  PrintViewRelativeToAncestor(graphics, ancestor, rect, context);
}

void BaseView::PrintViewRelativeToAncestor(IGraphics *graphics, IView *ancestor,
                                           const Zenth::CoordRect &rect, RenderContext &context) {
  ScopedRenderingUpdater updater(context.backEnd, graphics);
  ScopedRenderContext current(graphics, context);
  UpdateRectListToAncestor_secondary(ancestor, graphics, rect, context);
}

void BaseView::RenderViews(const std::vector<IView *> &views, IGraphics *graphics, IView *ancestor,
                           const Zenth::CoordRect &rect) {
  RenderContext context;
  context.backEnd = GetTopMostViewBackEnd();
  context.includeHostViews = true;
  for (IView *view : views)
    view->PrintViewRelativeToAncestor(graphics, ancestor, rect, context);
}

CGImagePT *BaseView::CreateImageFromViews(const std::vector<IView *> &views, IView *ancestor,
                                          const Zenth::CoordRect &rect, const Zenth::Coord &scale,
                                          bool transparent, bool flag) {
  const Zenth::Coord pixelsPerUnit =
      Zenth::Coord(ancestor->GetTopMostView()->GetPhysicalToLogicalPixelRatio()) * scale;
  const Zenth::CoordRect inPixels = rect * pixelsPerUnit;
  bool clipped = false;
  auto side = [&clipped](Zenth::Coord length) {
    long long pixels = length.AsLongLong();
    if (pixels > kImageFromViewsMaximumSide) {
      clipped = true;
      pixels = kImageFromViewsMaximumSide;
    }
    // An empty (or negative) rectangle still makes an image of one pixel.
    return pixels < 1 ? 1 : pixels;
  };
  long long width = side(inPixels.width), height = side(inPixels.height);
  if (width * height > kImageFromViewsMaximumPixels) {
    clipped = true;
    width = std::min(width, kImageFromViewsMaximumSideWhenLarge);
    height = std::min(height, kImageFromViewsMaximumSideWhenLarge);
  }

  std::unique_ptr<CGImagePT> image(CGImagePT::CreateWithSize(
      {static_cast<double>(width), static_cast<double>(height)}, false, Zenth::Coord::kOne));
  std::unique_ptr<IGraphics> graphics(image ? image->CreateIGraphics() : nullptr);
  // No memory for the bitmap: there is no image to give.
  if (!graphics)
    return nullptr;
  graphics->SetDrawingImageOfViews(flag);
  if (!transparent) {
    graphics->SetFillColor(igColor::kWhite);
    graphics->DrawRect(kDrawModeFillNonZero,
                       {0, 0, static_cast<double>(width), static_cast<double>(height)});
  }
  // The bitmap is drawn from the bottom up: at s pixels a unit the picture would rise by
  // (s - 1) x the bitmap's height, which the origin makes up for.
  graphics->SetIntrinsicOrigin(
      {-inPixels.x, (pixelsPerUnit - 1.0) * static_cast<double>(height) - inPixels.y});
  graphics->SetIntrinsicScaling({pixelsPerUnit, pixelsPerUnit});
  RenderViews(views, graphics.get(), ancestor, rect);
  graphics->SetDrawingImageOfViews(false);
  graphics.reset();
  image->SetClippedMark(clipped ? 1 : 0);
  return image.release();
}
