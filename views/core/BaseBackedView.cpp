// Explicit bounds of a base view, and the end of its animation when its place in the tree changes.
#include "views/core/BaseBackedView.h"

#include "views/core/PlatformServices.h"

// Bounds set explicitly take the place of the inherited ones until they are cleared. Setting them
// also reports a change of the view to itself and its subtree, which is the same path by which
// visibility changes arrive. That path, like being orphaned, ends in AbortAnimation, so a running
// animation does not survive a change of geometry or place.
BaseBackedView::BaseBackedView() = default;

BaseBackedView::~BaseBackedView() {
  // While the view is still whole: a child leaving may ask it for its bounds.
  RemoveAllChildrenOfDyingView();
}

Zenth::CoordRect BaseBackedView::GetBounds() const {
  return m_hasExplicitBounds ? m_explicitBounds : BaseView::GetBounds();
}

Zenth::CoordRect BaseBackedView::GetExplicitBounds() const {
  return m_explicitBounds;
}

bool BaseBackedView::HasExplicitBounds() const {
  return m_hasExplicitBounds;
}

void BaseBackedView::ClearExplicitBounds() {
  m_hasExplicitBounds = false;
}

void BaseBackedView::SetExplicitBounds(const Zenth::CoordRect &bounds) {
  // The flag is tested as well, so the first call goes through even when the bounds equal the
  // stored default.
  if (m_hasExplicitBounds && m_explicitBounds == bounds)
    return;
  // Asked once, so that both redraws happen or neither: the first covers the old place while the
  // old bounds still hold, the second the new one.
  bool redisplay = DoesAutoRedisplayOnGeometryChange();
  if (redisplay)
    NeedsDisplay(false);
  // Compared before the assignment below overwrites the old size. A mere move, such as x from 0 to
  // 10 at the same size, does not call the size hook.
  bool sizeChanged =
      m_explicitBounds.width != bounds.width || m_explicitBounds.height != bounds.height;
  m_explicitBounds = bounds;
  m_hasExplicitBounds = true;
  MarkVisibleBoundsChanged();
  if (redisplay)
    NeedsDisplay(false);
  NotifyGeometryObservers();
  if (sizeChanged)
    OnExplicitBoundsSizeChange();
  AncestorStateHasChanged(this, kAncestorExplicitBoundsChanged);
  SynchNativeView();
}

void BaseBackedView::AncestorStateHasChanged(IView *ancestor, AncestorChange change) {
  BaseView::AncestorStateHasChanged(ancestor, change);
  AbortAnimation();
}

void BaseBackedView::OnViewOrphanedFromTopLevelHierarchy() {
  BaseView::OnViewOrphanedFromTopLevelHierarchy();
  AbortAnimation();
}

void BaseBackedView::ScrollBackingStore(const Zenth::CoordRect &, const Zenth::CoordPoint &) {}

bool BaseBackedView::GetAllowAnimation() const {
  // With no platform hook installed, animations are allowed.
  auto animationAllowed = platformServices().animationAllowed;
  return !animationAllowed || animationAllowed();
}

void BaseBackedView::AbortAnimation() {
  if (!m_animation)
    return;
  // The false means no revert. The link is not cleared here, as that is the animation's part.
  if (auto abortAnimation = platformServices().abortAnimation)
    abortAnimation(*m_animation, false);
}
