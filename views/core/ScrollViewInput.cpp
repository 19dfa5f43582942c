// What a scroll view does with its scrollers' actions and the scroll wheel, and how it shows and
// hides overlay scrollers around scrolling.
#include "views/core/ScrollView.h"

#include "views/core/EventSystem.h"
#include "views/core/IMouseEvent.h"
#include "views/core/Pictor.h"

namespace {

// The wheel event being dispatched, if that is what the event system is dispatching.
const IMouseWheelEvent *CurrentWheelEvent(Pictor *pictor) {
  // The chain may end at a null pictor, event system, current event or mouse event. The null that
  // comes back then means no wheel event is under way, and UpdateScrollerState decides on the
  // timer without looking at a gesture.
  EventSystem *events = pictor ? pictor->GetEventSystem() : nullptr;
  const IEvent *event = events ? events->GetCurrentEvent() : nullptr;
  const IMouseEvent *mouse = event ? event->MouseEvent() : nullptr;
  return mouse ? mouse->ScrollWheelEvent() : nullptr;
}

} // namespace

int ScrollView::GetScrollerBehavior() {
  return m_delegate ? m_delegate->GetScrollerBehavior() : kScrollerBehaviorAutomatic;
}

// The delegate's answer wins over the style the scroller itself holds, which counts only without a
// delegate. With neither, the style is legacy.
IViewScroller::ScrollerStyle ScrollView::GetScrollerStyle(IViewScroller::Orientation orientation) {
  if (m_delegate)
    return m_delegate->GetScrollerStyle(orientation);
  if (IViewScroller *scroller = GetScroller(orientation))
    return scroller->GetScrollerStyle();
  return IViewScroller::kScrollerStyleLegacy;
}

bool ScrollView::AllowInteractiveScrolling() {
  return m_delegate && m_delegate->AllowInteractiveScrolling();
}

// A null event gets priority; otherwise only wheel events do. The point plays no part.
bool ScrollView::HasEventPriority(const IEvent *event, const Zenth::CoordPoint &) const {
  if (!event)
    return true;
  const IMouseEvent *mouse = event->MouseEvent();
  return mouse && mouse->MouseEventType() == IMouseEvent::kScrollWheel;
}

// Turns the scroller part into an amount on one axis. Line and page parts give a delta, the knob
// an absolute position, and any other part is ignored.
void ScrollView::OnScroll(IViewScroller *scroller, IViewScroller::ScrollerPart part) {
  Zenth::CoordPoint line, overlap;
  if (m_delegate) {
    if (!m_delegate->AllowInteractiveScrolling())
      return;
    line = m_delegate->GetLineScrollAmount();
    overlap = m_delegate->GetPageScrollOverlap();
  } else if (IView *document = GetDocumentView()) {
    const Zenth::Coord3x3Matrix inverse = document->GetAffineTransform().Inverse();
    line = inverse.TransformPoint({-16.0, -16.0});
    overlap = inverse.TransformPoint({0.0, 0.0});
  }
  const bool horizontal = scroller == m_horizontalScroller;
  const Zenth::Coord lineOnAxis = horizontal ? line.x : line.y;
  const Zenth::Coord overlapOnAxis = horizontal ? overlap.x : overlap.y;
  const Zenth::CoordRect viewport = GetContentBounds();
  const Zenth::Coord viewportOnAxis = horizontal ? viewport.width : viewport.height;
  Zenth::Coord amount;
  switch (part) {
  case IViewScroller::kIncrementLine:
    amount = lineOnAxis;
    break;
  case IViewScroller::kDecrementLine:
    amount = -lineOnAxis;
    break;
  case IViewScroller::kIncrementPage:
    // The overlap stays in view from one page to the next: a viewport 500 high with an overlap of
    // 40 moves by 460.
    amount = viewportOnAxis - overlapOnAxis;
    break;
  case IViewScroller::kDecrementPage:
    amount = -(viewportOnAxis - overlapOnAxis);
    break;
  case IViewScroller::kKnob: {
    // The knob's value runs from the lowest to the highest scroll position: with 0 and 800, a
    // value of 0.25 gives 200.
    const Zenth::CoordPoint low = GetMinScrollPos(), high = GetMaxScrollPos();
    amount = horizontal ? scroller->GetValue() * (high.x - low.x) + low.x
                        : scroller->GetValue() * (high.y - low.y) + low.y;
    break;
  }
  default:
    return;
  }
  // A zero step ends here, before the delegate hears of any scrolling. For the knob, zero is a
  // position like any other and must go on.
  if (part != IViewScroller::kKnob && amount == 0.0)
    return;
  // The delegate is told before the position changes, and only if it does not handle this axis
  // externally.
  if (m_delegate && !(horizontal ? m_delegate->IsHorizontalScrollHandledExternally()
                                 : m_delegate->IsVerticalScrollHandledExternally()))
    m_delegate->OnAboutToScrollInteractively();
  if (part == IViewScroller::kKnob) {
    // An absolute scroll sets both axes, so the other one has to be given its current position to
    // stay where it is.
    const Zenth::CoordPoint current = GetCurScrollPos();
    PerformScroll(horizontal ? Zenth::CoordPoint{amount, current.y}
                             : Zenth::CoordPoint{current.x, amount},
                  false, true);
  } else {
    PerformScroll(horizontal ? Zenth::CoordPoint{amount, 0.0} : Zenth::CoordPoint{0.0, amount},
                  true, true);
  }
}

void ScrollView::OnScrollWheel(const IMouseWheelEvent *event) {
  // A wheel event that moves nothing, for instance at the end of the document, counts as unhandled
  // and can go on to the parent.
  const bool handled = HandleOnScrollWheel(event->Delta());
  if (!handled && m_parent && s_scrollWheelEventPassingEnabled)
    PassEventToView(event, m_parent);
}

bool ScrollView::HandleOnScrollWheel(const Zenth::Coord3DVector &delta) {
  // AllowInteractiveScrolling is false without a delegate, so m_delegate can be used unchecked
  // below this test.
  if (HasScrollFlag(kScrollWheelDisabled) || !AllowInteractiveScrolling())
    return false;
  const Zenth::Coord dy = delta.y * m_delegate->GetLineScrollAmount().y;
  // One wheel event can move both axes, so the delegate is left untold only if it handles both
  // externally.
  if (!(m_delegate->IsHorizontalScrollHandledExternally() &&
        m_delegate->IsVerticalScrollHandledExternally()))
    m_delegate->OnAboutToScrollInteractively();
  const Zenth::CoordPoint before = GetCurScrollPos();
  PerformScroll({-delta.x, -dy}, true, true);
  return GetCurScrollPos() != before;
}

// Shows the overlay scrollers the document needs and restarts the countdown that hides them.
// RepositionSubviews relies on it to bring back the overlay scrollers it has just hidden.
void ScrollView::UpdateScrollerState() {
  if (!EitherStyleIsOverlay() || !AllowInteractiveScrolling())
    return;
  bool autoHide = GetScrollerBehavior() == kScrollerBehaviorWhileScrolling;
  // While a gesture or its momentum goes on, the scrollers stay.
  if (const IMouseWheelEvent *wheel = CurrentWheelEvent(GetPictor())) {
    const int phase = wheel->Phase(), momentum = wheel->MomentumPhase();
    if (phase == kEventPhaseBegan || phase == kEventPhaseChanged || phase == 32 ||
        momentum == kEventPhaseBegan || momentum == kEventPhaseChanged)
      autoHide = false;
  }
  const Zenth::CoordRect document = GetDocumentBounds(true);
  const Zenth::CoordRect bounds = GetBounds();
  // These lines only show scrollers; hiding them again is left to OnTimer.
  if (document.width > bounds.width)
    ShowHoriScroller(true);
  if (document.height > bounds.height)
    ShowVertScroller(true);
  // This runs even if no new timer follows, so that a countdown begun earlier cannot hide the
  // scrollers in the middle of a gesture. It also releases the old timer before its ID is
  // overwritten.
  StopAutoHideScrollerTimer();
  if (autoHide && HasScrollFlag(kAutoHideOverlayScrollers))
    m_autoHideTimerID = AcquireTimer(kAutoHideDelay);
}

void ScrollView::OnTimer(unsigned long long timerID) {
  // Zero stands for no pending timer, and an ID that is not the current one belongs to some other
  // timer.
  if (timerID == 0 || timerID != m_autoHideTimerID)
    return;
  StopAutoHideScrollerTimer();
  if (m_horizontalScroller &&
      m_horizontalScroller->GetScrollerStyle() != IViewScroller::kScrollerStyleLegacy)
    ShowHoriScroller(false);
  if (m_verticalScroller &&
      m_verticalScroller->GetScrollerStyle() != IViewScroller::kScrollerStyleLegacy)
    ShowVertScroller(false);
}

void ScrollView::OnMouseEnteredScroller() {
  if (!EitherStyleIsOverlay())
    return;
  StopAutoHideScrollerTimer();
  // With the flag off, UpdateScrollerState starts no new countdown while the pointer is over a
  // scroller. OnMouseExitedScroller turns it on again.
  SetScrollFlag(kAutoHideOverlayScrollers, false);
}

void ScrollView::OnMouseExitedScroller() {
  StopAutoHideScrollerTimer();
  // The flag has to be set first, as StartAutoHideScrollerTimer does nothing without it.
  SetScrollFlag(kAutoHideOverlayScrollers, true);
  StartAutoHideScrollerTimer();
}

// Overwrites the timer ID without releasing the timer it names, so call StopAutoHideScrollerTimer
// first.
void ScrollView::StartAutoHideScrollerTimer() {
  if (HasScrollFlag(kAutoHideOverlayScrollers))
    m_autoHideTimerID = AcquireTimer(kAutoHideDelay);
}

void ScrollView::StopAutoHideScrollerTimer() {
  if (m_autoHideTimerID == 0)
    return;
  ReleaseTimer(m_autoHideTimerID);
  // Zeroing the ID lets this be called again without releasing the same timer twice.
  m_autoHideTimerID = 0;
}

void ScrollView::InvalidateScrollers() {
  for (IViewScroller *scroller : {m_horizontalScroller, m_verticalScroller})
    if (scroller && scroller->GetView()->IsVisible())
      scroller->GetView()->NeedsDisplay(true);
}
