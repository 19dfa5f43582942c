// Which part of a base view can be seen: its minimum update rectangle in the top-most view's
// coordinates, bounded by its clipping ancestors, and its accurate visible bounds, alone or with
// its whole subtree.
#include "views/core/BaseView.h"

namespace {

// Every node of the tree is a base view: IView leaves the tree's slots to BaseView.
const BaseView *AsBaseView(const IView *view) {
  return static_cast<const BaseView *>(view);
}

} // namespace

const IView *BaseView::FindClippingAncestor(const IView *limit) const {
  const IView *ancestor = m_parent;
  if (IsClippedByParent())
    return ancestor;
  while (ancestor && ancestor != limit && ancestor->IsVisible() && !ancestor->IsClippedByParent())
    ancestor = ancestor->m_parent;
  // A hidden ancestor stops the walk where it stands: nothing below it can be seen.
  if (ancestor && ancestor != limit && ancestor->IsVisible())
    ancestor = ancestor->m_parent;
  return ancestor;
}

bool BaseView::GetMinimumUpdateRectInTermsOfTopLevelHostView(Zenth::CoordRect &rect,
                                                             const IView *top) const {
  if (top && top->IsTopLevelView() && m_minimumUpdateRect != Zenth::CoordRect::kZero) {
    rect = m_minimumUpdateRect;
    return true;
  }
  Zenth::CoordRect computed;
  if (!GetMinimumUpdateRectInTermsOfTopLevelHostView_uncached(computed, top)) {
    // Nothing is cached for a view that cannot be seen: the zero rectangle means "not known".
    m_minimumUpdateRect = Zenth::CoordRect::kZero;
    return false;
  }
  m_minimumUpdateRect = computed;
  rect = computed;
  return true;
}

bool BaseView::GetMinimumUpdateRectInTermsOfTopLevelHostView_uncached(Zenth::CoordRect &rect,
                                                                      const IView *top) const {
  if (this == top) {
    if (!HasExplicitBounds())
      return false;
    rect = GetExplicitBoundsForVisibility();
    return true;
  }
  if (!IsVisible())
    return false;
  const IView *ancestor = FindClippingAncestor(top);
  if (!ancestor || !ancestor->IsVisible())
    return false;
  // A scroll view answers itself as its enclosing scroll view; it shows its whole explicit bounds
  // while its parent can be seen at all.
  if (const_cast<BaseView *>(this)->GetEnclosingScrollView() == this) {
    Zenth::CoordRect parentVisible;
    if (m_parent && m_parent->GetVisibleBounds_Accurate(parentVisible)) {
      rect = GetExplicitBoundsInTermsOfTopMostViewForVisibility();
      return true;
    }
  }
  Zenth::CoordRect ancestorRect;
  if (!AsBaseView(ancestor)->GetMinimumUpdateRectInTermsOfTopLevelHostView(ancestorRect, top))
    return false;
  if (!HasExplicitBounds()) {
    rect = ancestorRect;
    return true;
  }
  return ancestorRect.CalcIntersection(GetExplicitBoundsInTermsOfTopMostViewForVisibility(), rect);
}

bool BaseView::GetMinimumUpdateRectInTermsOfTopLevelHostView_WithTopmostClippingView(
    Zenth::CoordRect &rect, const IView *clipView, const IView *top, bool &unbounded) const {
  unbounded = true;
  if (this == clipView) {
    if (!HasExplicitBounds())
      return true;
    unbounded = false;
    rect = GetBoundsInTermsOfTopMostView();
    return true;
  }
  unbounded = false;
  if (!IsVisible())
    return false;
  const IView *ancestor = FindClippingAncestor(clipView);
  if (!ancestor || !ancestor->IsVisible())
    return false;
  Zenth::CoordRect ancestorRect;
  bool ancestorUnbounded = false;
  if (!AsBaseView(ancestor)->GetMinimumUpdateRectInTermsOfTopLevelHostView_WithTopmostClippingView(
          ancestorRect, clipView, top, ancestorUnbounded))
    return false;
  if (ancestorUnbounded) {
    if (HasExplicitBounds()) {
      rect = GetBoundsInTermsOfTopMostView();
      return true;
    }
    unbounded = true;
    return true;
  }
  if (!HasExplicitBounds()) {
    rect = ancestorRect;
    return true;
  }
  return ancestorRect.CalcIntersection(GetBoundsInTermsOfTopMostView(), rect);
}

bool BaseView::GetVisibleBounds_Accurate(Zenth::CoordRect &rect) const {
  if (!IsVisible() || IsOrphaned())
    return false;
  const IView *top = GetTopMostView();
  Zenth::CoordRect inTop;
  if (!GetMinimumUpdateRectInTermsOfTopLevelHostView(inTop, top))
    return false;
  rect = top->GetBoundingRectOfRectInTermsOfDescendent(this, inTop);
  return true;
}

bool BaseView::GetVisibleBoundsForFullHierarchy_Accurate_WithTopmostClippingView(
    IView *clipView, Zenth::CoordRect &rect, bool &unbounded, bool includeOrphaned) const {
  if (IsOrphaned() && !includeOrphaned)
    return false;
  rect.width = 0.0;
  rect.height = 0.0;
  unbounded = false;
  GetVisibleBoundsForFullHierarchy_Accurate_WithTopmostClippingView_private(
      rect, clipView, GetTopMostView(), unbounded);
  return unbounded || !rect.IsEmpty();
}

void BaseView::GetVisibleBoundsForFullHierarchy_Accurate_WithTopmostClippingView_private(
    Zenth::CoordRect &rect, const IView *clipView, const IView *top, bool &unbounded) const {
  bool walkClippedChildren = true;
  if (HasFlags(kFlagDrawsContent)) {
    Zenth::CoordRect mine;
    bool mineUnbounded = false;
    if (GetMinimumUpdateRectInTermsOfTopLevelHostView_WithTopmostClippingView(mine, clipView, top,
                                                                              mineUnbounded)) {
      if (mineUnbounded) {
        unbounded = true;
        return;
      }
      // The first area found replaces the empty start, whose corner is not part of any view.
      if (rect.IsEmpty())
        rect = mine;
      else if (!mine.IsEmpty())
        rect.Union(mine);
    }
    // Children clipped by this view lie inside what it answered.
    walkClippedChildren = false;
  }
  for (const std::shared_ptr<IView> &child : m_children) {
    if (!walkClippedChildren && child->IsClippedByParent())
      continue;
    AsBaseView(child.get())
        ->GetVisibleBoundsForFullHierarchy_Accurate_WithTopmostClippingView_private(rect, clipView,
                                                                                    top, unbounded);
    if (unbounded)
      return;
  }
}
