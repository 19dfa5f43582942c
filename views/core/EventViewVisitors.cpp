// The pointer's hit-walk visitors.
#include "views/core/EventViewVisitors.h"

#include "views/core/IEventPriorityView.h"

// Answers, for each view a hit walk offers, whether it is the one sought; each visitor demands a
// passed HitTest besides its own condition.
bool EnterLeaveEventViewVisitor::operator()(IView *view, const Zenth::CoordPoint &point) {
  return view->HitTest(point) && view->IsEnterLeaveEventReceived(point);
}

bool ToolTipVisitor::operator()(IView *view, const Zenth::CoordPoint &point) {
  return view->HitTest(point) && view->HasToolTip();
}

bool EventPriorityViewVisitor::operator()(IView *view, const Zenth::CoordPoint &point) {
  if (!view->HitTest(point) || view == m_excludedView)
    return false;
  auto *priorityView = dynamic_cast<IEventPriorityView *>(view);
  if (!priorityView || !priorityView->HasEventPriority(m_event, point))
    return false;
  // Kept as the interface pointer, so the caller need not cast the view again.
  m_priorityView = priorityView;
  return true;
}
