// What the pointer's hit walks look for: views that take enter and leave events, views with a
// tool tip, and views that claim an event with priority.
#pragma once

#include "views/core/IView.h"

class IEvent;
class IEventPriorityView;

// Views under the point that receive enter and leave events there.
class EnterLeaveEventViewVisitor : public IViewVisitor {
public:
  bool operator()(IView *view, const Zenth::CoordPoint &point) override;
  using IViewVisitor::operator();
};

// Views under the point that have a tool tip.
class ToolTipVisitor : public IViewVisitor {
public:
  bool operator()(IView *view, const Zenth::CoordPoint &point) override;
  using IViewVisitor::operator();
};

// Views under the point, other than the excluded one, that claim the event with priority; the
// claiming view is kept.
class EventPriorityViewVisitor : public IViewVisitor {
public:
  EventPriorityViewVisitor(const IEvent *event, IView *excludedView)
      : m_event(event), m_excludedView(excludedView) {}
  bool operator()(IView *view, const Zenth::CoordPoint &point) override;
  using IViewVisitor::operator();
  // The view that claimed the event, null while none has.
  IEventPriorityView *GetPriorityView() const { return m_priorityView; }

private:
  const IEvent *m_event;
  IView *m_excludedView;
  IEventPriorityView *m_priorityView = nullptr;
};
