// The scroll view's set-up, positions, scrolling, native half and debug text.
#include "views/core/ScrollView.h"

#include "host/support/GeometryText.h"
#include "host/support/Task.h"
#include "views/core/ITopLevelViewBackEnd.h"
#include "views/core/PlatformServices.h"
#include "views/graphics/DrawMode.h"
#include "views/graphics/IGraphics.h"

#include <CoreFoundation/CFBase.h>

#include <algorithm>
#include <sstream>
#include <utility>

// Ties a content view, up to two scrollers and an optional native view to one scroll position.
// Init stores flags and callbacks, then SetDelegate has the delegate build the parts. Scroll
// requests end in the Scroll that takes a delta, which limits it to the valid range, moves the
// content view, refreshes the scrollers and then pushes the position to the native half. An axis
// the host scrolls itself is left out of that move: its position is a stored number that
// GetCurScrollPos reads back. Platform calls go through the platformServices table, where an empty
// entry skips the step or gives a default.
Zenth::CoordPoint ScrollView::kOverdraw{0.0, 0.0};
bool ScrollView::s_scrollWheelEventPassingEnabled = true;

IViewScroller::ScrollerStyle IViewScroller::GetPlatformPreferredScrollerStyle() {
  // Any answer other than legacy counts as overlay, so callers see just these two values.
  if (auto style = platformServices().preferredScrollerStyle)
    return style() != kScrollerStyleLegacy ? kScrollerStyleOverlay : kScrollerStyleLegacy;
  return kScrollerStyleLegacy;
}

Zenth::Coord IViewScroller::GetPlatformPreferredScrollerSize() {
  if (auto size = platformServices().preferredScrollerSize)
    return size();
  return 15.0;
}

// Passes false because true would make the scroll view ask its delegate again, and this default
// would recurse without end.
Zenth::CoordRect IScrollViewDelegate::GetDocumentBounds(const ScrollView *scrollView) {
  return scrollView->GetDocumentBounds(false);
}

ScrollView::ScrollView() = default;

ScrollView::~ScrollView() {
  // The platform's clean-up receives this object as a ScrollView, so it has to run before the
  // members and base classes are torn down.
  CleanUpNativeView();
  SetNativeDelegate(nullptr);
}

void ScrollView::Init(IScrollViewDelegate *delegate, bool incrementalInvalidation,
                      IView *documentView, bool wantsNativeView,
                      std::function<void()> willStartLiveScroll,
                      std::function<void()> didEndLiveScroll) {
  SetScrollFlag(kInvalidateOnlyExposedAreas, incrementalInvalidation);
  SetScrollFlag(kWantsNativeView, wantsNativeView);
  m_willStartLiveScroll = std::move(willStartLiveScroll);
  m_didEndLiveScroll = std::move(didEndLiveScroll);
  SetDoesDrawContent(false);
  // Last, because it hands this object to the delegate's factory calls, which may already ask for
  // the flags set above.
  SetDelegate(delegate, documentView);
}

void ScrollView::SetNativeDelegate(void *delegate) {
  if (delegate == m_nativeDelegate.get())
    return;
  // Takes a reference of its own, so the native delegate lives at least until it is replaced or
  // cleared here.
  m_nativeDelegate = NSRef<void *>::retain(delegate);
}

void ScrollView::SetScrollFlag(ScrollFlag flag, bool on) {
  m_scrollFlags = on ? m_scrollFlags | flag : m_scrollFlags & ~flag;
}

// Builds the new parts before touching the old ones. The local shared pointers keep new scrollers
// alive until SetScrollers adds them as children; the members are plain pointers to views the
// child list holds. A null delegate creates nothing, so the old content view stays and the
// scrollers are removed.
void ScrollView::SetDelegate(IScrollViewDelegate *delegate, IView *documentView) {
  m_delegate = delegate;
  std::shared_ptr<IScrollableContentView> content;
  std::shared_ptr<IViewScroller> horizontal, vertical;
  if (delegate) {
    content = delegate->CreateContentView(documentView, this);
    if (delegate->HasScroller(IViewScroller::kHorizontal))
      horizontal = delegate->CreateScroller(this, IViewScroller::kHorizontal);
    if (delegate->HasScroller(IViewScroller::kVertical))
      vertical = delegate->CreateScroller(this, IViewScroller::kVertical);
  }
  if (content) {
    if (m_contentView)
      m_contentView->RemoveFromParent();
    m_contentView = content.get();
    AddChild(content);
  } else if (m_contentView) {
    // Without a new content view the old one stays, emptied of what it showed.
    if (IView *document = m_contentView->GetDocumentView())
      document->RemoveAllChildren();
  }
  SetScrollers(horizontal.get(), vertical.get());
  if (delegate)
    RepositionSubviews();
}

// Replaces both scrollers, null meaning none. The old one leaves the view tree before its pointer
// is overwritten.
void ScrollView::SetScrollers(IViewScroller *horizontal, IViewScroller *vertical) {
  auto replace = [this](IViewScroller *&stored, IViewScroller *scroller,
                        IViewScroller::Orientation orientation) {
    if (m_delegate && m_delegate->HasScroller(orientation)) {
      if (stored)
        stored->GetView()->RemoveFromParent();
      if (scroller)
        AddChild(IView::GetSharedPtr(scroller->GetView()));
    } else if (stored && stored->GetView()->GetParent() == this) {
      stored->GetView()->RemoveFromParent();
    }
    stored = scroller;
  };
  replace(m_horizontalScroller, horizontal, IViewScroller::kHorizontal);
  replace(m_verticalScroller, vertical, IViewScroller::kVertical);
  // One scroller that wants unchanged updates is enough to let zero deltas through Scroll.
  SetScrollFlag(kScrollerWantsUnchangedUpdates,
                (vertical && vertical->WantsUpdateOnUnchangedValueScroll()) ||
                    (horizontal && horizontal->WantsUpdateOnUnchangedValueScroll()));
}

IView *ScrollView::GetDocumentView() const {
  return m_contentView ? m_contentView->GetDocumentView() : nullptr;
}

Zenth::CoordRect ScrollView::GetContentBounds() const {
  IView *document = GetDocumentView();
  return document ? document->GetViewportBounds() : Zenth::CoordRect::kZero;
}

IViewScroller *ScrollView::GetScroller(IViewScroller::Orientation orientation) const {
  return orientation == IViewScroller::kHorizontal ? m_horizontalScroller : m_verticalScroller;
}

// On an axis the host scrolls, the content view's own position is replaced by the one
// SetScrollerPositions last stored.
Zenth::CoordPoint ScrollView::GetCurScrollPos() const {
  Zenth::CoordPoint position =
      m_contentView ? m_contentView->GetCurScrollPos() : Zenth::CoordPoint::kZero;
  if (HasScrollFlag(kHorizontalScrollHandledExternally))
    position.x = m_externalHorizontalPosition;
  if (HasScrollFlag(kVerticalScrollHandledExternally))
    position.y = m_externalVerticalPosition;
  return position;
}

Zenth::CoordPoint ScrollView::GetMinScrollPos() const {
  return m_contentView ? m_contentView->GetMinScrollPos() : Zenth::CoordPoint::kZero;
}

Zenth::CoordPoint ScrollView::GetMaxScrollPos() const {
  return m_contentView ? m_contentView->GetMaxScrollPos() : Zenth::CoordPoint::kZero;
}

// Limits each axis by itself: with a range of 0 to 300, 350 becomes 300 and -20 becomes 0.
Zenth::CoordPoint
ScrollView::GetScrollPointSnappedToValidScrollPositions(const Zenth::CoordPoint &point) const {
  // The maximum wins over a minimum above it.
  const Zenth::CoordPoint low = GetMinScrollPos(), high = GetMaxScrollPos();
  return {Zenth::Min(high.x, Zenth::Max(low.x, point.x)),
          Zenth::Min(high.y, Zenth::Max(low.y, point.y))};
}

// Gives the part of the delta that can really be travelled: at 280 with a maximum of 300, a delta
// of 50 becomes 20.
Zenth::CoordPoint
ScrollView::GetDeltaSnappedToValidScrollPositions(const Zenth::CoordPoint &delta) const {
  const Zenth::CoordPoint current = GetCurScrollPos();
  const Zenth::CoordPoint snapped =
      GetScrollPointSnappedToValidScrollPositions({current.x + delta.x, current.y + delta.y});
  return {snapped.x - current.x, snapped.y - current.y};
}

// With fromDelegate the delegate may report other bounds than the content view; scroller geometry
// uses the content view's own.
Zenth::CoordRect ScrollView::GetDocumentBounds(bool fromDelegate) const {
  if (fromDelegate && m_delegate)
    return m_delegate->GetDocumentBounds(this);
  return m_contentView ? m_contentView->GetDocumentBounds() : Zenth::CoordRect::kZero;
}

// Sets the bounds, then brings scrollers, position and native content size into line with them.
// Does nothing without a content view.
void ScrollView::SetDocumentBounds(const Zenth::CoordRect &bounds) {
  if (!m_contentView)
    return;
  const Zenth::CoordRect old = m_contentView->GetDocumentBounds();
  m_contentView->SetDocumentBounds(bounds);
  // Compared with the old size below: a hidden vertical scroller and a height growing from 300 to
  // 900 call for a new layout, as does a visible one whose height shrinks or stays the same.
  const bool verticalVisible = IsVertScrollerVisible();
  const bool horizontalVisible = IsHoriScrollerVisible();
  // With automatic scrollers, a change that may show or hide one lays the view out again.
  const bool mayChangeScrollers = GetScrollerBehavior() == kScrollerBehaviorAutomatic &&
                                  ((verticalVisible && old.height >= bounds.height) ||
                                   (horizontalVisible && old.width >= bounds.width) ||
                                   (!verticalVisible && bounds.height > old.height) ||
                                   (!horizontalVisible && bounds.width > old.width));
  if (HasScrollFlag(kRepositionOnEveryDocumentBoundsChange) || mayChangeScrollers)
    RepositionSubviews();
  else
    ConstrainScrollPos();
  // Comes after the layout or constraining, so the native half gets the size once the view side
  // has settled.
  UpdateNativeContentSize();
}

// kOverdraw is a fraction of the rectangle's own size: at 0.5, a width of 400 gives an outset of
// 200. At its initial zero the rectangle stays as it is.
void ScrollView::WidenByOverdraw(Zenth::CoordRect &rect) {
  const float dx = static_cast<float>((kOverdraw.x * rect.width).Value());
  const float dy = static_cast<float>((kOverdraw.y * rect.height).Value());
  rect.Inset(-dx, -dy);
}

Zenth::CoordRect ScrollView::GetOverdrawBounds() const {
  Zenth::CoordRect bounds = GetContentBounds();
  // Only a native scroll view gets the extra area; its origin is kept from going negative, before
  // the start of the document.
  if (WantsNativeView()) {
    WidenByOverdraw(bounds);
    bounds.x = Zenth::Max(bounds.x, 0.0);
    bounds.y = Zenth::Max(bounds.y, 0.0);
  }
  return bounds;
}

// Widens as GetOverdrawBounds does, but without limiting the origin to zero.
Zenth::CoordRect ScrollView::GetExplicitBoundsForVisibility() const {
  Zenth::CoordRect bounds = CVBasic::GetExplicitBoundsForVisibility();
  if (WantsNativeView())
    WidenByOverdraw(bounds);
  return bounds;
}

bool ScrollView::GetScrollIndicatorInsets(Zenth::CoordRect &horizontal,
                                          Zenth::CoordRect &vertical) const {
  return m_delegate && m_delegate->GetScrollIndicatorInsets(horizontal, vertical);
}

bool ScrollView::IsScrollHandledExternally() const {
  return m_delegate && (m_delegate->IsHorizontalScrollHandledExternally() ||
                        m_delegate->IsVerticalScrollHandledExternally());
}

// Moves by the delta, cut to the valid range on the axes this view scrolls itself. Order matters
// throughout: external positions are stored first, then the content moves, then the scrollers and
// the native half read the result.
void ScrollView::Scroll(const Zenth::CoordPoint &delta, bool updateNative) {
  const bool moving = delta != Zenth::CoordPoint::kZero;
  if (updateNative || moving)
    UpdateScrollerState();
  // A zero delta normally ends here, so updateNative alone does not push the position to the
  // native view.
  if (!HasScrollFlag(kScrollerWantsUnchangedUpdates) && !moving)
    return;
  // Work started by scrolling runs to its end before events are looked at again.
  Zenth::ScopedSetter<Zenth::Task::Latency> latency(Zenth::Task::sLatency, 0);
  const bool externalH = HasScrollFlag(kHorizontalScrollHandledExternally);
  const bool externalV = HasScrollFlag(kVerticalScrollHandledExternally);
  if (externalH || externalV) {
    const Zenth::CoordPoint current = GetCurScrollPos();
    // Stores the new position of each external axis at once, so that later calls to
    // GetCurScrollPos, such as the one in UpdateScrollers, already see it. This position is not
    // limited to the valid range.
    SetScrollerPositions({current.x + delta.x, current.y + delta.y}, externalH, externalV);
  }
  if (!(externalH && externalV) && m_contentView) {
    // The external axes were advanced just above, so their part of this result is meaningless and
    // is zeroed before the content moves.
    Zenth::CoordPoint snapped = GetDeltaSnappedToValidScrollPositions(delta);
    if (externalH)
      snapped.x = 0.0;
    if (externalV)
      snapped.y = 0.0;
    m_contentView->Scroll(snapped, false, HasScrollFlag(kInvalidateOnlyExposedAreas));
    UpdateScrollers();
  }
  if (updateNative)
    UpdateNativeScrollPos();
  if (moving)
    if (ITopLevelViewBackEnd *backEnd = GetTopLevelViewBackEnd())
      backEnd->UpdateViewsForPendingDisplay(false);
}

// Turns the position into a delta from the current one; the limit is applied in Scroll.
void ScrollView::ScrollTo(const Zenth::CoordPoint &position, bool updateNative) {
  const Zenth::CoordPoint current = GetCurScrollPos();
  Scroll({position.x - current.x, position.y - current.y}, updateNative);
}

// Entry point for requests the host may have to carry out. It asks the delegate about each axis
// directly, passes on the delta, and scrolls only the remaining axes itself.
void ScrollView::PerformScroll(const Zenth::CoordPoint &point, bool isDelta, bool updateNative) {
  const bool externalH = m_delegate && m_delegate->IsHorizontalScrollHandledExternally();
  const bool externalV = m_delegate && m_delegate->IsVerticalScrollHandledExternally();
  const Zenth::CoordPoint current = GetCurScrollPos();
  // The host hears the whole requested delta, also when it scrolls only the vertical axis.
  if (externalH || externalV)
    m_delegate->ScrollExternally(
        isDelta ? point : Zenth::CoordPoint{point.x - current.x, point.y - current.y});
  if (externalH && externalV)
    return;
  // An axis the host scrolls must not move here: a delta becomes 0, and a position becomes the
  // current one, so that the subtraction below gives 0. With a vertical host axis at 40, a request
  // for 100 tells the host 60 and moves nothing here.
  Zenth::CoordPoint own = point;
  if (externalH)
    own.x = isDelta ? Zenth::Coord(0.0) : current.x;
  if (externalV)
    own.y = isDelta ? Zenth::Coord(0.0) : current.y;
  // updateNative counts only for deltas; a request for a position always asks for the native
  // update.
  if (isDelta)
    Scroll(own, updateNative);
  else
    Scroll({own.x - current.x, own.y - current.y}, true);
}

// Turns a named step per axis into a delta. It goes straight to Scroll, so the delegate's
// ScrollExternally is not called.
void ScrollView::Scroll(ScrollSetting horizontal, ScrollSetting vertical) {
  const Zenth::CoordPoint maximum = GetMaxScrollPos();
  const Zenth::CoordRect viewport = GetContentBounds();
  auto step = [](ScrollSetting setting, Zenth::Coord maximumOnAxis, Zenth::Coord viewportSize) {
    switch (setting) {
    // Start and end overshoot on purpose and rely on the limit in Scroll: with a range of 0 to 500
    // and a position of 200, -500 asks for -300 and stops at 0, and 500 asks for 700 and stops at
    // 500.
    case kScrollToStart:
      return -maximumOnAxis;
    case kScrollToEnd:
      return maximumOnAxis;
    case kScrollLineBack:
      return Zenth::Coord(-24.0);
    case kScrollLineForward:
      return Zenth::Coord(24.0);
    case kScrollPageBack:
      return -viewportSize;
    case kScrollPageForward:
      return viewportSize;
    default:
      return Zenth::Coord(0.0);
    }
  };
  Scroll({step(horizontal, maximum.x, viewport.width), step(vertical, maximum.y, viewport.height)},
         true);
}

// Brings the position back into range after the range has changed: at 450 with a maximum now 300,
// it scrolls to 300. It tests the content view's own position, not the stored external ones.
void ScrollView::ConstrainScrollPos() {
  if (!m_contentView)
    return;
  const Zenth::CoordPoint current = m_contentView->GetCurScrollPos();
  const Zenth::CoordPoint low = GetMinScrollPos(), high = GetMaxScrollPos();
  // Even when the position is still valid, the scrollers need new values, since these depend on
  // the range and the document size.
  if (current.x >= low.x && current.x <= high.x && current.y >= low.y && current.y <= high.y) {
    UpdateScrollers();
    return;
  }
  PerformScroll({Zenth::Max(low.x, Zenth::Min(high.x, current.x)),
                 Zenth::Max(low.y, Zenth::Min(high.y, current.y))},
                false, true);
}

void ScrollView::UpdateScrollers() {
  SetScrollerPositions(GetCurScrollPos(), false, false);
}

// Updates both scrollers in any case; the two flags only say on which axes the position is also
// stored as the external one. Without a content view nothing is set or stored.
void ScrollView::SetScrollerPositions(const Zenth::CoordPoint &position, bool horizontal,
                                      bool vertical) {
  if (!m_contentView)
    return;
  const Zenth::CoordPoint low = GetMinScrollPos(), high = GetMaxScrollPos();
  const Zenth::CoordRect document = GetDocumentBounds(false);
  const Zenth::CoordRect viewport = GetContentBounds();
  // An empty document shows a full horizontal knob but never quite a full vertical one.
  auto set = [](IViewScroller *scroller, Zenth::Coord at, Zenth::Coord low, Zenth::Coord high,
                Zenth::Coord shown, Zenth::Coord length, Zenth::Coord emptyKnob) {
    if (!scroller)
      return;
    // Position 150 in a range of 0 to 600 gives 0.25. An empty range gives 0, which also avoids
    // dividing by zero.
    scroller->SetValue(high > low ? (at - low) / (high - low) : Zenth::Coord(0.0));
    // A viewport of 200 on a document of 800 gives a knob of 0.25; a document shorter than the
    // viewport stops at 1.
    scroller->SetKnobProportion(length > 0.0 ? Zenth::Min(shown / length, 1.0) : emptyKnob);
  };
  if (horizontal)
    m_externalHorizontalPosition = position.x;
  set(m_horizontalScroller, position.x, low.x, high.x, viewport.width, document.width, 1.0);
  if (vertical)
    m_externalVerticalPosition = position.y;
  set(m_verticalScroller, position.y, low.y, high.y, viewport.height, document.height, 0.999);
}

// Gives the smallest move that shows as much of the rectangle as fits, each axis by itself; zero
// when it is already in view.
Zenth::CoordPoint ScrollView::CalcMinimumScrollDeltaToRect(const Zenth::CoordRect &rect,
                                                           const Zenth::CoordRect &viewport) {
  auto axis = [](Zenth::Coord start, Zenth::Coord end, Zenth::Coord viewStart,
                 Zenth::Coord viewEnd) {
    const Zenth::Coord a = start - viewStart, b = end - viewEnd;
    // For a viewport from 100 to 200: a span of 180 to 230 gives 30, 50 to 120 gives -50, and 150
    // to 300, too long to fit, gives 50, which lines up the starts. A span of 50 to 250 covers the
    // viewport and gives 0.
    return Zenth::Max(Zenth::Min(0.0, a), Zenth::Min(0.0, b)) +
           Zenth::Min(Zenth::Max(0.0, a), Zenth::Max(0.0, b));
  };
  return {axis(rect.x, rect.Right(), viewport.x, viewport.Right()),
          axis(rect.y, rect.Bottom(), viewport.y, viewport.Bottom())};
}

void ScrollView::ScrollRectOfDescendentViewToVisible(const Zenth::CoordRect &rect, IView *view,
                                                     bool flag) {
  IView *document = GetDocumentView();
  // Views outside the document are left to the base class, as scrolling the document would not
  // reveal them.
  if (!document || !view || !view->IsDescendantOf(document)) {
    CVBasic::ScrollRectOfDescendentViewToVisible(rect, view, flag);
    return;
  }
  const Zenth::CoordRect viewport = document->GetViewportBounds();
  Zenth::CoordRect wanted = rect;
  if (view == document) {
    document->AdjustScrollRectOfDescendent(wanted, viewport, view);
  } else {
    // The viewport is put into the view's coordinates because the adjusters work on the rectangle
    // there; the result is converted to the document's only after the loop.
    const Zenth::CoordRect viewportInView =
        document->GetBoundingRectOfRectInTermsOfDescendent(view, viewport);
    // Each view from the target up to and including the document may change the wanted rectangle,
    // and each sees the changes made below it.
    for (IView *adjuster = view; adjuster; adjuster = adjuster->GetParent()) {
      adjuster->AdjustScrollRectOfDescendent(wanted, viewportInView, view);
      if (adjuster == document)
        break;
    }
    wanted = view->GetBoundingRectOfRectInTermsOfAncestor(document, wanted);
  }
  const Zenth::CoordPoint delta = CalcMinimumScrollDeltaToRect(wanted, viewport);
  const bool inside = wanted.x >= viewport.x && wanted.y >= viewport.y &&
                      wanted.Right() <= viewport.Right() && wanted.Bottom() <= viewport.Bottom();
  // Called even when the delta is zero, so a host that scrolls an axis hears of the request too.
  PerformScroll(delta, true, !inside);
}

void ScrollView::EnableScrollWheel(bool on) {
  SetScrollFlag(kScrollWheelDisabled, !on);
  UpdateNativeScrollEnablement();
}

void ScrollView::UpdateNativeScrollEnablement() {}

void ScrollView::OnAboutToScrollInteractively() {
  if (m_delegate)
    m_delegate->OnAboutToScrollInteractively();
}

void ScrollView::OnScrollableContentViewScrollPositionHasChanged() {
  // The scrollers are brought up to date before the delegate is told, so it finds them matching
  // the new position.
  UpdateScrollers();
  if (m_delegate)
    m_delegate->OnScrollPositionChanged();
}

void ScrollView::OnEndedInteractiveScrolling() {
  UpdateScrollers();
}

void ScrollView::DrawView(IGraphics *graphics, const Zenth::CoordRect &) {
  graphics->SetFillColor(igColor(0.9f, 0.9f, 0.9f, 1.0f));
  graphics->DrawRect(kDrawModeFillNonZero, GetBounds());
}

bool ScrollView::WantsNativeView() const {
  return HasScrollFlag(kWantsNativeView);
}

// Safe to repeat: an existing native view is kept, and without a platform entry the view simply
// goes on without one.
void ScrollView::CreateNativeViewIfNeeded() {
  if (GetNativeView() || !WantsNativeView())
    return;
  if (auto create = platformServices().createNativeScrollView)
    create(*this);
}

// The platform cleans up while the native delegate is still held, and only then is the reference
// dropped. A delegate without a native view is cleaned up as well.
void ScrollView::ClearNativeDelegate() {
  if (GetNativeView() || GetNativeDelegate())
    if (auto clear = platformServices().cleanUpNativeScrollView)
      clear(*this);
  SetNativeDelegate(nullptr);
}

void ScrollView::CleanUpNativeView() {
  // Comes before the base class's clean-up, because the platform's part may still need the native
  // view.
  ClearNativeDelegate();
  CVBasic::CleanUpNativeView();
}

void ScrollView::SynchNativeFrame(const Zenth::CoordRect &frame, const Zenth::CoordRect &bounds,
                                  int rotation) {
  // Calls IView's version by name, passing over CVBasic.
  IView::SynchNativeFrame(frame, bounds, rotation);
}

void ScrollView::UpdateNativeScrollPos() {
  if (GetNativeView())
    if (auto update = platformServices().updateNativeScrollPosition)
      update(*this);
}

void ScrollView::UpdateNativeContentSize() {
  // Needs a content view as well, unlike the other native updates, since the content size comes
  // from it.
  if (GetNativeView() && m_contentView)
    if (auto update = platformServices().updateNativeContentSize)
      update(*this);
}

void ScrollView::RepositionNativeSubviews() {
  if (GetNativeView())
    if (auto reposition = platformServices().repositionNativeSubviews)
      reposition(*this);
}

std::string ScrollView::DebugStr(bool withFrame, bool brackets) const {
  using Zenth::operator<<;
  std::ostringstream text;
  if (brackets)
    text << "[";
  // IView's text is asked for without brackets, because this method puts its own around the whole.
  text << IView::DebugStr(withFrame, false);
  if (m_contentView)
    text << " scrollPos: " << GetCurScrollPos() << " maxPos: " << GetMaxScrollPos()
         << " overdrawBounds: " << GetOverdrawBounds();
  else
    text << " m_pContentView NULL";
  if (brackets)
    text << "]";
  return text.str();
}
