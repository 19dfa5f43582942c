// The drawing half of a base view as far as the tree alone answers it: a base view draws nothing
// by itself, reports no accurately visible area and no cached image, until the rendering pass
// that draws the tree through a drawing interface takes these slots over.
#include "views/core/BaseView.h"

void BaseView::RenderToAncestor(IView *, IGraphics *, const Zenth::CoordRect &, RenderContext &) {}

void BaseView::RenderToIGraphicsUsingTransform(IGraphics *, const Zenth::Coord3x3Matrix &,
                                               const Zenth::CoordRect &, RenderContext &) const {}

void BaseView::UpdateRectListToAncestor(IView *, IGraphics *, const Zenth::CoordRectQuickList &) {}

void BaseView::UpdateRectListToAncestor(IView *, IGraphics *, const Zenth::CoordRectQuickList &,
                                        RenderContext &) {}

void BaseView::PreUpdateRectListToAncestor(IView *, IGraphics *, const Zenth::CoordRect &,
                                           RenderContext &) {}

bool BaseView::GetVisibleBounds_Accurate(Zenth::CoordRect &) const {
  return false;
}

bool BaseView::GetVisibleBoundsForFullHierarchy_Accurate_WithTopmostClippingView(IView *,
                                                                                 Zenth::CoordRect &,
                                                                                 bool &,
                                                                                 bool) const {
  return false;
}

void BaseView::PrintView(IGraphics *) {}

void BaseView::PrintViewRelativeToAncestor(IGraphics *, IView *, const Zenth::CoordRect &) {}

void BaseView::PrintViewRelativeToAncestor(IGraphics *, IView *, const Zenth::CoordRect &,
                                           RenderContext &) {}

CGImagePT *BaseView::CreateImageFromViews(const std::vector<IView *> &, IView *,
                                          const Zenth::CoordRect &, const Zenth::Coord &, bool,
                                          bool) {
  return nullptr;
}

void BaseView::RenderViews(const std::vector<IView *> &, IGraphics *, IView *,
                           const Zenth::CoordRect &) {}

ImageCacheEntry *BaseView::CreateImageCacheForView() {
  return nullptr;
}
