// The views the pointer is inside: enter and leave events as it moves among them, and the cursor
// of the view under it.
#include "views/core/EventSystem.h"

#include "views/core/ConcreteMouseEvents.h"
#include "views/core/EventViewVisitors.h"
#include "views/core/ITopLevelViewBackEnd.h"
#include "views/core/IView.h"

#include <algorithm>

namespace {

// Keeps a list of the views the pointer is inside, innermost first, and turns each change of it
// into events. An update builds the new list from the view hit and its parents, sends leaves to
// views only in the old list, then enters to views only in the new one, and stores the new list
// last. Entries pair an ID with a weak reference, so views may die between updates. Cursor changes
// go through one gate that respects the mouse capture.
template <class Entries> bool HasEntryWithID(const Entries &entries, unsigned long long id) {
  return std::any_of(entries.begin(), entries.end(),
                     [id](const auto &entry) { return entry.id == id; });
}

} // namespace

// Answers false only for a null top-level view; an update cut short by a handler still answers
// true.
bool EventSystem::UpdateViewsWithBoundsTracking(IView *topLevelView,
                                                const Zenth::CoordPoint &location, double timeStamp,
                                                unsigned long long modifiers) {
  if (!topLevelView)
    return false;
  TopLevelViewWatch topLevelViewWatch(topLevelView);
  EnterLeaveEventViewVisitor visitor;
  IView *hit = topLevelView->GetViewHit(location, visitor);
  if (!hit) {
    ClearViewsWithBoundsTracking(timeStamp, modifiers, topLevelView, location);
    if (!topLevelViewWatch.Exists())
      return true;
    if (IView *cursorView = GetViewHitAccountingForMouseCapture(topLevelView, location))
      SetCurrentCursor(cursorView, cursorView->GetMouseCursor());
    return true;
  }
  // The same innermost view as last time means no events at all. The cursor is still set, as the
  // view may want another one at the new point.
  if (!m_viewsWithBoundsTracking.empty() && m_viewsWithBoundsTracking.front().id == hit->ID()) {
    SetCurrentCursor(hit, hit->GetMouseCursor());
    return true;
  }

  // The views now under the pointer, innermost first: up from the view hit through the views
  // that share their enter and leave events with their parents.
  std::weak_ptr<IView> hitReference = hit->GetWeakSelf();
  std::vector<ViewEntry> entered;
  const IView *topLevelEventView = topLevelView->GetEventView();
  for (IView *view = hit; view; view = view->GetParent()) {
    Zenth::CoordPoint point = topLevelEventView->GetPointInTermsOfView(view, location);
    // A view that doesn't receive these events is passed over and the climb goes on; one that
    // receives them without sharing ends it. For a button that shares, inside a panel that
    // doesn't, the list is button and panel, and the window above is left out.
    const bool receives = view->IsEnterLeaveEventReceived(point);
    if (receives && view->HitTest(point))
      entered.push_back({view->ID(), view->GetWeakSelf()});
    if (receives && !view->IsEnterLeaveEventSharedWithParent(point))
      break;
  }

  // A copy, because handlers may clear the member during the loops. Going from {A, panel} to {B,
  // panel}, A gets a leave and B an enter, while the panel gets neither.
  const std::vector<ViewEntry> previous = m_viewsWithBoundsTracking;
  for (const ViewEntry &entry : previous) {
    if (!HasEntryWithID(entered, entry.id)) {
      std::shared_ptr<IView> left = entry.view.lock();
      if (left && !left->IsOrphaned()) {
        if (!topLevelViewWatch.Exists())
          return true;
        HandleNewTranslatedSystemEvent(
            new ConcreteMouseLeaveEvent(left.get(), timeStamp, modifiers,
                                        LocationForView(topLevelView, left.get(), location)),
            false);
      }
    }
    // A handler that cleared the list ended this update.
    if (m_viewsWithBoundsTracking.empty())
      return true;
  }
  for (const ViewEntry &entry : entered) {
    if (HasEntryWithID(previous, entry.id))
      continue;
    std::shared_ptr<IView> enteredView = entry.view.lock();
    if (!enteredView || enteredView->IsOrphaned())
      continue;
    if (!topLevelViewWatch.Exists())
      return true;
    HandleNewTranslatedSystemEvent(
        new ConcreteMouseEnterEvent(enteredView.get(), timeStamp, modifiers,
                                    LocationForView(topLevelView, enteredView.get(), location)),
        false);
  }
  // Stored only after the events are out: the leave loop takes an empty member as a sign that a
  // handler cleared it.
  m_viewsWithBoundsTracking = std::move(entered);
  if (std::shared_ptr<IView> cursorView = hitReference.lock())
    SetCurrentCursor(cursorView.get(), cursorView->GetMouseCursor());
  return true;
}

void EventSystem::ClearViewsWithBoundsTracking(double timeStamp, unsigned long long modifiers,
                                               IView *topLevelView,
                                               const Zenth::CoordPoint &location) {
  // The list is emptied before any leave is sent, so a handler that comes back here cannot make a
  // view leave twice.
  std::vector<ViewEntry> tracked = std::move(m_viewsWithBoundsTracking);
  m_viewsWithBoundsTracking.clear();
  TopLevelViewWatch topLevelViewWatch(topLevelView);
  for (const ViewEntry &entry : tracked) {
    std::shared_ptr<IView> left = entry.view.lock();
    if (!left || left->IsOrphaned())
      continue;
    // Without a living top-level view there is nothing to convert from, and the location is passed
    // on as given.
    Zenth::CoordPoint point = topLevelView && topLevelViewWatch.Exists()
                                  ? LocationForView(topLevelView, left.get(), location)
                                  : location;
    HandleNewTranslatedSystemEvent(
        new ConcreteMouseLeaveEvent(left.get(), timeStamp, modifiers, point), false);
  }
}

// For callers with no pointer event at hand: the leaves carry time stamp 0, no modifiers and
// kNegativeOne as location.
void EventSystem::ClearViewsWithBoundsTracking() {
  ClearViewsWithBoundsTracking(0, 0, nullptr, Zenth::CoordPoint::kNegativeOne);
}

bool EventSystem::SetCurrentCursor(IView *view, CursorType cursor) {
  if (!view || cursor == IView::kNoCursorExpressed)
    return false;
  // While a view holds the capture, the others cannot change the cursor.
  IView *capture = GetViewWithMouseCapture();
  if (capture && capture != view)
    return false;
  ITopLevelViewBackEnd *backEnd = view->GetTopMostViewBackEnd();
  if (!backEnd)
    return false;
  backEnd->SetCurrentVisibleCursor(cursor);
  return true;
}

void EventSystem::SetCursorForOutsideTopLevelView(IView *view) {
  SetCurrentCursor(view, 0);
}
