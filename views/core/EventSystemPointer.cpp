// The host's pointer entry points: which view a pointer event goes to, moves and the drags they
// become, button presses and releases, the scroll wheel, gestures, and the pointer entering and
// leaving a top-level view, with the tool tip and the cursor that follow.
#include "views/core/EventSystem.h"

#include "views/core/ConcreteGestureEvent.h"
#include "views/core/ConcreteMouseEvents.h"
#include "views/core/EventViewVisitors.h"
#include "views/core/ITopLevelViewBackEnd.h"
#include "views/core/IView.h"
#include "views/core/Pictor.h"

namespace {

// Left and top edges inside, right and bottom edges outside.
bool Contains(const Zenth::CoordRect &rect, const Zenth::CoordPoint &point) {
  // Half-open on both axes, so two rectangles sharing an edge never both claim a point on it, and
  // an empty one contains nothing. With x 0 and Right() 100, 99.5 is inside and 100 is not.
  return rect.x <= point.x && point.x < rect.Right() && rect.y <= point.y &&
         point.y < rect.Bottom();
}

} // namespace

// Takes the ID and the pictor while the view is known to be alive, because Exists() may run after
// the view is gone. A null view leaves the pictor null, so Exists() then answers false.
EventSystem::TopLevelViewWatch::TopLevelViewWatch(IView *view)
    : m_view(view), m_id(view ? view->ID() : IView::kNullViewID),
      m_pictor(view ? view->GetPictor() : nullptr) {}

bool EventSystem::TopLevelViewWatch::Exists() const {
  // Looks the view up by ID and only compares the stored pointer, never following it. The
  // comparison also rejects an ID that now leads to a different view.
  return m_pictor && m_pictor->ViewIfExists(m_id) == m_view;
}

// Converts a location in the top-level view's coordinates into those of the given view, which its
// events carry. Neither view may be null.
Zenth::CoordPoint EventSystem::LocationForView(IView *topLevelView, IView *view,
                                               const Zenth::CoordPoint &location) {
  return topLevelView->GetEventView()->GetPointInTermsOfView(view->GetEventView(), location);
}

void EventSystem::SetToolTipOfTopLevelView(IView *topLevelView, const Zenth::unistring &toolTip) {
  if (ITopLevelViewBackEnd *backEnd = topLevelView->GetTopMostViewBackEnd())
    backEnd->SetToolTip(toolTip);
}

void EventSystem::UpdateToolTip(IView *topLevelView, const Zenth::CoordPoint &location,
                                const Zenth::CoordPoint &point) {
  ToolTipVisitor visitor;
  IView *toolTipView = topLevelView->GetViewHit(location, visitor);
  // Without a view that has a tool tip under the pointer, the top-level view's own text is set, so
  // the tip of a view just left does not linger.
  if (!toolTipView)
    toolTipView = topLevelView;
  if (ITopLevelViewBackEnd *backEnd = toolTipView->GetTopMostViewBackEnd())
    backEnd->SetToolTip(toolTipView->GetToolTipUnistring(point));
}

// Picks the receiver in a fixed order: a live capturing view wins wherever the point is, then a
// press in progress takes the plain hit, and only then must the point lie within the top-most
// view's bounds. Null means nobody gets the event.
IView *EventSystem::GetViewHitAccountingForMouseCapture(IView *topLevelView,
                                                        const Zenth::CoordPoint &point) {
  if (!topLevelView)
    return nullptr;
  if (std::shared_ptr<IView> capture = m_mouseCaptureReference.lock()) {
    if (!capture->IsOrphaned())
      return capture.get();
    // An orphaned view can no longer hold the capture. Both the raw pointer and the weak reference
    // are dropped, or the two would disagree about who has it.
    m_mouseCapture = nullptr;
    m_mouseCaptureReference.reset();
    return topLevelView->GetViewHit(point);
  }
  // While a button is down the bounds test below is skipped, so a drag that leaves the window can
  // still find a view.
  if (!m_mouseDownRecords.empty())
    return topLevelView->GetViewHit(point);
  IView *hit = topLevelView->GetViewHit(point);
  if (hit && hit->RendersOutsideOfTopLevelView())
    return hit;
  // A point outside the window hits nothing, though views may reach beyond it.
  IView *topMost = topLevelView->GetTopMostView();
  Zenth::CoordPoint inTopMost = topLevelView->GetEventView()->GetPointInTermsOfView(topMost, point);
  return Contains(topMost->GetBounds(), inTopMost) ? hit : nullptr;
}

// Turns a host move into a drag while a press is recorded and into a plain move otherwise, then
// brings the tracked views, the cursor and the tool tip up to date. Handlers run in between and
// may destroy views, hence the existence checks after each dispatch.
void EventSystem::SystemEventRelativeToView_MouseMove(IView *view, unsigned long long modifiers,
                                                      const Zenth::CoordPoint &location,
                                                      double timeStamp, bool noButton) {
  if (!view)
    return;
  // A press still recorded when the host reports no button down has missed its release. It is
  // cleaned up first so that it doesn't turn this move into a drag.
  if (noButton && !m_mouseDownRecords.empty())
    CleanUp(false, nullptr);
  DoPreDispatchStep(view);
  TopLevelViewWatch topLevelView(view);
  IView *hit = GetViewHitAccountingForMouseCapture(view, location);
  if (!hit) {
    SetToolTipOfTopLevelView(view, Zenth::unistring());
    return;
  }
  // Taken before the dispatch, since afterwards the raw pointer may no longer be followed.
  std::weak_ptr<IView> hitReference = hit->GetWeakSelf();
  Zenth::CoordPoint point = LocationForView(view, hit, location);
  if (!m_mouseDownRecords.empty()) {
    auto record = m_mouseDownRecords.begin();
    // A NaN coordinate counts as a move.
    bool moved = !(record->second.location.x == point.x && record->second.location.y == point.y);
    // The comparison is with the press point, not the previous move: a press at (10, 10) followed
    // by a move event at (10, 10) starts no drag, while one at (11, 10) does. False means a
    // handler ended the press, and the rest of the move is dropped with it.
    if (moved && !SpawnDragEventFromMouseMove(hit, point, timeStamp, modifiers, record))
      return;
  } else {
    HandleNewTranslatedSystemEvent(new ConcreteMouseMoveEvent(hit, timeStamp, modifiers, point),
                                   false);
  }
  if (!topLevelView.Exists())
    return;
  // If the view hit was destroyed by its handler, the point is hit-tested again. Tracking goes on
  // only if some view is still there to take events.
  if (!hitReference.expired() || GetViewHitAccountingForMouseCapture(view, location)) {
    UpdateViewsWithBoundsTracking(view, location, timeStamp, modifiers);
    if (topLevelView.Exists())
      UpdateToolTip(view, location, point);
  } else {
    SetToolTipOfTopLevelView(view, Zenth::unistring());
  }
}

// Sends the drag begin on the first call for a press and a drag on each call, after moving the
// record to the view now hit. Answers false when the press was cleaned up along the way, in which
// case the record iterator must not be used again.
bool EventSystem::SpawnDragEventFromMouseMove(IView *view, const Zenth::CoordPoint &location,
                                              double timeStamp, unsigned long long modifiers,
                                              MouseDownRecords::iterator record) {
  // The view stays whole while the drag events go to it, whatever its handlers do.
  std::shared_ptr<IView> held = IView::GetSharedPtr(view);
  // Copied out because the record may be erased by handlers, and the button is the key for finding
  // it again.
  const int button = record->first;
  MouseDown &down = record->second;
  std::shared_ptr<IView> previousView = down.viewReference.lock();
  // The view pressed is gone, and with it the coordinates its press point was in. The drag
  // therefore starts afresh from the current location in the view now hit.
  if (!previousView) {
    down.location = location;
    down.view = view;
    down.viewReference = view->GetWeakSelf();
  } else if (previousView.get() != view) {
    // The press point is carried over into the new view's coordinates, so start and location can
    // be compared. If the old view lies 20 to the right of the new one, a press at (5, 5) becomes
    // (25, 5).
    down.location =
        previousView->GetEventView()->GetPointInTermsOfView(view->GetEventView(), down.location);
    down.view = view;
    down.viewReference = view->GetWeakSelf();
    // Capturing keeps later moves going to this view even when the pointer leaves it. A capture
    // already held is left alone.
    if (!GetViewWithMouseCapture())
      CaptureMouseForView(view, true);
    if (!GetViewWithKeyboardCapture())
      CaptureKeyboardForView(view, true);
    // Tracking handlers may have cleaned the records up.
    record = m_mouseDownRecords.find(button);
    if (record == m_mouseDownRecords.end())
      return false;
  }
  const Zenth::CoordPoint start = record->second.location;
  if (!record->second.dragStarted) {
    // Set before the dispatch, so a move handled from within the begin handler sends no second
    // begin, and the release knows that a drag end is due.
    record->second.dragStarted = true;
    HandleNewTranslatedSystemEvent(
        new ConcreteMouseDragBeginEvent(view, timeStamp, modifiers, location, start, button),
        false);
  }
  // The begin handler may have ended the press, and then no drag may follow.
  if (m_mouseDownRecords.empty())
    return false;
  HandleNewTranslatedSystemEvent(
      new ConcreteMouseDragEvent(view, timeStamp, modifiers, location, start, button), false);
  return true;
}

// Starts a new press: the old state is cleaned up, the view under the pointer is found and the
// press is recorded for the moves and the release to come. When nothing is hit, no press is
// recorded.
void EventSystem::SystemEventRelativeToView_MouseDown(IView *view, unsigned long long modifiers,
                                                      const Zenth::CoordPoint &location, int button,
                                                      double timeStamp, int clickCount,
                                                      bool synthesized) {
  if (!view)
    return;
  // A second button pressed while the first is down starts over.
  CleanUp(false, nullptr);
  DoPreDispatchStep(view);
  IView *hit = GetViewHitAccountingForMouseCapture(view, location);
  if (!hit)
    return;
  Zenth::CoordPoint point = LocationForView(view, hit, location);
  // Recorded before the dispatch, with the point in the hit view's own coordinates, so the press
  // is already known to whatever the handlers set off.
  m_mouseDownRecords[button] = MouseDown(hit, point);
  HandleNewTranslatedSystemEvent(new ConcreteMouseButtonDownEvent(hit, timeStamp, modifiers, point,
                                                                  button, clickCount, synthesized,
                                                                  false),
                                 false);
}

// Ends a press in order: drag end if a drag had begun, removal of the record, button up, cursor,
// then the general cleanup. A release without a recorded press skips the first two.
void EventSystem::SystemEventRelativeToView_MouseUp(IView *view, unsigned long long modifiers,
                                                    const Zenth::CoordPoint &location, int button,
                                                    double timeStamp, int clickCount,
                                                    bool synthesized) {
  if (!view)
    return;
  DoPreDispatchStep(view);
  TopLevelViewWatch topLevelView(view);
  IView *hit = GetViewHitAccountingForMouseCapture(view, location);
  if (!hit)
    return;
  Zenth::CoordPoint point = LocationForView(view, hit, location);
  std::weak_ptr<IView> hitReference = hit->GetWeakSelf();
  // Holds the view through the drag end.
  std::unique_ptr<IEvent> up(new ConcreteMouseButtonUpEvent(hit, timeStamp, modifiers, point,
                                                            button, clickCount, synthesized));
  if (auto record = m_mouseDownRecords.find(button); record != m_mouseDownRecords.end()) {
    if (record->second.dragStarted) {
      // Copied by value, as the drag end handlers may erase the record it comes from.
      const Zenth::CoordPoint start = record->second.location;
      HandleNewTranslatedSystemEvent(
          new ConcreteMouseDragEndEvent(hit, timeStamp, modifiers, point, start, button), false);
    }
    // Erased by key because the iterator may be stale after the drag end. A key already gone is
    // simply ignored.
    m_mouseDownRecords.erase(button);
  }
  // A view destroyed or orphaned by its drag end gets no button up. Otherwise release() hands the
  // event to the event system, which deletes it.
  if (!hitReference.expired() && !hit->IsOrphaned())
    HandleNewTranslatedSystemEvent(up.release(), false);
  // Deletes an event that was not delivered. That lets go of its hold on the view before the
  // cursor is chosen.
  up.reset();
  SetCursorAfterButtonUp(view, topLevelView, hitReference, location);
  CleanUp(false, nullptr);
}

// Chooses the cursor from the view that got the release, else from the view now under the pointer,
// else the one for outside the top-level view.
void EventSystem::SetCursorAfterButtonUp(IView *topLevelView,
                                         const TopLevelViewWatch &topLevelViewWatch,
                                         const std::weak_ptr<IView> &hitView,
                                         const Zenth::CoordPoint &location) {
  const bool topLevelViewShown = topLevelViewWatch.Exists() && !topLevelView->IsOrphaned();
  std::shared_ptr<IView> held = hitView.lock();
  IView *cursorView = held && !held->IsOrphaned() ? held.get() : nullptr;
  if (!cursorView) {
    if (!topLevelViewShown)
      return;
    cursorView = topLevelView->GetViewHit(location);
  }
  if (cursorView) {
    // A capturing view gets the release even when the pointer is outside it, and must not decide
    // the cursor there.
    Zenth::CoordRect bounds = cursorView->GetBoundingRectOfRectInTermsOfView(
        cursorView->GetTopMostView(), cursorView->GetBounds());
    if (!Contains(bounds, location))
      cursorView = topLevelViewShown ? topLevelView->GetViewHit(location) : nullptr;
  }
  if (cursorView)
    SetCurrentCursor(cursorView, cursorView->GetMouseCursor());
  else if (topLevelViewShown)
    SetCursorForOutsideTopLevelView(topLevelView);
}

void EventSystem::SystemEventRelativeToView_ScrollWheel(IView *view, unsigned long long modifiers,
                                                        const Zenth::CoordPoint &location,
                                                        double timeStamp,
                                                        const Zenth::Coord3DVector &delta,
                                                        int phase, int momentumPhase) {
  if (!view)
    return;
  DoPreDispatchStep(view);
  TopLevelViewWatch topLevelView(view);
  IView *hit = GetViewHitAccountingForMouseCapture(view, location);
  if (!hit)
    return;
  SetToolTipOfTopLevelView(view, Zenth::unistring());
  HandleNewTranslatedSystemEvent(new ConcreteMouseWheelEvent(hit, timeStamp, modifiers,
                                                             LocationForView(view, hit, location),
                                                             delta, phase, momentumPhase),
                                 false);
  // Scrolling can bring other views under a pointer that hasn't moved, so enter and leave events
  // are worked out here too.
  if (topLevelView.Exists())
    UpdateViewsWithBoundsTracking(view, location, timeStamp, modifiers);
}

void EventSystem::SystemEventRelativeToView_Gesture(IView *view, int gestureType,
                                                    const Zenth::CoordPoint &location,
                                                    double timeStamp, int gestureState,
                                                    const Zenth::CoordPoint &delta) {
  // Runs before the null check, so a gesture ends a press in progress even when no view is given.
  CleanUp(false, nullptr);
  if (!view)
    return;
  DoPreDispatchStep(view);
  IView *hit = GetViewHitAccountingForMouseCapture(view, location);
  if (!hit)
    return;
  HandleNewTranslatedSystemEvent(new ConcreteGestureEvent(hit, gestureType,
                                                          LocationForView(view, hit, location),
                                                          timeStamp, gestureState, delta),
                                 false);
}

void EventSystem::SystemEventRelativeToView_MouseEnter(IView *view, unsigned long long modifiers,
                                                       const Zenth::CoordPoint &location,
                                                       double timeStamp) {
  if (!view)
    return;
  DoPreDispatchStep(view);
  IView *hit = GetViewHitAccountingForMouseCapture(view, location);
  if (!hit || !hit->GetTopMostViewBackEnd()) {
    SetToolTipOfTopLevelView(view, Zenth::unistring());
    return;
  }
  std::weak_ptr<IView> hitReference = hit->GetWeakSelf();
  HandleNewTranslatedSystemEvent(
      new ConcreteMouseEnterEvent(hit, timeStamp, modifiers, LocationForView(view, hit, location)),
      false);
  // The lock keeps the view alive while its cursor is read and set; a view destroyed by its enter
  // handler sets none.
  if (std::shared_ptr<IView> entered = hitReference.lock())
    SetCurrentCursor(entered.get(), entered->GetMouseCursor());
}

void EventSystem::SystemEventRelativeToView_MouseLeave(IView *view, unsigned long long modifiers,
                                                       const Zenth::CoordPoint &location,
                                                       double timeStamp) {
  if (!view)
    return;
  DoPreDispatchStep(view);
  IView *hit = GetViewHitAccountingForMouseCapture(view, location);
  SetToolTipOfTopLevelView(view, Zenth::unistring());
  // A view can still be hit here, for instance one holding the capture. It gets the leave event
  // itself, and the tracked views and the cursor stay as they are.
  if (hit) {
    HandleNewTranslatedSystemEvent(
        new ConcreteMouseLeaveEvent(hit, timeStamp, modifiers,
                                    LocationForView(view, hit, location)),
        false);
    return;
  }
  // The leave handlers run by the clearing may destroy the top-level view, so it is checked before
  // its cursor is set.
  TopLevelViewWatch topLevelView(view);
  ClearViewsWithBoundsTracking(timeStamp, modifiers, view, location);
  if (topLevelView.Exists())
    SetCursorForOutsideTopLevelView(view);
}
