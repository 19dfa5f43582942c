// Scrolling a document view through its viewport, and what a scroll redraws.
#include "views/core/CVScrollableContent.h"

#include "views/core/CVCompositeDocumentView.h"
#include "views/core/ScrollView.h"

#include <algorithm>

// Scrolls by moving the document view's viewport origin, which is the only record of the scroll
// position. ScrollTo turns a target into a distance and hands it to Scroll, which snaps and clamps
// the new origin, has the affected area redrawn unless a native scroll view does that, and then
// tells the delegate. Init must run before the other scrolling methods, since they use the
// document view without a null check.
void CVScrollableContent::Init(IView *document, IScrollableContentViewDelegate *delegate) {
  std::shared_ptr<IView> owned =
      document ? IView::GetSharedPtr(document) : IView::Create<CVCompositeDocumentView>();
  AddChild(owned);
  // The raw pointer relies on the child list to keep the document view alive once the local shared
  // pointer goes.
  m_documentView = owned.get();
  // Redrawing after a scroll is requested explicitly, by InvalidateAfterScroll.
  m_documentView->SetAutoRedisplayOnGeometryChange(false);
  m_delegate = delegate;
}

Zenth::CoordPoint CVScrollableContent::GetMinScrollPos() const {
  const Zenth::CoordRect document = GetDocumentBounds();
  return {document.x, document.y};
}

Zenth::CoordPoint CVScrollableContent::GetMaxScrollPos() const {
  const Zenth::CoordRect document = GetDocumentBounds();
  const Zenth::CoordRect viewport = m_documentView->GetViewportBounds();
  // A document at 0 that is 1000 wide in a viewport of 300 gives 700. At 200 wide the difference
  // is -100, which the outer max raises to 0, so a document smaller than the viewport cannot
  // scroll.
  return {std::max(document.x + document.width - viewport.width, document.x),
          std::max(document.y + document.height - viewport.height, document.y)};
}

Zenth::CoordPoint CVScrollableContent::GetCurScrollPos() const {
  const Zenth::CoordRect viewport = m_documentView->GetViewportBounds();
  return {viewport.x, viewport.y};
}

Zenth::CoordRect CVScrollableContent::GetDocumentBounds() const {
  return m_documentView->GetBounds();
}

void CVScrollableContent::SetDocumentBounds(const Zenth::CoordRect &bounds) {
  MarkVisibleBoundsChanged();
  m_documentView->SetExplicitBounds(bounds);
}

void CVScrollableContent::ScrollTo(const Zenth::CoordPoint &position, bool exposedOnly) {
  const Zenth::CoordPoint current = GetCurScrollPos();
  // Scroll adds the current position back, so the limits are applied in one place. A target equal
  // to the current position gives a zero distance, and nothing happens, not even a delegate call.
  Scroll({position.x - current.x, position.y - current.y}, false, exposedOnly);
}

void CVScrollableContent::Scroll(const Zenth::CoordPoint &delta, bool keepPosition,
                                 bool exposedOnly) {
  if (delta == Zenth::CoordPoint::kZero)
    return;
  Zenth::CoordRect oldVisible = Zenth::CoordRect::kZero;
  if (!keepPosition) {
    const Zenth::CoordPoint current = GetCurScrollPos();
    Zenth::CoordPoint position{current.x + delta.x, current.y + delta.y};
    // Snapping comes before clamping, so the limits have the last word even where they do not lie
    // on a pixel boundary.
    m_documentView->SnapPointToPhysicalPixelBoundary_Nearest(position);
    // The minimum wins over a maximum below it.
    const Zenth::CoordPoint low = GetMinScrollPos(), high = GetMaxScrollPos();
    position.x = std::max(std::min(high.x, position.x), low.x);
    position.y = std::max(std::min(high.y, position.y), low.y);
    // This must be read before the origin moves, as the old visible area is needed to find what
    // the scroll exposes.
    oldVisible = GetBoundingRectOfRectInTermsOfDescendent(m_documentView, GetVisibleBounds());
    m_documentView->SetViewportOrigin(position);
  }
  // A native scroll view moves and redraws the pixels itself.
  auto *scrollView = dynamic_cast<ScrollView *>(GetParent());
  if (!scrollView || !scrollView->GetNativeView() || scrollView->GetContentView() != this)
    InvalidateAfterScroll(oldVisible, exposedOnly);
  // The delegate is also told when clamping left the position where it was, or when keepPosition
  // is set.
  if (m_delegate)
    m_delegate->OnScrollableContentViewScrollPositionHasChanged();
}

Zenth::CoordRect CVScrollableContent::GetExplicitBoundsForVisibility() const {
  Zenth::CoordRect bounds = IScrollableContentView::GetExplicitBoundsForVisibility();
  // Negative insets widen the rectangle: a fraction of 0.5 on a width of 200 gives an inset of
  // -100.
  bounds.Inset(-static_cast<float>((ScrollView::kOverdraw.x * bounds.width).Value()),
               -static_cast<float>((ScrollView::kOverdraw.y * bounds.height).Value()));
  return bounds;
}

// Inside a scroll view that is itself inside a native scroll view, what is visible is not known
// here: all of the content view counts.
bool CVScrollableContent::IsInsideNativeScrolling() const {
  IView *scrollView = GetParent();
  // The search starts above the parent, and without a grandparent the answer is false.
  IView *outer = scrollView && scrollView->GetParent()
                     ? scrollView->GetParent()->GetEnclosingScrollView()
                     : nullptr;
  return dynamic_cast<ScrollView *>(scrollView) && outer && outer->GetNativeView();
}

void CVScrollableContent::InvalidateAfterScroll(const Zenth::CoordRect &oldVisible,
                                                bool exposedOnly) {
  const Zenth::CoordRect newVisible = GetBoundingRectOfRectInTermsOfDescendent(
      m_documentView, IsInsideNativeScrolling() ? GetBounds() : GetVisibleBounds());
  if (!exposedOnly) {
    m_documentView->NeedsDisplayInRect(newVisible, true);
    return;
  }
  const Zenth::Coord dx = (oldVisible.x - newVisible.x).Abs();
  const Zenth::Coord dy = (oldVisible.y - newVisible.y).Abs();
  // What stays in view after the move, in the document's terms.
  Zenth::CoordRect staying;
  bool known = GetVisibleBounds_Accurate(staying);
  if (known) {
    staying = GetBoundingRectOfRectInTermsOfDescendent(m_documentView, staying);
    if (oldVisible.x < newVisible.x)
      staying.x += dx;
    staying.width -= dx;
    if (oldVisible.y < newVisible.y)
      staying.y += dy;
    staying.height -= dy;
  }
  // The staying size is already reduced by the distance, so the whole area is redrawn from half a
  // view onwards. With 100 visible, a scroll of 30 leaves 70 and goes on to the exposed strips,
  // while a scroll of 50 leaves 50 and redraws everything.
  if (!known || dx >= staying.width || dy >= staying.height) {
    m_documentView->NeedsDisplayInRect(newVisible, true);
    return;
  }
  Zenth::CoordRectQuickList exposed;
  // With the old area at y 0 to 100 and the new one at 30 to 130, the strip from 100 to 130
  // remains.
  newVisible.Difference(oldVisible, exposed);
  for (const Zenth::CoordRect &piece : exposed)
    m_documentView->NeedsDisplayInRect(piece, true);
}

void CVScrollableContent::ScrollRectOfDescendentViewToVisible(const Zenth::CoordRect &rect,
                                                              IView *view, bool flag) {
  BaseBackedView::ScrollRectOfDescendentViewToVisible(rect, view, flag);
  // A rectangle of this view itself was fully handled by the call above, so only true descendants
  // go on.
  if (!view || !flag || view == this || !view->IsDescendantOf(this))
    return;
  Zenth::CoordRect inContent;
  // The conversion follows the first scroll, so it uses the descendant's position after that; a
  // rectangle wholly outside the content view is dropped.
  if (view->GetBoundingRectOfRectInTermsOfAncestor(this, rect)
          .CalcIntersection(GetBounds(), inContent))
    BaseBackedView::ScrollRectOfDescendentViewToVisible(inContent, this, true);
}
