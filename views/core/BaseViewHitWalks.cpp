// Hit walks over a subtree: the view under a point, every view a rectangle touches, and the view
// that takes a drop.
#include "views/core/BaseView.h"

// Walks a subtree from the front-most child backwards, asking descendants before the view itself
// and converting the point or rectangle into each child's coordinates on the way down. An
// invisible view ends its branch, children included. The point walks stop at the first view that
// accepts, while the rectangle walk appends every accepting view to the caller's list.
IView *BaseView::GetViewHit(const Zenth::CoordPoint &point) {
  IViewVisitor visitor;
  return GetViewHit(point, visitor);
}

IView *BaseView::GetViewHit(const Zenth::CoordPoint &point, IViewVisitor &visitor) {
  if (!IsVisible())
    return nullptr;
  bool inside = DoesContain(point);
  // Front-most first; a child its parent does not clip is tried even outside the parent.
  for (auto child = m_children.rbegin();
       child != m_children.rend() && (inside || m_childrenNotClippedByParent > 0); ++child) {
    IView *candidate = child->get();
    if (!inside && candidate->IsClippedByParent())
      continue;
    Zenth::CoordPoint inChild = candidate->m_inverseTransform.TransformPoint(point);
    if (IView *hit = candidate->GetViewHit(inChild, visitor))
      return hit;
  }
  // The visitor is asked even when the point lies outside this view, so it alone decides the hit.
  return visitor(this, point) ? this : nullptr;
}

void BaseView::GetAllViewsHit(const Zenth::CoordRect &rect, IViewVisitor &visitor, bool entirely,
                              std::list<IView *> &views) {
  if (!IsVisible())
    return;
  bool touches = DoesIntersect(rect);
  for (auto child = m_children.rbegin();
       child != m_children.rend() && (touches || m_childrenNotClippedByParent > 0); ++child) {
    IView *candidate = child->get();
    if (!touches && candidate->IsClippedByParent())
      continue;
    // Under rotation the bounding rectangle grows: a 10 x 10 square turned by 45 degrees arrives
    // about 14.1 wide.
    candidate->GetAllViewsHit(GetBoundingRectOfRectInTermsOfView(candidate, rect), visitor,
                              entirely, views);
  }
  if (visitor(this, rect, entirely))
    views.push_back(this);
}

IView *BaseView::GetViewForDrop(const Zenth::CoordPoint &point) {
  if (!IsVisible())
    return nullptr;
  for (auto child = m_children.rbegin(); child != m_children.rend(); ++child) {
    IView *candidate = child->get();
    Zenth::CoordPoint inChild = candidate->m_inverseTransform.TransformPoint(point);
    if (IView *target = candidate->GetViewForDrop(inChild))
      return target;
  }
  // Null here lets the caller try the next sibling behind, then the parent itself.
  if (!HitTest(point) || !CanBeDragTarget())
    return nullptr;
  Zenth::CoordRect visible;
  if (!GetVisibleBounds_Accurate(visible))
    return nullptr;
  // Right and bottom edges are exclusive: with x 10 and width 20, 10 passes and 30 does not.
  return visible.x <= point.x && point.x < visible.Right() && visible.y <= point.y &&
                 point.y < visible.Bottom()
             ? this
             : nullptr;
}
