// Hit tests on a view's own bounds and the default hit-walk visitor, and invalidation: how a dirty
// rectangle reaches the back end of the view that owns the nearest host view.
#include "views/core/IView.h"

#include "views/core/ITopLevelViewBackEnd.h"

bool IViewVisitor::operator()(IView *view, const Zenth::CoordPoint &point) {
  return view->HitTest(point);
}

bool IViewVisitor::operator()(IView *view, const Zenth::CoordRect &rect, bool entirely) {
  return view->HitTest(rect, entirely);
}

bool IView::DoesContain(const Zenth::CoordPoint &point) const {
  Zenth::CoordRect bounds = GetBounds();
  return bounds.x <= point.x && point.x < bounds.Right() && bounds.y <= point.y &&
         point.y < bounds.Bottom();
}

bool IView::DoesIntersect(const Zenth::CoordRect &rect) const {
  Zenth::CoordRect bounds = GetBounds();
  return bounds.x < rect.Right() && bounds.y < rect.Bottom() && rect.x < bounds.Right() &&
         rect.y < bounds.Bottom();
}

bool IView::HitTest(const Zenth::CoordPoint &point) const {
  return DoesContain(point);
}

bool IView::HitTest(const Zenth::CoordRect &rect, bool entirely) const {
  if (!entirely)
    return DoesIntersect(rect);
  Zenth::CoordRect bounds = GetBounds();
  return bounds.x >= rect.x && bounds.y >= rect.y && rect.Right() > bounds.Right() &&
         rect.Bottom() > bounds.Bottom();
}

Zenth::CoordRect IView::GetDisplayRect() const {
  return GetBounds();
}

bool IView::DoesUpdateEntireView() const {
  return false;
}

void IView::NeedsDisplay(bool force) {
  NeedsDisplayInRect(GetDisplayRect(), force);
}

IView *IView::FindHostViewOwner() {
  for (IView *view = this; view; view = view->m_parent) {
    view->CreateNativeViewIfNeeded();
    if (view->m_nativeView)
      return view;
  }
  return nullptr;
}

void IView::NeedsDisplayInRect(const Zenth::CoordRect &rect, bool force) {
  bool visible = IsVisible();
  if (!visible && !force)
    return;
  IView *owner = FindHostViewOwner();
  if (!owner)
    return;
  ITopLevelViewBackEnd *backEnd = owner->GetTopLevelViewBackEnd();
  if (!backEnd || owner->IsOrphaned())
    return;
  if (visible)
    owner->SetFlags(kFlagDisplayPending, true);
  bool entire = owner->DoesUpdateEntireView();
  if ((owner != this && entire) || force)
    backEnd->RemoveImage(owner->GetImageCacheKey());
  // A forced call on a hidden view drops the cached image but registers nothing.
  if (!visible)
    return;
  if (entire || (owner == this && rect == GetBounds())) {
    backEnd->RegisterViewForDisplayNotification(owner, Zenth::CoordRect::kZero);
    return;
  }
  Zenth::CoordRect inOwner = GetBoundingRectOfRectInTermsOfAncestor(owner, rect);
  Zenth::CoordRect clipped;
  // A rectangle that misses the owner's display rectangle has nothing to redraw; its empty
  // intersection must not pass for the zero rectangle, which stands for the whole owner.
  if (inOwner.CalcIntersection(owner->GetDisplayRect(), clipped))
    backEnd->RegisterViewForDisplayNotification(owner, clipped);
}

void IView::ConcatenateAffineTransform(const Zenth::Coord3x3Matrix &matrix) {
  SetAffineTransform(GetAffineTransform() * matrix);
}

void IView::ViewVisibleNotification(const Zenth::CoordRect &) {
  NeedsDisplay(true);
}

void IView::OnViewOrphanedFromTopLevelHierarchy() {
  ITopLevelViewBackEnd *backEnd = CachedTopLevelViewBackEnd();
  if (!backEnd)
    backEnd = GetTopMostViewBackEnd();
  if (backEnd)
    backEnd->UnregisterViewForDisplayNotification(this);
  SetFlags(kFlagDisplayPending, false);
  CacheTopLevelViewBackEnd(nullptr);
}

bool IView::ShouldSkipDrawView(const RenderContext &) const {
  return !DoesDrawContent();
}

bool IView::RendersOutsideOfTopLevelView() const {
  return m_parent ? m_parent->RendersOutsideOfTopLevelView() : false;
}

void IView::DrawView(IGraphics *, const Zenth::CoordRect &) {}

void IView::OnExplicitBoundsSizeChange() {}
void IView::OnObservedViewGeometryChange(IView *) {}
void IView::OnTopLevelHierarchyBeforeBackBufferDisplay() {}
void IView::OnTopLevelHierarchyAfterBackBufferDisplay() {}
void IView::ViewDidRender() {}
