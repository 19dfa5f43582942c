// Geometry of base views: transforms between any two views, bounds derived from ancestors, the
// frame, the viewport, and window and screen coordinates.
#include "views/core/BaseView.h"

#include <cmath>

namespace {

// Applied to a column of the transform, this gives the scale along that axis even when the view is
// rotated. For a scale of 2 turned by 90 degrees, m0 is 0 and m3 is 2 or -2, so the length is
// still 2 where m0 alone would give 0.
Zenth::Coord Hypotenuse(Zenth::Coord a, Zenth::Coord b) {
  return std::hypot(a.Value(), b.Value());
}

// The rectangle between two corners, whichever way the conversion turned them.
Zenth::CoordRect RectBetween(const Zenth::CoordPoint &a, const Zenth::CoordPoint &b) {
  // A conversion that flips the y axis swaps top and bottom, so taking minima keeps the size
  // positive: corners (0, 10) and (20, 0) give origin (0, 0) and size 20 by 10.
  Zenth::Coord left = Zenth::Min(a.x, b.x), top = Zenth::Min(a.y, b.y);
  return {left, top, Zenth::Max(a.x, b.x) - left, Zenth::Max(a.y, b.y) - top};
}

Zenth::CoordPoint TopLeft(const Zenth::CoordRect &rect) {
  return {rect.x, rect.y};
}

Zenth::CoordPoint BottomRight(const Zenth::CoordRect &rect) {
  return {rect.Right(), rect.Bottom()};
}

} // namespace

void BaseView::GetTransformToAncestorView_NoCache(Zenth::Coord3x3Matrix &result,
                                                  const IView *ancestor) const {
  result = Zenth::Coord3x3Matrix::kIdentity;
  // Multiplying on the left applies the nearest view's transform first and the outermost last. The
  // root's own transform takes part when the ancestor is null, and also when the ancestor is not
  // on the parent chain, because the walk then runs off the top.
  for (const IView *view = this; view && view != ancestor; view = view->m_parent)
    result = view->m_transform * result;
}

Zenth::Coord3x3Matrix BaseView::GetTransformToAncestorView(const IView *ancestor) const {
  if (ancestor == this)
    return Zenth::Coord3x3Matrix::kIdentity;
  // There is one cache slot, keyed by id, so asking for another ancestor replaces it. Views
  // without an id and the null ancestor must skip it, since neither has a key to tell entries
  // apart.
  if (ancestor && ancestor->ID() != kNullViewID && m_ancestorTransformID == ancestor->ID())
    return m_ancestorTransform;
  Zenth::Coord3x3Matrix transform;
  GetTransformToAncestorView_NoCache(transform, ancestor);
  if (ancestor) {
    m_ancestorTransformID = ancestor->ID();
    m_ancestorTransform = transform;
  }
  return transform;
}

Zenth::Coord3x3Matrix BaseView::GetTransformToDescendentView(const IView *descendant) const {
  if (descendant == this)
    return Zenth::Coord3x3Matrix::kIdentity;
  // The slot lives in the descendant, not here: the result depends on the transforms from the
  // descendant up to this view, so it goes stale together with the descendant's own ancestor
  // cache. The descendant must not be null.
  if (m_id != kNullViewID && descendant->m_descendantTransformID == m_id)
    return descendant->m_descendantTransform;
  // The way down is the inverse of the way up, and this call also fills the descendant's ancestor
  // slot with this view.
  Zenth::Coord3x3Matrix transform = descendant->GetTransformToAncestorView(this).Inverse();
  if (m_id != kNullViewID) {
    descendant->m_descendantTransformID = m_id;
    descendant->m_descendantTransform = transform;
  }
  return transform;
}

Zenth::Coord3x3Matrix BaseView::GetTransformToView(const IView *other) const {
  if (!other || IsDescendantOf(other))
    return GetTransformToAncestorView(other);
  if (IsAncestorOf(other))
    return GetTransformToDescendentView(other);
  const IView *top = GetTopMostView();
  // Within one tree the path climbs to the root and comes down again; the right-hand factor is
  // applied first.
  if (top == other->GetTopMostView())
    return top->GetTransformToDescendentView(other) * GetTransformToAncestorView(top);
  // Views of two windows meet on the screen.
  Zenth::CoordRect thisOnScreen = GetScreenBoundingRectFromLocal(Zenth::CoordRect::kUnit);
  // Each view is represented by where its unit square lands on the screen, so the result carries
  // offset and scale but no rotation. If this view's square lands at (100, 50) with size 2 by 2
  // and the other's at (300, 50) with size 1 by 1, point (10, 0) is (120, 50) on the screen and
  // (-180, 0) in the other view. A square with no width or height cannot be inverted, hence the
  // identity.
  Zenth::CoordRect otherOnScreen = other->GetScreenBoundingRectFromLocal(Zenth::CoordRect::kUnit);
  if (thisOnScreen.width == 0.0 || thisOnScreen.height == 0.0 || otherOnScreen.width == 0.0 ||
      otherOnScreen.height == 0.0)
    return Zenth::Coord3x3Matrix::kIdentity;
  return otherOnScreen.GetTransformationToRect(Zenth::CoordRect::kUnit) *
         Zenth::CoordRect::kUnit.GetTransformationToRect(thisOnScreen);
}

Zenth::CoordPoint BaseView::GetPointInTermsOfView(const IView *other,
                                                  const Zenth::CoordPoint &point) const {
  return GetTransformToView(other).TransformPoint(point);
}

Zenth::CoordRect BaseView::GetBoundingRectOfRectInTermsOfView(const IView *other,
                                                              const Zenth::CoordRect &rect) const {
  return rect.BoundingRectUnderTransformation(GetTransformToView(other));
}

Zenth::CoordRect
BaseView::GetBoundingRectOfRectInTermsOfAncestor(const IView *ancestor,
                                                 const Zenth::CoordRect &rect) const {
  return rect.BoundingRectUnderTransformation(GetTransformToAncestorView(ancestor));
}

Zenth::CoordRect
BaseView::GetBoundingRectOfRectInTermsOfDescendent(const IView *descendant,
                                                   const Zenth::CoordRect &rect) const {
  return rect.BoundingRectUnderTransformation(GetTransformToDescendentView(descendant));
}

void BaseView::SetAffineTransform(const Zenth::Coord3x3Matrix &transform) {
  if (transform == m_transform)
    return;
  // Only the diagonal is compared, so a change of the offsets m2 and m5 alone counts as a move,
  // which spares the host view synchronization at the end.
  bool sameScale = transform.m0 == m_transform.m0 && transform.m4 == m_transform.m4;
  AncestorChange change = sameScale ? kAncestorTransformMoved : kAncestorTransformRescaled;
  // The order matters: the first NeedsDisplay must run while the old transform is in place, and
  // the second after the ancestor change has been announced, because cached transforms are kept
  // until then and would still describe the old place.
  if (DoesAutoRedisplayOnGeometryChange()) {
    // Both the old place and the new one are redrawn.
    NeedsDisplay(false);
    StoreTransform(transform);
    AncestorStateHasChanged(this, change);
    NeedsDisplay(false);
  } else {
    StoreTransform(transform);
    AncestorStateHasChanged(this, change);
  }
  NotifyGeometryObservers();
  if (!sameScale)
    SynchNativeView();
}

// Both matrices are set here together so that the stored inverse cannot drift from the transform;
// writing m_transform directly would break that.
void BaseView::StoreTransform(const Zenth::Coord3x3Matrix &transform) {
  m_transform = transform;
  m_inverseTransform = transform.Inverse();
}

Zenth::Coord3x3Matrix BaseView::GetAffineTransform() const {
  return m_transform;
}

Zenth::CoordRect BaseView::GetExplicitBounds() const {
  return Zenth::CoordRect::kZero;
}

Zenth::CoordRect BaseView::GetExplicitBoundsForVisibility() const {
  return GetExplicitBounds();
}

void BaseView::SetExplicitBounds(const Zenth::CoordRect &) {}

bool BaseView::HasExplicitBounds() const {
  return false;
}

void BaseView::ClearExplicitBounds() {}

Zenth::CoordRect BaseView::GetExplicitBoundsInTermsOfTopMostViewForVisibility() const {
  return GetBoundingRectOfRectInTermsOfAncestor(GetTopMostView(), GetExplicitBoundsForVisibility());
}

Zenth::CoordRect BaseView::GetBounds() const {
  if (HasExplicitBounds())
    return GetExplicitBounds();
  // Derived from the ancestors with explicit bounds, up to the parent of the first view on the
  // way that its parent clips.
  Zenth::CoordRect bounds = Zenth::CoordRect::kZero;
  // Keeps the initial kZero out of the union, as it is a placeholder and not a rectangle found on
  // the way.
  bool found = false;
  for (const IView *child = this, *ancestor = m_parent; ancestor;
       child = ancestor, ancestor = ancestor->m_parent) {
    if (ancestor->HasExplicitBounds()) {
      Zenth::CoordRect mine =
          ancestor->GetBoundingRectOfRectInTermsOfDescendent(this, ancestor->GetExplicitBounds());
      bounds = found ? Zenth::CoordRect::BoundingBox(bounds, mine) : mine;
      found = true;
    }
    // Tested after the ancestor has been counted, so the clipping parent still contributes its
    // bounds. A view clipped by a parent without explicit bounds therefore ends with kZero.
    if (child->IsClippedByParent())
      break;
  }
  return bounds;
}

Zenth::CoordRect BaseView::GetBoundsInTermsOfTopMostView() const {
  // kZero doubles as the mark for "not computed", so a view whose bounds really are kZero is
  // worked out again on each call.
  if (m_boundsInTopMostView == Zenth::CoordRect::kZero)
    m_boundsInTopMostView = GetBoundingRectOfRectInTermsOfAncestor(GetTopMostView(), GetBounds());
  return m_boundsInTopMostView;
}

Zenth::CoordRect BaseView::GetVisibleBounds() const {
  Zenth::CoordRect visible;
  if (!m_parent) {
    visible = GetExplicitBounds();
  } else {
    const IView *child = this, *ancestor = m_parent;
    // Ancestors that have no explicit bounds, or that do not clip the child on this path, are
    // passed over. The root ends the walk whether or not it clips, and the recursion below then
    // applies the clipping found higher up.
    while (ancestor->m_parent && !(ancestor->HasExplicitBounds() && child->IsClippedByParent())) {
      child = ancestor;
      ancestor = ancestor->m_parent;
    }
    visible =
        ancestor->GetBoundingRectOfRectInTermsOfDescendent(this, ancestor->GetVisibleBounds());
  }
  if (!HasExplicitBounds())
    return visible;
  Zenth::CoordRect clipped;
  visible.CalcIntersection(GetExplicitBounds(), clipped);
  return clipped;
}

Zenth::CoordRect BaseView::GetFrame() const {
  // For a root the explicit bounds are returned as they are, without its own transform.
  return m_parent ? GetBoundingRectOfRectInTermsOfAncestor(m_parent, GetBounds())
                  : GetExplicitBounds();
}

void BaseView::SetFrame(const Zenth::CoordRect &frame, const Zenth::CoordRect &bounds,
                        const Zenth::Coord &rotationDegrees) {
  // The angle is absolute: the transform is rebuilt from it and the two rectangles, so passing 0
  // for a rotated view straightens it.
  Zenth::Coord3x3Matrix rotation =
      Zenth::Coord3x3Matrix::CreateAffineRotation(rotationDegrees / 180.0 * Zenth::Coord::kPi);
  Zenth::CoordRect placed = bounds;
  if (placed.width == 0.0 || placed.height == 0.0) {
    const Zenth::Coord3x3Matrix &current = m_transform;
    // With a current x scale of 2, a frame 100 wide gives bounds 50 wide, and fitting 50 to 100
    // yields the scale of 2 again when there is no rotation.
    if (placed.width == 0.0)
      placed.width = frame.width / Hypotenuse(current.m0, current.m3);
    if (placed.height == 0.0)
      placed.height = frame.height / Hypotenuse(current.m1, current.m4);
  }
  // Done before the transform changes, so geometry observers notified from SetAffineTransform
  // already find the new bounds.
  SetExplicitBounds(placed);
  // The frame encloses the rotated view, so it is the rotated box that gets fitted to it. Bounds
  // of 10 by 20 turned by 90 degrees have a box of 20 by 10, and a frame of that size needs no
  // scaling.
  Zenth::CoordRect rotatedBounds = placed.BoundingRectUnderTransformation(rotation);
  SetAffineTransform(rotatedBounds.GetTransformationToRect(frame) * rotation);
  // Needed although SetAffineTransform may do the same: that call returns early for an equal
  // matrix and skips the host view for a mere move, while the bounds may have changed.
  SynchNativeView();
}

void BaseView::SetFrameOrigin(const Zenth::CoordPoint &origin,
                              const Zenth::CoordPoint &boundsOrigin,
                              const Zenth::Coord &rotationDegrees) {
  // Both rectangles are read before SetFrame alters either; their sizes carry over and their
  // origins are replaced.
  Zenth::CoordRect frame = GetFrame(), bounds = GetBounds();
  frame.x = origin.x;
  frame.y = origin.y;
  bounds.x = boundsOrigin.x;
  bounds.y = boundsOrigin.y;
  SetFrame(frame, bounds, rotationDegrees);
}

// A zero in boundsSize reaches SetFrame as a zero dimension and keeps the scale of that axis: at
// scale 2, a new width of 200 gives bounds 100 wide.
void BaseView::SetFrameSize(const Zenth::CoordPoint &size, const Zenth::CoordPoint &boundsSize,
                            const Zenth::Coord &rotationDegrees) {
  Zenth::CoordRect frame = GetFrame(), bounds = GetBounds();
  frame.width = size.x;
  frame.height = size.y;
  bounds.width = boundsSize.x;
  bounds.height = boundsSize.y;
  SetFrame(frame, bounds, rotationDegrees);
}

Zenth::CoordRect BaseView::GetViewportBounds() const {
  if (!m_parent)
    return GetExplicitBounds();
  // The viewport is the parent's bounds seen from this view: at scale 2 with no offset, a parent
  // 200 wide shows a viewport 100 wide.
  return m_parent->GetBoundingRectOfRectInTermsOfDescendent(this, m_parent->GetBounds());
}

void BaseView::SetViewportBounds(const Zenth::CoordRect &viewport) {
  if (!m_parent)
    return;
  Zenth::CoordRect parentBounds = m_parent->GetBounds();
  Zenth::CoordRect placed = viewport;
  const Zenth::Coord3x3Matrix &current = m_transform;
  // A zero width keeps the current x scale; a parent without width counts as 1 here, so the
  // viewport does not come out as zero.
  if (placed.width == 0.0)
    placed.width = (parentBounds.width == 0.0 ? Zenth::Coord::kOne : parentBounds.width) /
                   Hypotenuse(current.m0, current.m3);
  if (placed.height == 0.0)
    placed.height = (parentBounds.height == 0.0 ? Zenth::Coord::kOne : parentBounds.height) /
                    Hypotenuse(current.m1, current.m4);
  // Fitting the viewport to the parent's bounds sets the scale: a viewport of 100 by 50 in a
  // parent of 200 by 100 gives 2 on both axes.
  SetAffineTransform(placed.GetTransformationToRect(parentBounds));
}

void BaseView::SetViewportOrigin(const Zenth::CoordPoint &origin) {
  if (!m_parent)
    return;
  Zenth::Coord3x3Matrix transform = m_transform;
  // Solves for the offsets that send the given point to (0, 0) of the parent, leaving scale and
  // rotation alone. At scale 2 without rotation, origin (10, 5) gives m2 = -20 and m5 = -10.
  transform.m2 = -(transform.m0 * origin.x + transform.m1 * origin.y);
  transform.m5 = -(transform.m3 * origin.x + transform.m4 * origin.y);
  SetAffineTransform(transform);
}

void BaseView::SetViewportSize(const Zenth::CoordPoint &size) {
  Zenth::CoordRect viewport = GetViewportBounds();
  viewport.width = size.x;
  viewport.height = size.y;
  SetViewportBounds(viewport);
}

// A root's coordinates are its window's unless the host's top-level view says otherwise.
Zenth::CoordPoint BaseView::GetWindowCoordinatesFromLocal(const Zenth::CoordPoint &point) const {
  if (!m_parent)
    return point;
  // The point is lifted into the parent's coordinates before the parent continues, so a root's own
  // transform is not applied.
  return m_parent->GetWindowCoordinatesFromLocal(m_transform.TransformPoint(point));
}

Zenth::CoordPoint BaseView::GetLocalCoordinatesFromWindow(const Zenth::CoordPoint &point) const {
  if (!m_parent)
    return point;
  // The reverse order of the way out: the parent first brings the point into its own coordinates,
  // then this view's transform is undone. In a view offset by 10 in a plain root, window x 30
  // becomes 20.
  return m_transform.Inverse().TransformPoint(m_parent->GetLocalCoordinatesFromWindow(point));
}

Zenth::CoordPoint BaseView::GetScreenCoordinatesFromLocal(const Zenth::CoordPoint &point) const {
  // A plain root has no screen position, so every point collapses to one. A unit square then has
  // no size, which is the case GetTransformToView answers with the identity.
  if (!m_parent)
    return Zenth::CoordPoint::kZero;
  return m_parent->GetScreenCoordinatesFromLocal(m_transform.TransformPoint(point));
}

Zenth::CoordPoint BaseView::GetLocalCoordinatesFromScreen(const Zenth::CoordPoint &point) const {
  if (!m_parent)
    return point;
  return m_transform.Inverse().TransformPoint(m_parent->GetLocalCoordinatesFromScreen(point));
}

Zenth::CoordRect BaseView::GetWindowBoundingRectFromLocal(const Zenth::CoordRect &rect) const {
  const IView *top = GetTopMostView();
  // Rotation inside the tree is absorbed here by the bounding box, so two opposite corners are
  // enough for the last step, provided the top view's conversion keeps the axes parallel.
  Zenth::CoordRect inTop = GetBoundingRectOfRectInTermsOfAncestor(top, rect);
  return RectBetween(top->GetWindowCoordinatesFromLocal(TopLeft(inTop)),
                     top->GetWindowCoordinatesFromLocal(BottomRight(inTop)));
}

Zenth::CoordRect BaseView::GetLocalBoundingRectFromWindow(const Zenth::CoordRect &rect) const {
  const IView *top = GetTopMostView();
  Zenth::CoordRect inTop = RectBetween(top->GetLocalCoordinatesFromWindow(TopLeft(rect)),
                                       top->GetLocalCoordinatesFromWindow(BottomRight(rect)));
  // The rectangle is turned into the top view's coordinates first and bounded again on the way
  // down, so under rotation it can be larger than the area asked for.
  return top->GetBoundingRectOfRectInTermsOfDescendent(this, inTop);
}

Zenth::CoordRect BaseView::GetScreenBoundingRectFromLocal(const Zenth::CoordRect &rect) const {
  const IView *top = GetTopMostView();
  Zenth::CoordRect inTop = GetBoundingRectOfRectInTermsOfAncestor(top, rect);
  return RectBetween(top->GetScreenCoordinatesFromLocal(TopLeft(inTop)),
                     top->GetScreenCoordinatesFromLocal(BottomRight(inTop)));
}

Zenth::CoordRect BaseView::GetLocalBoundingRectFromScreen(const Zenth::CoordRect &rect) const {
  const IView *top = GetTopMostView();
  Zenth::CoordRect inTop = RectBetween(top->GetLocalCoordinatesFromScreen(TopLeft(rect)),
                                       top->GetLocalCoordinatesFromScreen(BottomRight(rect)));
  return top->GetBoundingRectOfRectInTermsOfDescendent(this, inTop);
}

IPlatformView *BaseView::GetPlatformView() {
  return nullptr;
}

float BaseView::GetPhysicalToLogicalPixelRatio() const {
  const IView *top = GetTopMostView();
  if (top == this)
    return 1.0f;
  // The view's scale relative to the top is read from the width of its unit square and multiplies
  // the top's ratio: a view scaled by 1.5 under a top with ratio 2 gets 3.
  Zenth::CoordRect unitInTop = GetBoundingRectOfRectInTermsOfAncestor(top, Zenth::CoordRect::kUnit);
  return top->GetPhysicalToLogicalPixelRatio() * static_cast<float>(unitInTop.width.Value());
}
