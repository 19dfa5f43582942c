// Where a scroll view puts its content view and its scrollers, and which scrollers it shows.
#include "views/core/ScrollView.h"

#include "views/core/PlatformServices.h"

namespace {

bool IsOverlay(IViewScroller::ScrollerStyle style) {
  return style == IViewScroller::kScrollerStyleOverlay;
}

} // namespace

bool ScrollView::EitherStyleIsOverlay() {
  return IsOverlay(GetScrollerStyle(IViewScroller::kHorizontal)) ||
         IsOverlay(GetScrollerStyle(IViewScroller::kVertical));
}

// Sizes the content view first, then places the scrollers around or over it, tells the delegate,
// and last corrects the scroll position and the native views. With automatic behavior,
// CalcContentViewFrame and the document's size decide which scrollers take part. With any other
// behavior, each attached scroller does, and the content view starts from the full bounds. Without
// a content view, or with an empty width or height, nothing is touched.
void ScrollView::RepositionSubviews() {
  const Zenth::CoordRect bounds = GetBounds();
  if (!m_contentView || bounds.width == 0.0 || bounds.height == 0.0)
    return;
  const int behavior = GetScrollerBehavior();
  Zenth::CoordRect content =
      behavior == kScrollerBehaviorAutomatic ? CalcContentViewFrame() : bounds;
  // Attached means that the scroller's view is a child of this one. Outside automatic behavior, a
  // scroller placed elsewhere gets no room and no frame here.
  const bool horizontalAttached =
      m_horizontalScroller && m_horizontalScroller->GetView()->GetParent() == this;
  const bool verticalAttached =
      m_verticalScroller && m_verticalScroller->GetView()->GetParent() == this;
  const bool verticalOverlay = IsOverlay(GetScrollerStyle(IViewScroller::kVertical));
  const bool horizontalOverlay = IsOverlay(GetScrollerStyle(IViewScroller::kHorizontal));

  Zenth::Coord horizontalThickness, verticalThickness;
  bool horizontalShown, verticalShown;
  if (behavior == kScrollerBehaviorAutomatic) {
    if (m_horizontalScroller)
      horizontalThickness = m_horizontalScroller->GetPreferredScrollerSize();
    if (m_verticalScroller)
      verticalThickness = m_verticalScroller->GetPreferredScrollerSize();
    // The frame has to be set before UpdateScrollersVisibility, which compares the document with
    // the resulting viewport. The visibility is read only after that.
    m_contentView->SetFrame(content, Zenth::CoordRect::kZero, Zenth::Coord::kZero);
    UpdateScrollersVisibility();
    horizontalShown = m_horizontalScroller && IsHoriScrollerVisible();
    verticalShown = m_verticalScroller && IsVertScrollerVisible();
  } else {
    if (horizontalAttached)
      horizontalThickness = m_horizontalScroller->GetPreferredScrollerSize();
    if (verticalAttached)
      verticalThickness = m_verticalScroller->GetPreferredScrollerSize();
    UpdateScrollersVisibility();
    // Only scrollers that are not overlays take room from the content view. The limit keeps the
    // size from going negative: a width of 10 less a scroller of 15 gives 0.
    if (!verticalOverlay && verticalAttached)
      content.width = Zenth::Max(0.0, content.width - verticalThickness);
    if (!horizontalOverlay && horizontalAttached)
      content.height = Zenth::Max(0.0, content.height - horizontalThickness);
    m_contentView->SetFrame(content, Zenth::CoordRect::kZero, Zenth::Coord::kZero);
    horizontalShown = horizontalAttached;
    verticalShown = verticalAttached;
  }

  bool placed = false;
  if (horizontalShown) {
    // Outside automatic behavior, a legacy scroller lies just below the reduced content view and
    // an overlay one inside its lower edge. With bounds 300 high and a scroller of 15, both start
    // at 285, since the content view is 285 high in the first case and 300 in the second.
    const Zenth::Coord y =
        behavior == kScrollerBehaviorAutomatic
            ? bounds.height - horizontalThickness
            : content.height - (horizontalOverlay ? horizontalThickness : Zenth::Coord(0.0));
    IView *view = m_horizontalScroller->GetView();
    // The scroller stops short of the corner where it would run under the vertical one.
    view->SetFrame({bounds.x, y, bounds.width - (verticalShown ? verticalThickness : 0.0),
                    horizontalThickness},
                   Zenth::CoordRect::kZero, Zenth::Coord::kZero);
    // Outside automatic behavior, an overlay scroller starts out hidden; UpdateScrollerState below
    // shows it if the document is larger than the bounds.
    view->SetVisible(behavior == kScrollerBehaviorAutomatic || !horizontalOverlay);
    placed = true;
  } else if (horizontalAttached) {
    m_horizontalScroller->GetView()->SetVisible(false);
  }
  if (verticalShown) {
    Zenth::Coord x, height;
    if (behavior == kScrollerBehaviorAutomatic) {
      x = bounds.width - verticalThickness;
      height = bounds.height - (horizontalShown ? horizontalThickness : 0.0);
    } else {
      x = content.width - (verticalOverlay ? verticalThickness : Zenth::Coord(0.0));
      // This height already lacks the room of a legacy horizontal scroller. An overlay one takes
      // none, so the vertical scroller then runs the full height.
      height = content.height;
    }
    IView *view = m_verticalScroller->GetView();
    view->SetFrame({x, bounds.y, verticalThickness, height}, Zenth::CoordRect::kZero,
                   Zenth::Coord::kZero);
    view->SetVisible(behavior == kScrollerBehaviorAutomatic || !verticalOverlay);
    placed = true;
  } else if (verticalAttached) {
    m_verticalScroller->GetView()->SetVisible(false);
  }

  // This must follow the placing above, which hides overlay scrollers outside automatic behavior
  // and would undo the showing done here.
  if ((verticalOverlay || horizontalOverlay) && placed)
    UpdateScrollerState();
  if (m_delegate)
    m_delegate->OnSubviewsRepositioned();
  // A content view that has grown can leave the old position beyond the end of the document. The
  // position is corrected before the native views are placed.
  ConstrainScrollPos();
  RepositionNativeSubviews();
}

Zenth::CoordRect ScrollView::CalcContentViewFrame() {
  const Zenth::CoordRect bounds = GetBounds();
  const Zenth::Coord scrollerSize = IViewScroller::GetPlatformPreferredScrollerSize();
  // Overlay scrollers float above the content, so the content view keeps the full bounds.
  if (IsOverlay(IViewScroller::GetPlatformPreferredScrollerStyle()) ||
      (m_delegate && IsOverlay(m_delegate->GetScrollerStyle(IViewScroller::kHorizontal))))
    return bounds;
  const int behavior = GetScrollerBehavior();
  const Zenth::CoordRect document = GetDocumentBounds(true);
  const Zenth::Coord width =
      m_delegate ? m_delegate->GetMinDocWidthWhileNoHoriScroller(document.width) : document.width;
  // Rounding the bounds up keeps a fraction from calling for a scroller: a document 300 wide fits
  // into 299.5.
  const bool needHorizontal =
      (m_horizontalScroller && behavior == kScrollerBehaviorAlways) || width > bounds.width.Ceil();
  const bool needVertical = (m_verticalScroller && behavior == kScrollerBehaviorAlways) ||
                            document.height > bounds.height.Ceil();
  Zenth::CoordRect content = bounds;
  if (needHorizontal)
    content.height -= scrollerSize;
  if (needVertical)
    content.width -= scrollerSize;
  // One scroller taking room can make the other needed, or no longer needed.
  if (needHorizontal != needVertical && behavior == kScrollerBehaviorAutomatic) {
    // Take bounds of 100 by 100, a scroller size of 15 and a document of 95 by 200. The vertical
    // scroller cuts the width to 85, so 95 no longer fits and the height drops to 85 as well. If
    // both or neither were needed at the start, there is nothing to revise.
    if ((width > content.width) != needHorizontal)
      content.height = width > content.width ? content.height - scrollerSize : bounds.height;
    // Uses the height as just revised, so it must come second. A document of 200 by 95 in the same
    // bounds has its height cut to 85 by the horizontal scroller, which makes the vertical one
    // needed too.
    if ((document.height > content.height) != needVertical)
      content.width =
          document.height > content.height ? content.width - scrollerSize : bounds.width;
  }
  return content;
}

void ScrollView::UpdateScrollersVisibility() {
  if (GetScrollerBehavior() != kScrollerBehaviorAutomatic)
    return;
  // An all-zero viewport leaves the visibility alone; compared with it, a document of any size
  // would seem to need both scrollers.
  const Zenth::CoordRect viewport = GetContentBounds();
  if (viewport == Zenth::CoordRect::kZero)
    return;
  const Zenth::CoordRect document = GetDocumentBounds(true);
  // Taken before the calls below, so that the delegate hears only of real changes.
  const bool wasHorizontal = IsHoriScrollerVisible(), wasVertical = IsVertScrollerVisible();
  ShowHoriScroller(document.width > viewport.width.Ceil());
  ShowVertScroller(document.height > viewport.height.Ceil());
  // Bit 1 stands for the horizontal scroller and bit 2 for the vertical one, so 3 means that both
  // changed.
  const int changed = (IsHoriScrollerVisible() != wasHorizontal ? 1 : 0) |
                      (IsVertScrollerVisible() != wasVertical ? 2 : 0);
  if (changed && m_delegate)
    m_delegate->ScrollerVisibleStateChanged(changed);
}

bool ScrollView::IsScrollerVisible(IViewScroller::Orientation orientation) const {
  if (IViewScroller *scroller = GetScroller(orientation))
    return scroller->GetView()->IsVisible();
  // The platform may not supply this function; without it or a native view, the scroller counts as
  // hidden.
  auto visible = platformServices().isNativeScrollerVisible;
  return GetNativeView() && visible && visible(*this, orientation);
}

// Mirrors IsScrollerVisible: the scroller's own view comes first, and the native scroll view is
// used only where there is no scroller. With neither, the call has no effect.
void ScrollView::ShowScroller(IViewScroller::Orientation orientation, bool show) {
  if (IViewScroller *scroller = GetScroller(orientation))
    scroller->GetView()->SetVisible(show);
  else if (GetNativeView())
    if (auto showNative = platformServices().showNativeScroller)
      showNative(*this, orientation, show);
}

void ScrollView::SetScrollerStyle(IViewScroller::ScrollerStyle style,
                                  IViewScroller::Orientation orientation) {
  // Other orientation values are ignored. An orientation without a scroller is left alone too, as
  // no native scroller is changed here.
  if (orientation != IViewScroller::kHorizontal && orientation != IViewScroller::kVertical)
    return;
  if (GetScrollerStyle(orientation) == style)
    return;
  if (IViewScroller *scroller = GetScroller(orientation))
    scroller->SetScrollerStyle(style);
}
